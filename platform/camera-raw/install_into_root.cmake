# Installs the built Camera Raw bundle under every version folder a host
# looks in: one copy under the first folder, the others link to it.
#   cmake -DBUNDLE=... -DPLUGINS=<root>/Library/Application Support/Adobe/Plug-Ins
#         -DFOLDERS="CC|CS3|..." -P install_into_root.cmake
string(REPLACE "|" ";" FOLDERS "${FOLDERS}")
list(GET FOLDERS 0 first)
set(relative "File Formats/Camera Raw.plugin")
file(REMOVE_RECURSE "${PLUGINS}/${first}/${relative}")
file(MAKE_DIRECTORY "${PLUGINS}/${first}/File Formats")
file(COPY "${BUNDLE}" DESTINATION "${PLUGINS}/${first}/File Formats")
list(REMOVE_AT FOLDERS 0)
foreach(folder ${FOLDERS})
    file(MAKE_DIRECTORY "${PLUGINS}/${folder}/File Formats")
    file(REMOVE_RECURSE "${PLUGINS}/${folder}/${relative}")
    file(CREATE_LINK "../../${first}/${relative}" "${PLUGINS}/${folder}/${relative}" SYMBOLIC)
endforeach()
