/*
 * Joins the resources folder and the file name for the language, and opens the result only if it
 * exists.
 */
#include "dialogs/manual.h"

#include "os/workspace.h"
#include "shared/file_helpers.h"
#include "shared/host_folders.h"

#include <string>

namespace zentavo {

bool displayPDFManualFromResource(int32_t language) {
    char folder[512];
    CreateRsrcFolderName(folder, sizeof folder);
    if (!folder[0])
        return false;
    // Nothing is put between the two parts, so the folder must end with a slash.
    const std::string path =
        std::string(folder) + (language == 1 ? "ZentavoManual_de.pdf" : "ZentavoManual.pdf");
    return pathExists(path.c_str()) && os::openFile(path);
}

} // namespace zentavo
