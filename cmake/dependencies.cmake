# Third-party libraries, all from Debian 12. Each is found once here and used by target name.

find_package(nlohmann_json 3.11 REQUIRED)

# Debian's mbed TLS 2.28 ships no CMake package: bind the crypto library by hand.
find_path(MBEDTLS_INCLUDE_DIR mbedtls/aes.h REQUIRED)
find_library(MBEDCRYPTO_LIBRARY mbedcrypto REQUIRED)
add_library(mbedtls::crypto UNKNOWN IMPORTED)
set_target_properties(mbedtls::crypto PROPERTIES
  IMPORTED_LOCATION ${MBEDCRYPTO_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${MBEDTLS_INCLUDE_DIR})

find_package(PkgConfig REQUIRED)
pkg_check_modules(CARES REQUIRED IMPORTED_TARGET libcares>=1.18)
add_library(cares::cares ALIAS PkgConfig::CARES)
# libidn2 maps international domain names for the URL parser.
pkg_check_modules(IDN2 REQUIRED IMPORTED_TARGET libidn2>=2.3)
add_library(idn2::idn2 ALIAS PkgConfig::IDN2)

# OpenSSL carries the data-protection stand-in (and is the tests' oracle); SQLite 3.40 is the
# store's database.
find_package(OpenSSL 3 REQUIRED)
find_package(SQLite3 3.40 REQUIRED)
# libcurl runs the service client's HTTP exchanges; Boost.Beast (header-only) the test REST service.
find_package(CURL 7.88 REQUIRED)
find_package(Boost 1.74 REQUIRED)
find_package(Threads REQUIRED)
if(MIRVOK_BUILD_TESTS)
  find_package(GTest REQUIRED)
endif()
if(MIRVOK_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
