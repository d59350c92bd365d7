// The main dialog as a person sees it, in English and German, in Photoshop
// and Photoshop Elements, with the thumbnail of a real raw file: screenshots
// for review, and checks that no caption is cut and no controls overlap.
#include "dialog_fixture.h"
#include "dialogs/Dialog_Zentavo.h"
#include "shared/messages/ProgressSpinner.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QWidget>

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

const HostIdentity kLooks[] = {
    {false, 20, false},
    {false, 20, true},
    {true, 11, false},
    {true, 11, true},
};

TEST_F(MainDialogLook, ScreenshotsWithEveryCaptionWholeAndNoControlsOverlapping) {
    ZENTAVO_TESTDATA_FILE(source, "raw/canon_eos_d30.crw");
    for (const HostIdentity& host : kLooks) {
        const std::string look = host.name() + (host.german ? "-de" : "-en");
        SCOPED_TRACE(look);
        becomeHost(host);
        chooseFile(source);
        Dialog_Zentavo controller;
        QDialog* window = showUntilThumbnailIsIn(controller);
        ASSERT_FALSE(controller.progr()->isVisible());

        const fs::path shot = test::artefactsFolder() / ("Dialog_Zentavo-" + look + ".png");
        EXPECT_TRUE(window->grab().save(QString::fromStdString(shot.string()))) << shot;

        const QRect whole = window->rect();
        const std::vector<QWidget*> widgets = captionedWidgets(*window);
        EXPECT_GE(widgets.size(), 16u);
        for (QWidget* widget : widgets) {
            EXPECT_TRUE(captionFits(*widget))
                << describe(*widget) << " wants " << widget->sizeHint().width() << "x"
                << widget->sizeHint().height() << ", has " << widget->width() << "x"
                << widget->height();
            EXPECT_TRUE(whole.contains(inWindow(*widget, *window))) << describe(*widget);
        }
        for (size_t i = 0; i < widgets.size(); ++i)
            for (size_t j = i + 1; j < widgets.size(); ++j)
                EXPECT_FALSE(
                    inWindow(*widgets[i], *window).intersects(inWindow(*widgets[j], *window)))
                    << describe(*widgets[i]) << " overlaps " << describe(*widgets[j]);
        window->close();
    }
}

} // namespace
