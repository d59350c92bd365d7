# The ThreadSanitizer configuration (-DZENTAVO_TSAN=ON, clang): everything
# built with -fsanitize=thread; tests/CMakeLists.txt keeps the tests of
# threaded code. The system LibRaw runs its own OpenMP pool, which the
# sanitizer does not understand (and clang's OpenMP runtime crashes under it
# in LibRaw's GCC-built parallel regions): the configuration links the LibRaw
# that `tools/fuzz/build-libraw PREFIX thread` built without OpenMP.
include(cmake/ZentavoLibRawPrefix.cmake)
if(NOT ZENTAVO_TSAN)
    return()
endif()
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # GCC instruments the resolvers of the demosaic's processor-specific
    # kernels, which the loader runs before the sanitizer's runtime is up.
    message(FATAL_ERROR "ZENTAVO_TSAN needs clang: configure with CC=clang CXX=clang++")
endif()
if(NOT ZENTAVO_LIBRAW_PREFIX)
    message(FATAL_ERROR "ZENTAVO_TSAN needs -DZENTAVO_LIBRAW_PREFIX=DIR from "
        "tools/fuzz/build-libraw DIR thread")
endif()
zentavo_use_libraw_prefix()
# -O1 after the build type's -O2 and line tables instead of full debug
# information: quicker to build, reports still name files and lines. The
# demosaic files keep their own -O3.
add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -O1 -gline-tables-only)
add_link_options(-fsanitize=thread)
