// `mirvok::expected` and `mirvok::unexpected`: std::expected where the standard library offers
// it (g++ 12). clang 14 cannot use libstdc++ 12's <expected> (its concepts level is too old), so
// for that compiler, which builds only the fuzz targets, a minimal stand-in with the same
// interface subset is used: has_value/operator bool, operator* and ->, value(), error().
#pragma once

#include <version>

#if defined(__cpp_lib_expected)

#include <expected>

namespace mirvok {
template <class T, class E>
using expected = std::expected<T, E>;
using std::unexpected;
}  // namespace mirvok

#else

#include <cstdlib>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace mirvok {

// Wrapping the error keeps it distinct from a value, even when the value type could be built from
// the same argument.
template <class E>
class unexpected {
  public:
    explicit unexpected(E e) : error_(std::move(e)) {}
    const E& error() const& { return error_; }
    E& error() & { return error_; }
    E&& error() && { return std::move(error_); }

  private:
    E error_;
};

template <class E>
unexpected(E) -> unexpected<E>;

template <class T, class E>
class expected {
  public:
    using value_type = T;
    using error_type = E;

    // A default-constructed object counts as success and holds a value-initialized T.
    expected() : v_(std::in_place_index<0>) {}
    // The second condition keeps this constructor from taking over copies and moves of expected
    // itself; the first limits it to arguments from which T can be built.
    template <class U = T, class = std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                                    !std::is_same_v<std::decay_t<U>, expected> > >
    expected(U&& v) : v_(std::in_place_index<0>, std::forward<U>(v)) {}
    // The error may be of another type G, as long as E can be built from it. The conversion is
    // implicit, so a function can return an unexpected directly.
    template <class G>
    expected(const unexpected<G>& u) : v_(std::in_place_index<1>, u.error()) {}
    template <class G>
    expected(unexpected<G>&& u) : v_(std::in_place_index<1>, std::move(u).error()) {}

    bool has_value() const { return v_.index() == 0; }
    explicit operator bool() const { return has_value(); }
    // std::get throws std::bad_variant_access if an error is held, so check has_value first.
    T& operator*() & { return std::get<0>(v_); }
    const T& operator*() const& { return std::get<0>(v_); }
    T&& operator*() && { return std::get<0>(std::move(v_)); }
    T* operator->() { return &std::get<0>(v_); }
    const T* operator->() const { return &std::get<0>(v_); }
    T& value() & { return checked(); }
    // The cast only allows checked to be shared; it modifies nothing, and the result is const
    // again.
    const T& value() const& { return const_cast<expected*>(this)->checked(); }
    T&& value() && { return std::move(checked()); }
    E& error() & { return std::get<1>(v_); }
    const E& error() const& { return std::get<1>(v_); }
    E&& error() && { return std::get<1>(std::move(v_)); }

  private:
    // Ends the process when an error is held, where std::expected would throw.
    T& checked() {
        if (!has_value()) {
            std::abort();
        }
        return std::get<0>(v_);
    }
    // Index 0 is the value and index 1 the error. Access goes by index, so T and E may be the same
    // type.
    std::variant<T, E> v_;
};

// With no value to store, only an optional error remains, and an empty one means success.
template <class E>
class expected<void, E> {
  public:
    using value_type = void;
    using error_type = E;

    expected() = default;
    template <class G>
    expected(const unexpected<G>& u) : error_(u.error()) {}
    template <class G>
    expected(unexpected<G>&& u) : error_(std::move(u).error()) {}

    bool has_value() const { return !error_; }
    explicit operator bool() const { return has_value(); }
    // Call this only after has_value answered false: dereferencing an empty optional is undefined.
    E& error() & { return *error_; }
    const E& error() const& { return *error_; }

  private:
    std::optional<E> error_;
};

}  // namespace mirvok

#endif
