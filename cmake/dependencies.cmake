# Third-party libraries, all from Debian 12. Each is found once here and used by target name.

find_package(nlohmann_json 3.11 REQUIRED)
# fmt fills the program's text templates.
find_package(fmt 9 REQUIRED)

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
# libqrencode draws the QR codes the window shows.
pkg_check_modules(QRENCODE REQUIRED IMPORTED_TARGET libqrencode)
add_library(qrencode::qrencode ALIAS PkgConfig::QRENCODE)
# libidn2 maps international domain names for the URL parser.
pkg_check_modules(IDN2 REQUIRED IMPORTED_TARGET libidn2>=2.3)
add_library(idn2::idn2 ALIAS PkgConfig::IDN2)

# OpenSSL carries the data-protection stand-in (and is the tests' oracle); SQLite 3.40 is the
# store's database.
find_package(OpenSSL 3 REQUIRED)
# Boost.Asio and Beast (header-only) carry the host transport's WebSocket and TLS lines and the
# test fakes' servers.
find_package(Boost 1.74 REQUIRED)
if(MIRVOK_SANITIZE MATCHES "thread")
  # ThreadSanitizer does not model Asio's stand-alone fences (g++ refuses them under -Werror);
  # the locks of Asio's scheduler already order every handler after the work that queued it.
  add_compile_definitions(BOOST_ASIO_DISABLE_FENCED_BLOCK)
endif()
find_package(Threads REQUIRED)
find_package(SQLite3 3.40 REQUIRED)
# libcurl runs the service client's HTTP exchanges; Beast also carries the test REST service.
find_package(CURL 7.88 REQUIRED)
# Qt 6 Widgets and SVG carry the widget library and the windows; the fuzz preset builds none of them.
if(NOT MIRVOK_FUZZ)
  find_package(Qt6 6.4 REQUIRED COMPONENTS Widgets Svg)
  if(MIRVOK_BUILD_TESTS)
    find_package(Qt6 6.4 REQUIRED COMPONENTS Test)
    # Qt's test library names the program's source and build folders in every object that links
    # it (for QFINDTESTDATA, which no test uses); without them those objects are alike in every
    # clone, and a compiler cache serves a clone at another path.
    get_target_property(qt_test_definitions Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
    list(FILTER qt_test_definitions EXCLUDE REGEX "^QT_TESTCASE_(BUILD|SOURCE)DIR=")
    set_target_properties(Qt6::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${qt_test_definitions}")
  endif()
endif()
# Benchmarks share the tests' helpers (temporary folders), which report through GoogleTest.
if(MIRVOK_BUILD_TESTS OR MIRVOK_BUILD_BENCH)
  find_package(GTest REQUIRED)
endif()
if(MIRVOK_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()
