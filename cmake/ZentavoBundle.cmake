# Bundles and the system root.
#
#   zentavo_add_bundle(<target>
#       IDENTIFIER <bundle identifier>
#       [NAME <bundle name>]              default: <target>
#       [EXTENSION plugin|app]            default: plugin
#       [EXECUTABLE]                      an application's program instead of a plug-in module
#       [DESTINATION <folder>]            default: ${ZENTAVO_BUNDLES_DIR}
#       [VERSION <CFBundleVersion>]       default: the project version
#       [SHORT_VERSION <text>]            default: VERSION
#       [RESOURCES <file>...]             copied into Contents/Resources
#       [INFO <key> <value>...]           further Info.plist strings
#       SOURCES <source>...)
#
# lays out <DESTINATION>/<NAME>.<EXTENSION>/Contents/{Info.plist,
# MacOS/<NAME>, Resources/}. Plug-in modules export only what their sources
# mark visible (the entry points, with __attribute__((visibility("default")))).
#
# The host loads every *.plugin of ${ZENTAVO_BUNDLES_DIR}; bundles it must
# not load itself (the Camera Raw and DNG Converter stand-ins) are built into
# ${ZENTAVO_STANDINS_DIR} and installed into the system root from there.
#
#   zentavo_bundle_resources(<target> <file>...)   more resources later
#   zentavo_install_into_root(<target> FOLDER <folder under the root>...)
#       copies the finished bundle into ${ZENTAVO_SYSTEM_ROOT}/<folder>/ at
#       every build, e.g. FOLDER "Applications" or
#       "Library/Application Support/Adobe/Plug-Ins/CC/File Formats".

set(ZENTAVO_BUNDLES_DIR ${PROJECT_BINARY_DIR}/bundles)
set(ZENTAVO_STANDINS_DIR ${PROJECT_BINARY_DIR}/stand-ins)
set(ZENTAVO_SYSTEM_ROOT ${PROJECT_BINARY_DIR}/root)

function(_zentavo_xml_escape out text)
    string(REPLACE "&" "&amp;" text "${text}")
    string(REPLACE "<" "&lt;" text "${text}")
    string(REPLACE ">" "&gt;" text "${text}")
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(zentavo_add_bundle target)
    cmake_parse_arguments(ARG "EXECUTABLE"
        "IDENTIFIER;NAME;EXTENSION;DESTINATION;VERSION;SHORT_VERSION"
        "RESOURCES;INFO;SOURCES" ${ARGN})
    if(NOT ARG_IDENTIFIER)
        message(FATAL_ERROR "zentavo_add_bundle(${target}): IDENTIFIER is required")
    endif()
    if(NOT ARG_NAME)
        set(ARG_NAME ${target})
    endif()
    if(NOT ARG_EXTENSION)
        set(ARG_EXTENSION plugin)
    endif()
    if(NOT ARG_DESTINATION)
        set(ARG_DESTINATION ${ZENTAVO_BUNDLES_DIR})
    endif()
    if(NOT ARG_VERSION)
        set(ARG_VERSION ${PROJECT_VERSION})
    endif()
    if(NOT ARG_SHORT_VERSION)
        set(ARG_SHORT_VERSION ${ARG_VERSION})
    endif()
    set(bundle "${ARG_DESTINATION}/${ARG_NAME}.${ARG_EXTENSION}")

    if(ARG_EXECUTABLE)
        add_executable(${target} ${ARG_SOURCES})
        set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${bundle}/Contents/MacOS")
    else()
        add_library(${target} MODULE ${ARG_SOURCES})
        set_target_properties(${target} PROPERTIES
            LIBRARY_OUTPUT_DIRECTORY "${bundle}/Contents/MacOS"
            PREFIX "" SUFFIX ""
            CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
        target_link_options(${target} PRIVATE -Wl,--exclude-libs,ALL)
    endif()
    set_target_properties(${target} PROPERTIES OUTPUT_NAME "${ARG_NAME}"
        ZENTAVO_BUNDLE_PATH "${bundle}" ZENTAVO_BUNDLE_DIRNAME "${ARG_NAME}.${ARG_EXTENSION}")

    set(package BNDL)
    if(ARG_EXTENSION STREQUAL "app")
        set(package APPL)
    endif()
    set(entries
        CFBundleExecutable "${ARG_NAME}" CFBundleIdentifier "${ARG_IDENTIFIER}"
        CFBundleName "${ARG_NAME}" CFBundlePackageType "${package}"
        CFBundleShortVersionString "${ARG_SHORT_VERSION}" CFBundleVersion "${ARG_VERSION}"
        ${ARG_INFO})
    set(dict "")
    list(LENGTH entries count)
    math(EXPR last "${count} - 1")
    foreach(i RANGE 0 ${last} 2)
        math(EXPR j "${i} + 1")
        list(GET entries ${i} key)
        list(GET entries ${j} value)
        _zentavo_xml_escape(key "${key}")
        _zentavo_xml_escape(value "${value}")
        string(APPEND dict "\t<key>${key}</key>\n\t<string>${value}</string>\n")
    endforeach()
    file(GENERATE OUTPUT "${bundle}/Contents/Info.plist" CONTENT
"<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">
<plist version=\"1.0\">
<dict>
${dict}</dict>
</plist>
")
    file(MAKE_DIRECTORY "${bundle}/Contents/Resources")
    if(ARG_RESOURCES)
        zentavo_bundle_resources(${target} ${ARG_RESOURCES})
    endif()
endfunction()

function(zentavo_bundle_resources target)
    get_target_property(bundle ${target} ZENTAVO_BUNDLE_PATH)
    set(outputs "")
    foreach(resource ${ARGN})
        get_filename_component(source "${resource}" ABSOLUTE)
        get_filename_component(name "${resource}" NAME)
        set(output "${bundle}/Contents/Resources/${name}")
        add_custom_command(OUTPUT "${output}" DEPENDS "${source}"
            COMMAND ${CMAKE_COMMAND} -E copy_if_different "${source}" "${output}" VERBATIM)
        list(APPEND outputs "${output}")
    endforeach()
    string(MAKE_C_IDENTIFIER "${target}_resources_${ARGN}" resources_target)
    string(MD5 suffix "${resources_target}")
    add_custom_target(${target}_resources_${suffix} DEPENDS ${outputs})
    add_dependencies(${target} ${target}_resources_${suffix})
endfunction()

function(zentavo_install_into_root target)
    cmake_parse_arguments(ARG "" "" "FOLDER" ${ARGN})
    get_target_property(bundle ${target} ZENTAVO_BUNDLE_PATH)
    get_target_property(dirname ${target} ZENTAVO_BUNDLE_DIRNAME)
    set(commands "")
    foreach(folder ${ARG_FOLDER})
        set(destination "${ZENTAVO_SYSTEM_ROOT}/${folder}/${dirname}")
        list(APPEND commands COMMAND ${CMAKE_COMMAND} -E copy_directory "${bundle}" "${destination}")
    endforeach()
    add_custom_target(${target}_in_root ALL ${commands} DEPENDS ${target} zentavo_system_root VERBATIM)
endfunction()

# The system root and the bundle folder exist after every build; the
# stand-ins are installed into the root with zentavo_install_into_root.
add_custom_target(zentavo_system_root ALL
    COMMAND ${CMAKE_COMMAND} -E make_directory
        "${ZENTAVO_BUNDLES_DIR}"
        "${ZENTAVO_SYSTEM_ROOT}/Applications"
        "${ZENTAVO_SYSTEM_ROOT}/Library/Application Support/Adobe/Plug-Ins"
    VERBATIM)
