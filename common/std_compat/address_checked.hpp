// `MIRVOK_ADDRESS_CHECKED`: 1 in a build with the address checker (g++ says so with
// __SANITIZE_ADDRESS__, clang with __has_feature), else 0. Code that must tell the checker's
// runtime about foreign code's habits tests this one name.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define MIRVOK_ADDRESS_CHECKED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MIRVOK_ADDRESS_CHECKED 1
#endif
#endif
#if !defined(MIRVOK_ADDRESS_CHECKED)
#define MIRVOK_ADDRESS_CHECKED 0
#endif
