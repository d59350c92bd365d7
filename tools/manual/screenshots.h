// Screenshots of the plug-in's dialogs for the manual: the real dialogs in
// this process, laid out for Photoshop in the manual's language, showing the
// sample raw file of a made-up camera.
#pragma once

#include <QImage>
#include <QString>
#include <filesystem>
#include <map>

namespace zentavo::manual {

// Pictures by the name the manual's text uses for them ("Dialog_Zentavo.png").
// `workFolder` takes the sample raw file and the thumbnail pass's files.
std::map<QString, QImage> dialogScreenshots(bool german, const std::filesystem::path& workFolder);

} // namespace zentavo::manual
