// The raw-correction dialog: the correction of the camera of the raw file
// being opened, started from the settings dialog's raw-correction popup. It
// edits one entry of the list (or makes a new one) and writes the list file
// as soon as the user confirms or deletes, so that the next conversion of the
// session already uses it.
//
// The window comes from Dialog_RawCorrection.ui, with the English captions;
// optionString3DE holds the German ones. Every control carries its tag as
// the property "tag".
#pragma once

#include "dialogs/dialog_controls.h"
#include "format/dialog_registry.h"

#include <cstdint>
#include <memory>

class QComboBox;
class QObject;
class QWidget;

namespace Ui {
class Dialog_RawCorrection;
}

namespace zentavo {

constexpr int kOptionString3Count = 7;
extern const TaggedCaption optionString3DE[kOptionString3Count];

// The entry the dialog edits: 0 a new one, k the k-th entry of the list.
extern int corrIndex;
// The camera of the raw file being opened, as the dialog found it.
constexpr int kCameraNameSize = 256;
extern char make1[kCameraNameSize];
extern char model1[kCameraNameSize];

// Opens the dialog on entry `index` (0: a new entry for the current camera);
// 1 when the user confirmed or deleted an entry, else 0.
int askForCorrection(int index);

// Runs the dialog when the converter knows the camera of a raw file; without
// one it tells the user to open a raw file first and returns 0.
int showDialogRawCorrectionIfPossible();

class Dialog_RawCorrection : public WindowController {
  public:
    Dialog_RawCorrection();
    ~Dialog_RawCorrection() override;
    Dialog_RawCorrection(const Dialog_RawCorrection&) = delete;
    Dialog_RawCorrection& operator=(const Dialog_RawCorrection&) = delete;

    // The window, loaded now when it has not been yet.
    QDialog* window() override;

  private:
    void windowDidLoad();
    void connectControls();
    void closeDialog(QObject* sender);
    void pressedDelete();
    void localizeControls();
    void writeCorrectionFile();
    void settingStore();
    void settingApply();

    QWidget* control(int32_t tag) const;

    std::unique_ptr<QDialog> window_;
    std::unique_ptr<Ui::Dialog_RawCorrection> ui_;
    QWidget* parentView = nullptr;
    QComboBox* btnPop = nullptr;
};

} // namespace zentavo
