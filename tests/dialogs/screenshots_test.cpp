// The dialogs as a person sees them, in English and German, in Photoshop and
// Photoshop Elements, the main dialog with the thumbnail of a real raw file:
// screenshots for review, and checks that no caption is cut and no controls
// overlap.
#include "dialog_fixture.h"
#include "converter/pipeline/converter.h"
#include "dialogs/Dialog_RawCorrection.h"
#include "dialogs/Dialog_Settings.h"
#include "dialogs/Dialog_Zentavo.h"
#include "format/plugin_state.h"
#include "format/settings.h"
#include "metadata/raw_correction.h"
#include "mkraw/mkraw.h"
#include "shared/messages/ProgressSpinner.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QWidget>
#include <cstdio>

namespace fs = std::filesystem;
using namespace zentavo;
using zentavo::test::HostIdentity;

namespace {

class MainDialogLook : public test::MainDialogTest {
  protected:
    // Shows the dialog and waits until the thumbnail is in.
    QDialog* showUntilThumbnailIsIn(Dialog_Zentavo& controller) {
        QDialog* window = controller.window();
        window->show();
        controller.waitForThumbnailPass();
        QCoreApplication::processEvents();
        return window;
    }
};

std::string describe(const QWidget& widget) {
    QString text;
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget))
        text = button->text();
    else if (const auto* label = qobject_cast<const QLabel*>(&widget))
        text = label->text();
    else if (const auto* popup = qobject_cast<const QComboBox*>(&widget))
        text = popup->currentText();
    return widget.objectName().toStdString() + " \"" + text.toStdString() + "\"";
}

// The room a widget needs for its caption: its size hint, or for wrapped
// text the height at its width.
bool captionFits(const QWidget& widget) {
    const QSize wanted = widget.sizeHint();
    const auto* label = qobject_cast<const QLabel*>(&widget);
    if (label && label->wordWrap())
        return label->heightForWidth(widget.width()) <= widget.height();
    return wanted.width() <= widget.width() && wanted.height() <= widget.height();
}

std::vector<QWidget*> captionedWidgets(QWidget& window) {
    std::vector<QWidget*> found;
    for (QWidget* widget : window.findChildren<QWidget*>())
        if (widget->isVisible() &&
            (qobject_cast<QAbstractButton*>(widget) || qobject_cast<QLabel*>(widget) ||
             qobject_cast<QComboBox*>(widget)))
            found.push_back(widget);
    return found;
}

QRect inWindow(const QWidget& widget, const QWidget& window) {
    return QRect(widget.mapTo(&window, QPoint(0, 0)), widget.size());
}

// Every visible caption whole, inside the window, and no two captioned
// controls on top of each other.
void expectWholeCaptionsApart(QWidget& window, size_t atLeast) {
    const QRect whole = window.rect();
    const std::vector<QWidget*> widgets = captionedWidgets(window);
    EXPECT_GE(widgets.size(), atLeast);
    for (QWidget* widget : widgets) {
        EXPECT_TRUE(captionFits(*widget))
            << describe(*widget) << " wants " << widget->sizeHint().width() << "x"
            << widget->sizeHint().height() << ", has " << widget->width() << "x"
            << widget->height();
        EXPECT_TRUE(whole.contains(inWindow(*widget, window))) << describe(*widget);
    }
    for (size_t i = 0; i < widgets.size(); ++i)
        for (size_t j = i + 1; j < widgets.size(); ++j)
            EXPECT_FALSE(inWindow(*widgets[i], window).intersects(inWindow(*widgets[j], window)))
                << describe(*widgets[i]) << " overlaps " << describe(*widgets[j]);
}

const struct Look {
    HostIdentity host;
    bool aboutBox; // no file
} kLooks[] = {
    {{false, 20, false}, false}, {{false, 20, true}, false}, {{true, 11, false}, false},
    {{true, 11, true}, false},   {{false, 20, false}, true},
};

TEST_F(MainDialogLook, ScreenshotsWithEveryCaptionWholeAndNoControlsOverlapping) {
    ZENTAVO_TESTDATA_FILE(source, "raw/canon_eos_d30.crw");
    for (const auto& [host, aboutBox] : kLooks) {
        const std::string look =
            (aboutBox ? "about-" : "") + host.name() + (host.german ? "-de" : "-en");
        SCOPED_TRACE(look);
        becomeHost(host);
        if (aboutBox)
            chooseNoFile();
        else
            chooseFile(source);
        Dialog_Zentavo controller;
        QDialog* window = showUntilThumbnailIsIn(controller);
        ASSERT_FALSE(controller.progr()->isVisible());

        const fs::path shot = test::artefactsFolder() / ("Dialog_Zentavo-" + look + ".png");
        EXPECT_TRUE(window->grab().save(QString::fromStdString(shot.string()))) << shot;

        expectWholeCaptionsApart(*window, 16);
        window->close();
    }
}

// The settings dialog on both pages, with the cache policies that show the
// location and those that show the save-beside box, and the raw-correction
// dialog editing an entry of the camera of a real raw file.
TEST_F(MainDialogLook, SettingsAndCorrectionScreenshotsWithEveryCaptionWholeAndApart) {
    ZENTAVO_TESTDATA_FILE(source, "raw/canon_eos_d30.crw");
    ASSERT_EQ(converter::zentavoConverterIdentify(chooseFile(source).c_str()), 1);
    rawCorrection = {{"Canon", "EOS D30", 5, {16, 8, 8, 4}, 1},
                     {"Lumetra", "LX-1", 0, {0, 0, 0, 0}, 0}};
    for (const auto& [host, aboutBox] : kLooks) {
        if (aboutBox)
            continue;
        const std::string look = host.name() + (host.german ? "-de" : "-en");
        becomeHost(host);
        for (const int page : {0, 1}) {
            for (const int policy : {0, 2}) {
                SCOPED_TRACE(look + " page " + std::to_string(page) + " policy " +
                             std::to_string(policy));
                resetSettings();
                setting[kSettingDngCachePolicy] = setting[kSettingTiffCachePolicy] = policy;
                optionsTab = page;
                Dialog_Settings controller;
                QDialog* window = controller.window();
                window->show();
                QCoreApplication::processEvents();
                if (policy == 0) {
                    const fs::path shot = test::artefactsFolder() /
                                          ("Dialog_Settings-page" + std::to_string(page) + "-" +
                                           look + ".png");
                    EXPECT_TRUE(window->grab().save(QString::fromStdString(shot.string())))
                        << shot;
                }
                expectWholeCaptionsApart(*window, 18);
                window->close();
            }
        }
        SCOPED_TRACE(look + " raw correction");
        corrIndex = 1;
        Dialog_RawCorrection controller;
        QDialog* window = controller.window();
        window->show();
        QCoreApplication::processEvents();
        const fs::path shot = test::artefactsFolder() / ("Dialog_RawCorrection-" + look + ".png");
        EXPECT_TRUE(window->grab().save(QString::fromStdString(shot.string()))) << shot;
        expectWholeCaptionsApart(*window, 9);
        window->close();
    }
    rawCorrection.clear();
}

// A lens name as long as a maker may write makes a description of more
// lines than the dialog keeps for it: the text is cut with an ellipsis, the
// whole of it is the tooltip, and the dialog keeps its size.
TEST_F(MainDialogLook, ALongDescriptionIsCutToItsLinesAndWhollyInTheTooltip) {
    mkraw::DngOptions options;
    options.make = "Lumetra";
    options.model = "LX-1";
    options.previewSize = 160;
    options.lens.model = "Lumetra Ultra Wide Angle Aspherical Apochromatic Macro Zoom "
                         "Lens With Vibration Reduction And Internal Focusing 12-400mm "
                         "F2.8-5.6 Second Edition For Mirrorless And Reflex Bodies";
    const fs::path raw = files_ / "long.lmr";
    mkraw::writeTiffRaw(raw, mkraw::makeChart(320, 200), options);
    std::snprintf(currentRawFile, sizeof currentRawFile, "%s", raw.c_str());

    Dialog_Zentavo controller;
    QDialog* window = controller.window();
    window->show();
    const QSize before = window->size();
    controller.waitForThumbnailPass();
    QCoreApplication::processEvents();
    auto* description = window->findChild<QLabel*>("infoText");
    ASSERT_NE(description, nullptr);
    const std::string whole = description->toolTip().toStdString();
    // LibRaw keeps the first 127 characters of a lens name.
    EXPECT_NE(whole.find(options.lens.model.substr(0, 120)), std::string::npos) << whole;
    EXPECT_TRUE(description->text().endsWith(QChar(0x2026))) << description->text().toStdString();
    EXPECT_TRUE(captionFits(*description)) << description->text().toStdString();
    EXPECT_EQ(window->size(), before) << "the dialog changed its size for the text";
    EXPECT_TRUE(window->grab().save(QString::fromStdString(
        (test::artefactsFolder() / "Dialog_Zentavo-long-description.png").string())));
    window->close();
}

} // namespace
