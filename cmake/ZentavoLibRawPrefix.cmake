# zentavo_use_libraw_prefix(): every pkg_check_modules(... libraw_r) of the
# build finds the LibRaw that tools/fuzz/build-libraw installed under
# ZENTAVO_LIBRAW_PREFIX (a static library, linked into each user) first.
function(zentavo_use_libraw_prefix)
    if(NOT EXISTS "${ZENTAVO_LIBRAW_PREFIX}/lib/pkgconfig/libraw_r.pc")
        message(FATAL_ERROR "no LibRaw in ${ZENTAVO_LIBRAW_PREFIX}: run tools/fuzz/build-libraw")
    endif()
    set(ENV{PKG_CONFIG_PATH} "${ZENTAVO_LIBRAW_PREFIX}/lib/pkgconfig:$ENV{PKG_CONFIG_PATH}")
endfunction()
