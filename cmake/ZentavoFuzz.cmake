# The fuzz configuration (-DZENTAVO_FUZZ=ON): everything compiled with
# libFuzzer's coverage and with AddressSanitizer and UBSan, the harnesses of
# tests/fuzz built instead of the tests. With ZENTAVO_FUZZ_LIBRAW set, LibRaw
# is the one tools/fuzz/build-libraw instrumented under that prefix, so the
# raw-file harness sees inside LibRaw's parsers; otherwise the system's.
if(NOT ZENTAVO_FUZZ)
    return()
endif()

if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "ZENTAVO_FUZZ needs clang: configure with CC=clang CXX=clang++")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=undefined)
add_link_options(-fsanitize=address,undefined)

if(ZENTAVO_FUZZ_LIBRAW)
    if(NOT EXISTS "${ZENTAVO_FUZZ_LIBRAW}/lib/pkgconfig/libraw_r.pc")
        message(FATAL_ERROR "no LibRaw in ${ZENTAVO_FUZZ_LIBRAW}: run tools/fuzz/build-libraw")
    endif()
    # Found first by every pkg_check_modules(... libraw_r) of the build.
    set(ENV{PKG_CONFIG_PATH} "${ZENTAVO_FUZZ_LIBRAW}/lib/pkgconfig:$ENV{PKG_CONFIG_PATH}")
else()
    message(WARNING "ZENTAVO_FUZZ without ZENTAVO_FUZZ_LIBRAW: the system LibRaw gives the "
        "fuzzer no coverage inside LibRaw")
endif()
