#include "screenshots.h"

#include "converter/pipeline/hooks.h"
#include "dialogs/Dialog_RawCorrection.h"
#include "dialogs/Dialog_Settings.h"
#include "dialogs/Dialog_Zentavo.h"
#include "format/messages.h"
#include "format/plugin_state.h"
#include "format/settings.h"
#include "metadata/raw_correction.h"
#include "mkraw/mkraw.h"
#include "shared/host_identity.h"

#include <QCoreApplication>
#include <QDialog>
#include <cstdio>
#include <string>

namespace fs = std::filesystem;

namespace zentavo::manual {

namespace {

std::string workFolderText;

void workFolderForConverter(char* folder) {
    std::snprintf(folder, 512, "%s/", workFolderText.c_str());
}

void playPhotoshop(bool german) {
    std::snprintf(hostName, sizeof hostName, "%s", "Photoshop");
    hostVersion = 20;
    isPhotoshop = true;
    isElements = false;
    hostLanguage = german ? 1 : 0;
    if (german)
        useGermanMessages();
    else
        useEnglishMessages();
}

// A chart as the raw file of the made-up camera, with lens and exposure data
// for the description and an embedded preview for the thumbnail.
fs::path writeSampleRaw(const fs::path& folder) {
    mkraw::DngOptions options;
    options.make = "Lumetra";
    options.model = "LX-1";
    options.previewSize = 720;
    options.exposure.iso = 200;
    options.exposure.exposureTime = 1.0 / 125;
    options.exposure.fNumber = 8;
    options.exposure.focalLength = 35;
    options.lens.make = "Lumetra";
    options.lens.model = "Lumetra 18-55mm F3.5-5.6";
    options.lens.specification = std::array<double, 4>{18, 55, 3.5, 5.6};
    const fs::path path = folder / ("Sample" + std::string(mkraw::kTiffRawExtension));
    mkraw::writeTiffRaw(path, mkraw::makeChart(1536, 1024), options);
    return path;
}

// The main dialog once its thumbnail is in, as the screen shows it.
QImage mainDialog(const fs::path& raw) {
    std::snprintf(currentRawFile, sizeof currentRawFile, "%s", raw.c_str());
    resetSettings();
    param[kParamConverter] = 2; // the Zentavo Converter: every option can be worked
    Dialog_Zentavo controller;
    QDialog* window = controller.window();
    window->show();
    controller.waitForThumbnailPass();
    QCoreApplication::processEvents();
    const QImage shot = window->grab().toImage();
    window->close();
    return shot;
}

QImage shown(WindowController& controller) {
    QDialog* window = controller.window();
    window->show();
    QCoreApplication::processEvents();
    const QImage shot = window->grab().toImage();
    window->close();
    return shot;
}

// A page of the settings dialog; the Zentavo Converter's page keeps its
// files, so that the location shows too.
QImage settingsPage(int page) {
    resetSettings();
    setting[kSettingTiffCachePolicy] = 2;
    optionsTab = page;
    Dialog_Settings controller;
    return shown(controller);
}

// The correction of the sample camera, which the main dialog's thumbnail
// pass has identified.
QImage rawCorrectionDialog() {
    rawCorrection = {{"Lumetra", "LX-1", 0, {0, 12, 4, 0}, 0}};
    corrIndex = 1;
    Dialog_RawCorrection controller;
    const QImage shot = shown(controller);
    rawCorrection.clear();
    return shot;
}

} // namespace

std::map<QString, QImage> dialogScreenshots(bool german, const fs::path& workFolder) {
    workFolderText = workFolder.string();
    converter::setTempFolderLookup(workFolderForConverter);
    playPhotoshop(german);
    const fs::path raw = writeSampleRaw(workFolder);
    std::map<QString, QImage> shots;
    shots[QStringLiteral("Dialog_Zentavo.png")] = mainDialog(raw);
    shots[QStringLiteral("Dialog_Settings-dng.png")] = settingsPage(0);
    shots[QStringLiteral("Dialog_Settings-zentavo.png")] = settingsPage(1);
    shots[QStringLiteral("Dialog_RawCorrection.png")] = rawCorrectionDialog();
    resetSettings();
    converter::setTempFolderLookup(nullptr);
    return shots;
}

} // namespace zentavo::manual
