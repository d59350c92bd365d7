# The fuzz configuration (-DZENTAVO_FUZZ=ON): everything compiled with
# libFuzzer's coverage and with AddressSanitizer and UBSan, the harnesses of
# tests/fuzz built instead of the tests. With ZENTAVO_LIBRAW_PREFIX set, LibRaw
# is the one `tools/fuzz/build-libraw PREFIX fuzz` instrumented there, so the
# raw-file harness sees inside LibRaw's parsers; otherwise the system's.
include(cmake/ZentavoLibRawPrefix.cmake)
if(NOT ZENTAVO_FUZZ)
    return()
endif()

if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ZENTAVO_FUZZ needs clang: configure with CC=clang CXX=clang++")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
add_link_options(-fsanitize=address,undefined)

if(ZENTAVO_LIBRAW_PREFIX)
    zentavo_use_libraw_prefix()
else()
    message(WARNING "ZENTAVO_FUZZ without ZENTAVO_LIBRAW_PREFIX: the system LibRaw gives the "
        "fuzzer no coverage inside LibRaw")
endif()
