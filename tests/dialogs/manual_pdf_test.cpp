// The manuals the build puts into the plug-in bundle, read back with
// pdftotext: each names every route, every caption of the main, settings and
// raw-correction dialogs as the dialogs themselves show them, every setting
// and every cache policy, in its language, and carries the dialogs' screenshots.
#include "dialog_fixture.h"
#include "dialogs/Dialog_RawCorrection.h"
#include "dialogs/Dialog_Settings.h"
#include "dialogs/Dialog_Zentavo.h"
#include "support/test_support.h"

#include <QAbstractButton>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace zentavo;

namespace {

// Both tools are run by absolute path. The fixture's SetUp checks that they exist before a test
// uses them.
const char* const kPdfToText = "/usr/bin/pdftotext";
const char* const kPdfImages = "/usr/bin/pdfimages";

fs::path manual(const char* name) {
    return fs::path(ZENTAVO_BUNDLES_DIR) / "Zentavo.plugin/Contents/Resources" / name;
}

// The text of the PDF with every run of blanks and line breaks made one
// blank, so that a name broken across lines is found.
std::string textOf(const fs::path& pdf) {
    // The final "-" sends the text to standard output, where run.out picks it up. UTF-8 is needed
    // to match the umlauts and the ellipsis in the lists below.
    const test::ProgramRun run = test::runProgram({kPdfToText, "-enc", "UTF-8", pdf, "-"});
    // A non-fatal check, because Google Test's fatal assertions can only be used in functions that
    // return void.
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    std::istringstream words(run.out);
    std::string text, word;
    // Extraction by >> splits at any white space. "Camera Raw", a line break and "4.1 and later"
    // become "Camera Raw 4.1 and later ", with one blank after the last word too. A word
    // hyphenated at a line end is not joined.
    while (words >> word)
        text += word + " ";
    return text;
}

// The captions of the controller's dialog, in the language of the host played.
std::vector<std::string> captionsOf(WindowController& controller) {
    QDialog* window = controller.window();
    std::vector<std::string> captions;
    for (QWidget* control : window->findChildren<QWidget*>()) {
        // The tag marks the dialog's own controls; widgets that Qt creates inside them carry none
        // and are skipped.
        if (!control->property("tag").isValid())
            continue;
        QString caption;
        // Push buttons, check boxes and radio buttons are all covered by QAbstractButton. A tagged
        // control of a kind not tested here keeps an empty caption and is dropped below.
        if (const auto* button = qobject_cast<QAbstractButton*>(control))
            caption = button->text();
        else if (const auto* label = qobject_cast<QLabel*>(control))
            caption = label->text();
        else if (const auto* box = qobject_cast<QGroupBox*>(control))
            caption = box->title();
        if (!caption.trimmed().isEmpty())
            captions.push_back(caption.toStdString());
    }
    return captions;
}

// The captions of the main, settings and raw-correction dialogs.
std::vector<std::string> dialogCaptions() {
    // The controllers are built anew on each call, so the host's language must be set with
    // becomeHost beforehand.
    Dialog_Zentavo main;
    Dialog_Settings settings;
    Dialog_RawCorrection correction;
    std::vector<std::string> captions;
    for (WindowController* controller : std::initializer_list<WindowController*>{&main, &settings, &correction}) {
        const std::vector<std::string> more = captionsOf(*controller);
        captions.insert(captions.end(), more.begin(), more.end());
    }
    return captions;
}

// Looked for in both manuals, so these names must stay untranslated there.
const std::vector<std::string> kRoutes = {"Adobe Camera Raw",
                                          "Adobe DNG Converter",
                                          "Zentavo Converter",
                                          "JPEG Extractor",
                                          "ACR",
                                          "ADC",
                                          "ZVC",
                                          "JPX"};

// Each entry is searched for as an exact, case-sensitive part of the text, so its wording must
// agree with the manual's. A short entry can be met by a longer one: "High" is also found inside
// "High (Moire Removal)".
const std::vector<std::string> kEnglishSettings = {
    // cache policies and locations
    "Delete after opening", "Delete on exit", "Keep Converted Files", "Folder of Raw File",
    "dng Subfolder of Raw File Folder", "tiff Subfolder of Raw File Folder",
    "Save in the folder of the raw file", "DNG Cache", "TIFF Cache", "Policy", "Location",
    // the DNG Converter's options
    "JPEG Preview", "None", "Medium Size", "Full Size", "Compatibility", "Custom",
    "Camera Raw 2.4 and later", "Camera Raw 4.1 and later", "Camera Raw 4.6 and later",
    "Camera Raw 5.4 and later", "Camera Raw 6.6 and later", "Camera Raw 7.1 and later", "Version",
    "DNG 1.1", "DNG 1.3", "DNG 1.4", "Uncompressed", "Demosaic", "Embed raw",
    // the Zentavo Converter's options
    "Output", "DNG (Demosaiced)", "TIFF", "White Balance", "Camera Setting", "Automatic",
    "Color Space", "sRGB", "Adobe RGB (1998)", "WideGamut D65", "ProPhoto RGB", "Bayer Quality",
    "Very High (slower)", "High", "High (Moire Removal)", "Good (Zentavo 1.x)",
    "High X-Trans quality (slower)", "Neutral look (flat result)", "Raw Correction", "Add New…",
    // the dialog's buttons, raw corrections, automation, switching
    "Reset", "Back", "Next", "Color Repair", "Crop Margins", "Four-Color Sensor",
    "Camera Raw Filter", "Camera Raw Smart Object", "Do you want to deactivate Zentavo?",
    "About Plug-In", "Error running Adobe Camera Raw", "Unable to convert the file"};

// The German counterpart, matched the same way. Some entries include the bracketed remark, as in
// "Raw einbetten (langsamer, mehr Speicher)", and the whole text must then appear.
const std::vector<std::string> kGermanSettings = {
    "Nach Öffnen löschen",
    "Nach Beenden löschen",
    "Konvertierte Dateien behalten",
    "Ordner der Raw-Datei",
    "dng Unterordner des Raw-Ordners",
    "tiff Unterordner des Raw-Ordners",
    "Speichern im Ordner der Raw-Datei",
    "DNG Cache",
    "TIFF Cache",
    "Richtlinie",
    "Ort",
    "JPEG Vorschau",
    "Nein",
    "Mittlere Größe",
    "Volle Größe",
    "Kompatibilität",
    "Benutzerdefiniert",
    "Camera Raw 2.4 und später",
    "Camera Raw 4.1 und später",
    "Camera Raw 4.6 und später",
    "Camera Raw 5.4 und später",
    "Camera Raw 6.6 und später",
    "Camera Raw 7.1 und später",
    "Version",
    "DNG 1.1",
    "DNG 1.3",
    "DNG 1.4",
    "Unkomprimmiert (schneller, mehr Speicher)",
    "Entmosaiken (langsamer, mehr Speicher)",
    "Raw einbetten (langsamer, mehr Speicher)",
    "Ausgabe",
    "DNG (Entmosaikt)",
    "TIFF",
    "Weißabgleich",
    "Kameraeinstellung",
    "Automatisch",
    "Farbraum",
    "sRGB",
    "Adobe RGB (1998)",
    "WideGamut D65",
    "ProPhoto RGB",
    "Bayer Qualität",
    "Sehr Hoch (langsamer)",
    "Hoch",
    "Hoch (Moire-Entfernung)",
    "Gut (Zentavo 1.x)",
    "Hohe X-Trans Qualität (langsamer)",
    "Neutraler Look (flaues Ergebnis)",
    "Rawkorrektur",
    "Neue hinzufügen…",
    "Reset",
    "Zurück",
    "Weiter",
    "Farbreparatur",
    "Ränder Beschneiden",
    "Vier-Farben-Sensor",
    "Löschen",
    "Camera Raw Filter",
    "Camera Raw Smart Object",
    "Möchten Sie Zentavo deaktivieren?",
    "Über Zusatzmodul",
    "Fehler beim Starten von Adobe Camera Raw",
    "Konvertierung folgender Datei ist nicht möglich"};

class ManualPdf : public test::MainDialogTest {
  protected:
    // A missing tool counts as a failure, not as a skipped test. Being fatal in SetUp, it also
    // keeps the test body from running.
    void SetUp() override {
        MainDialogTest::SetUp();
        for (const char* tool : {kPdfToText, kPdfImages})
            if (!fs::exists(tool))
                GTEST_FAIL() << tool << " is missing: scripts/install-deps installs poppler-utils";
    }

    // The three arguments belong together: the file name, the language of the dialogs' captions
    // and the list of settings must all be for the same language.
    void expectNamesEverything(const char* name, bool german,
                               const std::vector<std::string>& settings) {
        const fs::path pdf = manual(name);
        ASSERT_TRUE(fs::exists(pdf)) << "not built into the bundle: " << pdf;
        const std::string text = textOf(pdf);
        // Has to come before dialogCaptions, which would otherwise collect the captions in the
        // language set by SetUp.
        becomeHost({false, 20, german});
        std::vector<std::string> names = dialogCaptions();
        // At least 47 captions in all. Without this floor, a change that made captionsOf find
        // nothing would go unnoticed, since the loop below would simply have fewer names to look
        // for.
        EXPECT_GE(names.size(), 13u + 27u + 7u);
        names.insert(names.end(), kRoutes.begin(), kRoutes.end());
        names.insert(names.end(), settings.begin(), settings.end());
        // The check does not stop at the first miss, so one run lists every name the manual lacks.
        for (const std::string& wanted : names)
            EXPECT_NE(text.find(wanted), std::string::npos)
                << name << " never names \"" << wanted << "\"";

        // The screenshots of the three dialogs (the settings on both pages),
        // sharp enough for print.
        const test::ProgramRun images = test::runProgram({kPdfImages, "-list", pdf});
        int widest = 0, pictures = 0;
        std::istringstream lines(images.out);
        // Reads the table that pdfimages prints, one row per picture. A row beginning "1 0 image
        // 1200" gives a width of 1200.
        for (std::string line; std::getline(lines, line);) {
            std::istringstream fields(line);
            int page = 0, number = 0, width = 0;
            std::string type;
            // The heading and its rule do not start with a number, so reading page fails and they
            // are skipped. Rows of another type, such as the soft mask of a transparent picture,
            // are not counted either.
            if (fields >> page >> number >> type >> width && type == "image") {
                widest = std::max(widest, width);
                ++pictures;
            }
        }
        // Only the widest picture has to reach 1000 pixels; the others may be narrower.
        EXPECT_GE(widest, 1000) << images.out;
        // Four pictures: the main dialog, the two settings pages and the raw correction. Any
        // further image added to a manual changes this count.
        EXPECT_EQ(pictures, 4) << images.out;
    }
};

TEST_F(ManualPdf, TheEnglishManualNamesEveryRouteOptionSettingAndPolicy) {
    expectNamesEverything("ZentavoManual.pdf", false, kEnglishSettings);
}

TEST_F(ManualPdf, TheGermanManualNamesEveryRouteOptionSettingAndPolicy) {
    expectNamesEverything("ZentavoManual_de.pdf", true, kGermanSettings);
}

} // namespace
