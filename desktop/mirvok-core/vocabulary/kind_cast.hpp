// Downcasts of the tagged request and event hierarchies, checked by kind: a value of another kind
// gives nothing and, for an owning cast, stays where it was. `OwnedAs` hands a handler the slot of
// a value whose kind was already checked.
#pragma once

#include <concepts>
#include <memory>

namespace mirvok::core {

template <class T, class Base>
concept KindOf = std::derived_from<T, Base> && requires {
    T::kKind;
};

template <class T, class Base>
requires KindOf<T, Base> T* as(Base& value) {
    return value.kind() == T::kKind ? static_cast<T*>(&value) : nullptr;
}

template <class T, class Base>
requires KindOf<T, Base>
const T* as(const Base& value) {
    return value.kind() == T::kKind ? static_cast<const T*>(&value) : nullptr;
}

template <class T, class Base>
requires KindOf<T, Base> std::unique_ptr<T> take_as(std::unique_ptr<Base>& owned) {
    if (!owned || owned->kind() != T::kKind) {
        return nullptr;
    }
    return std::unique_ptr<T>(static_cast<T*>(owned.release()));
}

// The slot that owns a value known to be of `Kind`: `take` moves it out, typed.
template <class Kind, class Base>
requires KindOf<Kind, Base>
class OwnedAs {
  public:
    explicit OwnedAs(std::unique_ptr<Base>& slot) : slot_(slot) {}

    Kind& operator*() const { return static_cast<Kind&>(*slot_); }
    Kind* operator->() const { return &**this; }
    std::unique_ptr<Kind> take() { return take_as<Kind>(slot_); }
    std::unique_ptr<Base>& slot() const { return slot_; }

  private:
    std::unique_ptr<Base>& slot_;
};

}  // namespace mirvok::core
