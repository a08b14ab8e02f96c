// The compile checks' way of leaving one kind out: with MIRVOK_FORGET_<Name> defined as `~, 1`,
// MIRVOK_UNLESS_FORGOTTEN(Name, text) is nothing; for every other kind it is the text.
#pragma once

#define MIRVOK_SECOND(a, b, ...) b
#define MIRVOK_PROBE(...) MIRVOK_SECOND(__VA_ARGS__, 0, ~)
#define MIRVOK_FORGOTTEN(name) MIRVOK_PROBE(MIRVOK_FORGET_##name)
#define MIRVOK_CAT(a, b) MIRVOK_CAT_(a, b)
#define MIRVOK_CAT_(a, b) a##b
#define MIRVOK_WHEN_0(x) x
#define MIRVOK_WHEN_1(x)
#define MIRVOK_UNLESS_FORGOTTEN(name, x) MIRVOK_CAT(MIRVOK_WHEN_, MIRVOK_FORGOTTEN(name))(x)
