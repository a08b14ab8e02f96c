// The request and event structs, generated from their field lists: each kind is a `final` struct
// nested in its base that carries its own kind, holds one member per listed field in the list's
// order and is built from all of them in that order (explicitly when there is exactly one).
//
// A field list is a macro taking F and calling F(name, (type), secret) once per field; the type
// stands in parentheses so that commas in it pass through. `MIRVOK_KIND_PICK` selects the entries
// of a kind list whose tag was marked with `MIRVOK_KIND_PICKED` (for a family's events or one
// thread's requests).
#pragma once

#include <utility>

#define MIRVOK_KIND_UNWRAP(...) __VA_ARGS__
#define MIRVOK_KIND_MEMBER(field, type, secret) MIRVOK_KIND_UNWRAP type field;
#define MIRVOK_KIND_PARAMETER(field, type, secret) , MIRVOK_KIND_UNWRAP type field
#define MIRVOK_KIND_INITIALISER(field, type, secret) , field(std::move(field))
#define MIRVOK_KIND_ONE(field, type, secret) +1
// Drops the comma that leads the first parameter.
#define MIRVOK_KIND_AFTER_FIRST(first, ...) __VA_ARGS__
#define MIRVOK_KIND_PARAMETERS(...) MIRVOK_KIND_AFTER_FIRST(__VA_ARGS__)

#define MIRVOK_KIND_STRUCT(Base, name, fields)                          \
    struct Base::name final : Base {                                    \
        static constexpr Base##Kind kKind = Base##Kind::name;           \
        explicit((0 fields(MIRVOK_KIND_ONE)) == 1)                      \
            name(MIRVOK_KIND_PARAMETERS(fields(MIRVOK_KIND_PARAMETER))) \
            : Base(kKind) fields(MIRVOK_KIND_INITIALISER) {}            \
        fields(MIRVOK_KIND_MEMBER)                                      \
    };

// `MIRVOK_KIND_PICK(MIRVOK_KIND_TAG_##tag)(text)` is the text when `MIRVOK_KIND_TAG_<tag>` is
// defined as `MIRVOK_KIND_PICKED`, else nothing.
#define MIRVOK_KIND_PICKED ~, 1
#define MIRVOK_KIND_SECOND(first, second, ...) second
#define MIRVOK_KIND_IS_PICKED(...) MIRVOK_KIND_SECOND(__VA_ARGS__, 0, )
#define MIRVOK_KIND_JOIN(a, b) MIRVOK_KIND_JOIN_(a, b)
#define MIRVOK_KIND_JOIN_(a, b) a##b
#define MIRVOK_KIND_WHEN_0(...)
#define MIRVOK_KIND_WHEN_1(...) __VA_ARGS__
#define MIRVOK_KIND_PICK(tag) MIRVOK_KIND_JOIN(MIRVOK_KIND_WHEN_, MIRVOK_KIND_IS_PICKED(tag))
