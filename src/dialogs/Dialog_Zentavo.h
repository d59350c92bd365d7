// The main dialog: shown when a raw file is about to be opened (and as the
// About box, without a file). It shows the file's thumbnail and one-line
// description, lets the user choose the converter and the per-open options,
// and leads to the settings dialog, the manual and the switch-off.
//
// The window comes from Dialog_Zentavo.ui; every control carries its tag as
// the property "tag" and is found by it. The layout holds the English
// captions, settingStringDE the German ones.
//
// The thumbnail pass runs the converter on a thread of its own while the
// dialog is up. No other converter call may overlap it, so the controller
// never lets go before the pass has ended: the Settings button waits for it
// before the settings dialog opens, and destroying the controller (which
// showDialog does as soon as the dialog has closed) waits for it too. The
// conversion that follows OK therefore starts only once the pass is over.
#pragma once

#include "dialogs/dialog_controls.h"
#include "format/dialog_registry.h"
#include "format/settings.h"

#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

class ProgressSpinner;
class QComboBox;
class QImage;
class QObject;
class QWidget;

namespace Ui {
class Dialog_Zentavo;
}

namespace zentavo {

// The control of each param entry, in param order.
constexpr int N_param1 = N_param;
extern const int32_t paramControl[N_param1];

constexpr int kSettingStringCount = 13;
extern const TaggedCaption settingStringDE[kSettingStringCount];

// Set once the user has been told, while the plug-in is loaded, how to get
// the dialog back after ticking "do not show".
extern bool hideMessage;

class Dialog_Zentavo : public WindowController {
  public:
    Dialog_Zentavo();
    // Waits for the thumbnail pass before anything of the dialog goes.
    ~Dialog_Zentavo() override;
    Dialog_Zentavo(const Dialog_Zentavo&) = delete;
    Dialog_Zentavo& operator=(const Dialog_Zentavo&) = delete;

    // The window, loaded now when it has not been yet.
    QDialog* window() override;
    ProgressSpinner* progr() const;

    // Serves the window's painting and timers, but no user input, until the
    // thumbnail pass has ended.
    void waitForThumbnailPass();

  private:
    void windowDidLoad();
    void connectControls();
    void closeDialog(QObject* sender);
    void paramApply();
    void switchControls();
    void localizeControls();
    void pressedSettings();
    void pressedHelp();
    void pressedOff();
    void pressedDoNotDisplay(bool ticked);
    void paramStore();
    // On the pass's thread: asks the converter, loads the picture and
    // deletes its temporary file, then hands both to the main thread.
    void displayThumb(const std::string& rawFile);
    void showThumb(const QImage& picture, const QString& info);

    QWidget* control(int32_t tag) const;

    std::unique_ptr<QDialog> window_;
    std::unique_ptr<Ui::Dialog_Zentavo> ui_;
    QWidget* parentView = nullptr;
    QComboBox* btnPop = nullptr;
    ProgressSpinner* progr_ = nullptr;
    std::thread thumbPass_;
    std::atomic<bool> thumbPassRunning_{false};
};

} // namespace zentavo
