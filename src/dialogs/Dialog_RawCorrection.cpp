/*
 * Edits one camera's entry in the shared list rawCorrection, or adds or deletes one, and writes
 * the list file after a confirmed change. The caller passes the entry number through the global
 * corrIndex, so it has to be set before the window is built. While building, windowDidLoad notes
 * the current camera in make1 and model1, settles corrIndex and lets settingApply fill the
 * controls. OK takes the opposite path: settingStore reads the controls into the list, then the
 * file is written.
 */
#include "dialogs/Dialog_RawCorrection.h"

#include "converter/pipeline/converter.h"
#include "metadata/plugin_corrections.h"
#include "metadata/raw_correction.h"
#include "shared/host_identity.h"
#include "shared/messages/alerts.h"
#include "shared/messages/modal_dialog.h"
#include "shared/product.h"
#include "ui_Dialog_RawCorrection.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <climits>
#include <cstdio>
#include <cstdlib>

namespace zentavo {

// The header fixes the length, so a new row needs kOptionString3Count raised with it; a row
// removed without lowering it leaves an empty one at the end.
const TaggedCaption optionString3DE[kOptionString3Count] = {
    {"OK", 1},
    {"Abbruch", 2},
    {"Löschen", 1005},
    {"Kamera", 1060},
    {"Farbreparatur", 1069},
    {"Ränder Beschneiden", 1070},
    {"Vier-Farben-Sensor", 1030},
};

int corrIndex = 0;
char make1[kCameraNameSize] = "";
char model1[kCameraNameSize] = "";

namespace {

enum Tag : int32_t {
    kTagOk = 1,
    kTagDelete = 1005,
    kTagColorRepair = 1010,
    kTagCamera = 1021,
    kTagFourColorSensor = 1030,
};

// The margin fields, top, left, right and bottom.
constexpr int32_t kMarginTags[4] = {1023, 1024, 1025, 1026};

// The position in this list is what an entry stores, not the number shown: "Off" is 0, "1024" is 3
// and the last item, "0", is 13. Reordering the items would change the meaning of stored entries.
const char* const kColorRepairItems[] = {"Off", "4096", "2048", "1024", "600", "512", "256",
                                         "200", "144",  "128",  "64",   "32",  "16",  "0"};
constexpr int kColorRepairCount = int(std::size(kColorRepairItems));

// The converter names at most 63 characters of each.
constexpr int kConverterNameSize = 64;

// Both arguments must have room for kCameraNameSize bytes, as that is the limit given to snprintf.
// The names go through the smaller buffers first; when the converter writes nothing, both results
// are empty.
void currentCamera(char* make, char* model) {
    char converterMake[kConverterNameSize] = "";
    char converterModel[kConverterNameSize] = "";
    converter::zentavoConverterGetCamera(converterMake, converterModel);
    std::snprintf(make, kCameraNameSize, "%s", converterMake);
    std::snprintf(model, kCameraNameSize, "%s", converterModel);
}

QString cameraLine(const std::string& make, const std::string& model) {
    return QString::fromUtf8(make + " " + model);
}

// A whole number as typed, without its sign; anything else is 0.
int marginIn(const QLineEdit* field) {
    // Stays false for a missing field and for text such as "" or "3.5", which all give 0, while "
    // -12 " gives 12.
    bool number = false;
    const long long typed = field ? field->text().trimmed().toLongLong(&number) : 0;
    if (!number)
        return 0;
    // The wider type lets a number beyond int be cut to the limit: 3000000000 becomes INT_MAX. One
    // too long even for long long fails the conversion above and gives 0.
    const long long size = std::llabs(typed);
    return size > INT_MAX ? INT_MAX : int(size);
}

// Entry numbers start at 1, so with three entries 1 to 3 pass, and 0, the number of a new entry,
// does not. Check this before using index - 1 on the vector.
bool listHolds(int index) {
    return index >= 1 && index <= int(rawCorrection.size());
}

} // namespace

int askForCorrection(int index) {
    corrIndex = index;
    return showDialogRawCorrectionIfPossible();
}

int showDialogRawCorrectionIfPossible() {
    char make[kCameraNameSize], model[kCameraNameSize];
    currentCamera(make, model);
    // One of the two names is enough to go on; only when both are empty is there no camera to
    // correct.
    if (!make[0] && !model[0]) {
        Info2(getProductName(), "%s",
              hostLanguage == 1
                  ? "Bitte öffnen Sie zuerst eine Rawdatei, um diese Funktion zu verwenden."
                  : "Please open a raw file to use this feature.");
        return 0;
    }
    return showDialog("Dialog_RawCorrection");
}

Dialog_RawCorrection::Dialog_RawCorrection() = default;
// Defined here because the header only declares Ui::Dialog_RawCorrection, and its unique_ptr needs
// the complete type to delete it.
Dialog_RawCorrection::~Dialog_RawCorrection() = default;

QDialog* Dialog_RawCorrection::window() {
    // The window is built once per object, so corrIndex and the camera are read on the first call
    // and not again.
    if (!window_) {
        window_ = std::make_unique<QDialog>();
        ui_ = std::make_unique<Ui::Dialog_RawCorrection>();
        ui_->setupUi(window_.get());
        windowDidLoad();
        connectControls();
    }
    return window_.get();
}

QWidget* Dialog_RawCorrection::control(int32_t tag) const {
    return parentView ? findControlByTag(*parentView, tag) : nullptr;
}

void Dialog_RawCorrection::connectControls() {
    QDialog* owner = window_.get();
    QObject::connect(ui_->okButton, &QPushButton::clicked, owner,
                     [this] { closeDialog(ui_->okButton); });
    QObject::connect(ui_->cancelButton, &QPushButton::clicked, owner,
                     [this] { closeDialog(ui_->cancelButton); });
    QObject::connect(ui_->deleteButton, &QPushButton::clicked, owner, [this] { pressedDelete(); });
}

void Dialog_RawCorrection::windowDidLoad() {
    // control() returns null until this is set, so it comes before any search by tag.
    parentView = window_.get();
    btnPop = ui_->btnPop;
    if (hostLanguage == 1) {
        window_->setWindowTitle("Rawkorrektur");
        localizeControls();
    }
    // settingStore later saves the entry under these two names.
    currentCamera(make1, model1);
    giveCaption(control(kTagCamera), cameraLine(make1, model1));

    // Only the settings dialog's items name entries; any other number is a new one.
    if (!listHolds(corrIndex))
        corrIndex = 0;
    // "Add New…" for a camera that has an entry already edits that entry.
    for (size_t i = 0; corrIndex == 0 && i < rawCorrection.size(); ++i)
        if (rawCorrection[i].make == make1 && rawCorrection[i].model == model1)
            corrIndex = int(i) + 1;

    for (const char* item : kColorRepairItems)
        btnPop->addItem(item);
    if (hostLanguage == 1)
        btnPop->setItemText(0, "Aus");
    btnPop->setCurrentIndex(0);
    for (const int32_t tag : kMarginTags)
        giveCaption(control(tag), "0");
    // By now corrIndex is final; 0 means that there is no entry to delete yet.
    if (corrIndex == 0)
        enable(control(kTagDelete), false);
    // Runs after the defaults above, which remain for a new entry, and after the popup has its
    // items, without which no index could be selected.
    settingApply();
}

void Dialog_RawCorrection::closeDialog(QObject* sender) {
    window_->hide();
    // The tag of the button decides, so a missing sender counts as cancelling.
    const bool ok = sender && sender->property("tag").toLongLong() == kTagOk;
    if (ok) {
        settingStore();
        writeCorrectionFile();
    }
    window_->done(ok ? QDialog::Accepted : QDialog::Rejected);
}

void Dialog_RawCorrection::pressedDelete() {
    window_->hide();
    // Without an entry there is nothing to erase, and the dialog ends as if cancelled.
    if (!listHolds(corrIndex)) {
        window_->done(QDialog::Rejected);
        return;
    }
    rawCorrection.erase(rawCorrection.begin() + (corrIndex - 1));
    writeCorrectionFile();
    resetRawCorrection();
    window_->done(QDialog::Accepted);
}

void Dialog_RawCorrection::localizeControls() {
    for (const TaggedCaption& row : optionString3DE)
        giveCaption(control(row.tag), QString::fromUtf8(row.caption));
}

// A list file that cannot be written stays as it was; the list keeps the
// change for the rest of the session.
void Dialog_RawCorrection::writeCorrectionFile() {
    // The qualifier picks the function of the namespace; without it this method would call itself
    // without end.
    zentavo::writeCorrectionFile();
}

void Dialog_RawCorrection::settingApply() {
    if (!listHolds(corrIndex))
        return;
    const RAWCORRECT& entry = rawCorrection[corrIndex - 1];
    giveCaption(control(kTagCamera), cameraLine(entry.make, entry.model));
    // A stored number outside 0 to 13 is shown as "Off", and confirming then stores 0.
    const bool known = entry.badColorFix >= 0 && entry.badColorFix < kColorRepairCount;
    btnPop->setCurrentIndex(known ? entry.badColorFix : 0);
    for (int side = 0; side < 4; ++side)
        giveCaption(control(kMarginTags[side]), QString::number(entry.cropMargins[side]));
    if (auto* box = qobject_cast<QCheckBox*>(control(kTagFourColorSensor)))
        box->setChecked(entry.fourColorSensor != 0);
}

// The entry belongs to the camera of the raw file being opened, also when
// it was another camera's before.
void Dialog_RawCorrection::settingStore() {
    // Starts from a fresh entry, not from the old one, so a field not set below gets its default
    // instead of the old value.
    RAWCORRECT entry;
    entry.make = make1;
    entry.model = model1;
    // A popup with nothing selected reports -1, which is stored as 0, "Off".
    entry.badColorFix = btnPop->currentIndex() > 0 ? btnPop->currentIndex() : 0;
    for (int side = 0; side < 4; ++side)
        entry.cropMargins[side] = marginIn(qobject_cast<QLineEdit*>(control(kMarginTags[side])));
    const auto* box = qobject_cast<QCheckBox*>(control(kTagFourColorSensor));
    entry.fourColorSensor = box && box->isChecked() ? 1 : 0;
    if (listHolds(corrIndex))
        rawCorrection[corrIndex - 1] = entry;
    else
        rawCorrection.push_back(entry);
}

} // namespace zentavo
