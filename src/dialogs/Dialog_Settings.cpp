/*
 * Lets the user edit the options on two pages that share one window. The array setting holds the
 * values and settingControl links its places to control tags: settingApply copies from the array
 * to the controls, settingStore copies back on OK. The global optionsTab holds the current page,
 * and settingSwitch shows the boxes that belong to it, then calls switchControls for the controls
 * that depend on another choice. Popups must be filled before settingApply runs, and values
 * applied before switchControls reads them.
 */
#include "dialogs/Dialog_Settings.h"

#include "dialogs/Dialog_RawCorrection.h"
#include "dialogs/manual.h"
#include "format/messages.h"
#include "format/plugin_state.h"
#include "metadata/raw_correction.h"
#include "shared/host_identity.h"
#include "shared/messages/MyBox.h"
#include "shared/messages/alerts.h"
#include "shared/messages/modal_dialog.h"
#include "shared/product.h"
#include "ui_Dialog_Settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <span>

namespace zentavo {

// The place in this table is the place in setting: setting[0] belongs to tag 1017, the DNG policy,
// and setting[22] to tag 1212, the output format. A -1 marks a value without a control here, which
// settingApply and settingStore pass over. Keep the order in step with setting and
// settingDefaults.
const int32_t settingControl[N_setting1] = {1017, 1010, 1031, 1032, 1011, 1012, 1013, 1033,
                                            1018, 1014, 1035, -1,   1015, 1016, 1034, -1,
                                            -1,   -1,   1019, 1020, 1036, 1037, 1212};

// Rows are matched by tag and not by text, which is why "Richtlinie" and "Ort" can each appear
// twice, once for the DNG box and once for the TIFF box.
const TaggedCaption optionStringDE[kOptionStringCount] = {
    {"OK", 1},
    {"Abbruch", 2},
    {"Reset", 1097},
    {"Zurück", 1098},
    {"Weiter", 1099},
    {"Ausgabe", 1071},
    {"DNG Cache", 1067},
    {"Richtlinie", 1069},
    {"Ort", 1060},
    {"Unkomprimmiert (schneller, mehr Speicher)", 1031},
    {"Entmosaiken (langsamer, mehr Speicher)", 1032},
    {"JPEG Vorschau", 1061},
    {"Kompatibilität", 1062},
    {"Version", 1063},
    {"Raw einbetten (langsamer, mehr Speicher)", 1033},
    {"TIFF Cache", 1068},
    {"Richtlinie", 1070},
    {"Ort", 1064},
    {"Neutraler Look (flaues Ergebnis)", 1035},
    {"Weißabgleich", 1065},
    {"Farbraum", 1066},
    {"Bayer Qualität", 1072},
    {"Hohe X-Trans Qualität (langsamer)", 1034},
    {"Rawkorrektur", 1073},
    {"Speichern im Ordner der Raw-Datei", 1036},
    {"Speichern im Ordner der Raw-Datei", 1037},
};

namespace {

// Tags count within one window only: 1010 is the DNG location here but the colour repair in the
// raw-correction dialog. The values must agree with the "tag" property in the layout, except for
// the three boxes, which windowDidLoad tags itself.
enum Tag : int32_t {
    kTagOk = 1,
    kTagHelp = 1006,
    kTagDngLocation = 1010,
    kTagDngVersion = 1013,
    kTagTiffLocation = 1014,
    kTagDngPolicy = 1017,
    kTagTiffPolicy = 1018,
    kTagCorrection = 1020,
    kTagDngUncompressed = 1031,
    kTagDngLinear = 1032,
    kTagDngSaveBesideRaw = 1036,
    kTagTiffSaveBesideRaw = 1037,
    kTagDngLocationCaption = 1060,
    kTagDngVersionCaption = 1063,
    kTagTiffLocationCaption = 1064,
    kTagBoxDng = 1067,
    kTagBoxTiff = 1068,
    kTagBoxOutput = 1071,
    kTagList = 1100,
    kTagOutputFormat = 1212,
};

// The two page numbers are also the rows of pageList and the values of optionsTab.
constexpr int kPageDngConverter = 0;
constexpr int kPageZentavoConverter = 1;
// This and the next two are positions in kCachePolicies, kCompatibilities and kOutputFormats, so
// moving an item there means changing the number here.
constexpr int kKeepConvertedFiles = 2;
constexpr int kCompatibilityCustom = 0;
constexpr int kOutputTiff = 1;
constexpr int kOutputBoxHeight = 211;
// The window ends this far below the help button, as the main dialog does.
constexpr int kBelowHelpButton = 14;

struct PopupItem {
    const char* english;
    const char* german; // null: as in English
};

// In this and the following lists the position of an item is the number kept in setting. Inserting
// or reordering items would give saved settings another meaning. Item 0 here is also what
// pressedCombo9 falls back to.
const PopupItem kCachePolicies[] = {{"Delete after opening", "Nach Öffnen löschen"},
                                    {"Delete on exit", "Nach Beenden löschen"},
                                    {"Keep Converted Files", "Konvertierte Dateien behalten"}};
const PopupItem kDngLocations[] = {
    {"Folder of Raw File", "Ordner der Raw-Datei"},
    {"dng Subfolder of Raw File Folder", "dng Unterordner des Raw-Ordners"}};
const PopupItem kTiffLocations[] = {
    {"Folder of Raw File", "Ordner der Raw-Datei"},
    {"tiff Subfolder of Raw File Folder", "tiff Unterordner des Raw-Ordners"}};
const PopupItem kJpegPreviews[] = {
    {"None", "Nein"}, {"Medium Size", "Mittlere Größe"}, {"Full Size", "Volle Größe"}};
const PopupItem kCompatibilities[] = {
    {"Custom", "Benutzerdefiniert"},
    {"Camera Raw 2.4 and later", "Camera Raw 2.4 und später"},
    {"Camera Raw 4.1 and later", "Camera Raw 4.1 und später"},
    {"Camera Raw 4.6 and later", "Camera Raw 4.6 und später"},
    {"Camera Raw 5.4 and later", "Camera Raw 5.4 und später"},
    {"Camera Raw 6.6 and later", "Camera Raw 6.6 und später"},
    {"Camera Raw 7.1 and later", "Camera Raw 7.1 und später"}};
const PopupItem kDngVersions[] = {{"DNG 1.1", nullptr}, {"DNG 1.3", nullptr}, {"DNG 1.4", nullptr}};
const PopupItem kWhiteBalances[] = {
    {"Camera Setting", "Kameraeinstellung"}, {"Automatic", "Automatisch"}, {"None", "Nein"}};
const PopupItem kColourSpaces[] = {{"sRGB", nullptr},
                                   {"Adobe RGB (1998)", nullptr},
                                   {"WideGamut D65", nullptr},
                                   {"ProPhoto RGB", nullptr}};
const PopupItem kBayerQualities[] = {{"Very High (slower)", "Sehr Hoch (langsamer)"},
                                     {"High", "Hoch"},
                                     {"High (Moire Removal)", "Hoch (Moire-Entfernung)"},
                                     {"Good (Zentavo 1.x)", "Gut (Zentavo 1.x)"}};
const PopupItem kOutputFormats[] = {{"DNG (Demosaiced)", "DNG (Entmosaikt)"}, {"TIFF", nullptr}};

// A span carries the length of its list, so lists of different sizes fit in one table, and both
// cache policies can share one list. The raw-correction popup is absent because its items come
// from rawCorrection at run time.
const struct {
    int32_t tag;
    std::span<const PopupItem> items;
} kPopups[] = {
    {kTagDngPolicy, kCachePolicies},    {kTagDngLocation, kDngLocations},
    {1011, kJpegPreviews},              {1012, kCompatibilities},
    {kTagDngVersion, kDngVersions},     {kTagTiffPolicy, kCachePolicies},
    {kTagTiffLocation, kTiffLocations}, {1015, kWhiteBalances},
    {1016, kColourSpaces},              {1019, kBayerQualities},
    {kTagOutputFormat, kOutputFormats},
};

const char* const kListRows[] = {"Adobe DNG Converter", "Zentavo Converter"};

// Gives -1 for a missing control, one that is not a popup, or a popup with nothing selected. As
// the positions compared with it start at 0, such a control matches none of them.
int selectedIndex(QWidget* control) {
    const auto* popup = qobject_cast<QComboBox*>(control);
    return popup ? popup->currentIndex() : -1;
}

// Keeps the room of a control that comes and goes, so that the window does
// not change its size with the page or the policy.
void keepRoomWhenHidden(QWidget* widget) {
    // The flag is part of the size policy, so the policy is copied, changed and set again, which
    // leaves its other values alone.
    QSizePolicy policy = widget->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    widget->setSizePolicy(policy);
}

// Moves `widget` within `grid` into the cell of `other`, `rowsBelow` rows
// further down.
void moveToCellOf(QGridLayout& grid, QWidget* widget, QWidget* other, int rowsBelow) {
    int row = 0, column = 0, rowSpan = 0, columnSpan = 0;
    grid.getItemPosition(grid.indexOf(other), &row, &column, &rowSpan, &columnSpan);
    // removeWidget only takes the widget out of the layout and neither deletes nor hides it, so it
    // can be added again at once. With `other` in row 2 and rowsBelow 1 it lands in row 3, with
    // the same column and spans.
    grid.removeWidget(widget);
    grid.addWidget(widget, row + rowsBelow, column, rowSpan, columnSpan);
}

} // namespace

Dialog_Settings::Dialog_Settings() = default;
// Needs the complete Ui::Dialog_Settings to delete it through the unique_ptr, hence its place
// after the include of the ui header.
Dialog_Settings::~Dialog_Settings() = default;

QDialog* Dialog_Settings::window() {
    if (!window_) {
        window_ = std::make_unique<QDialog>();
        ui_ = std::make_unique<Ui::Dialog_Settings>();
        ui_->setupUi(window_.get());
        windowDidLoad();
        // Connected last, so that filling the lists and applying the settings in windowDidLoad
        // does not set off the handlers.
        connectControls();
    }
    return window_.get();
}

int Dialog_Settings::numberOfRowsInTableView() const {
    return 2;
}

QString Dialog_Settings::tableView_objectValueForRow(int row) const {
    // Any row other than 0 gives the second name, so the index cannot leave the array.
    return QString::fromUtf8(kListRows[row == 0 ? 0 : 1]);
}

// This and the four accessors below return null until window() has built the controls.
MyBox* Dialog_Settings::boxDng() const {
    return ui_ ? ui_->boxDng : nullptr;
}
MyBox* Dialog_Settings::boxTiff() const {
    return ui_ ? ui_->boxTiff : nullptr;
}
MyBox* Dialog_Settings::boxOutput() const {
    return ui_ ? ui_->boxOutput : nullptr;
}
QWidget* Dialog_Settings::subView1() const {
    return ui_ ? ui_->subView1 : nullptr;
}
QWidget* Dialog_Settings::subView2() const {
    return ui_ ? ui_->subView2 : nullptr;
}

QWidget* Dialog_Settings::control(int32_t tag) const {
    return parentView ? findControlByTag(*parentView, tag) : nullptr;
}

void Dialog_Settings::connectControls() {
    QDialog* owner = window_.get();
    QObject::connect(ui_->okButton, &QPushButton::clicked, owner,
                     [this] { closeDialog(ui_->okButton); });
    QObject::connect(ui_->cancelButton, &QPushButton::clicked, owner,
                     [this] { closeDialog(ui_->cancelButton); });
    QObject::connect(ui_->resetButton, &QPushButton::clicked, owner, [this] { pressedReset(); });
    QObject::connect(ui_->backButton, &QPushButton::clicked, owner, [this] { pressedPrev(); });
    QObject::connect(ui_->nextButton, &QPushButton::clicked, owner, [this] { pressedNext(); });
    QObject::connect(ui_->helpButton, &QToolButton::clicked, owner, [this] { pressedHelp(); });
    QObject::connect(ui_->pageList, &QListWidget::itemSelectionChanged, owner,
                     [this] { clickedList(); });
    // activated is emitted for a choice by the user and not for setCurrentIndex, so pressedCombo9
    // can put the popup back without asking again.
    for (QComboBox* policy : {ui_->dngPolicy, ui_->tiffPolicy})
        QObject::connect(policy, &QComboBox::activated, owner,
                         [this, policy] { pressedCombo9(policy); });
    // Unlike activated, currentIndexChanged also follows changes made by code, so the DNG options
    // are enabled or disabled again when settingApply sets another compatibility.
    QObject::connect(ui_->compatibility, &QComboBox::currentIndexChanged, owner,
                     [this] { switchControls(); });
    QObject::connect(ui_->outputFormat, &QComboBox::activated, owner,
                     [this] { pressedCombo12(ui_->outputFormat); });
    // activated also comes when the user picks the item that is already current. "Add New…" is the
    // current item after each filling of the popup, so with currentIndexChanged choosing it would
    // do nothing.
    QObject::connect(ui_->rawCorrection, &QComboBox::activated, owner,
                     [this] { pressedCombo11(ui_->rawCorrection); });
}

void Dialog_Settings::windowDidLoad() {
    const bool german = hostLanguage == 1;
    window_->setWindowTitle(german ? "Einstellungen" : "Settings");
    parentView = window_.get();

    // The boxes get their tags before localizeControls looks for them by these numbers.
    ui_->boxDng->setTag(kTagBoxDng);
    ui_->boxTiff->setTag(kTagBoxTiff);
    ui_->boxOutput->setTag(kTagBoxOutput);
    stackPagesAndPlaceOutput();

    for (int row = 0; row < numberOfRowsInTableView(); ++row)
        ui_->pageList->addItem(tableView_objectValueForRow(row));
    // A value other than the two pages falls back to the first, so the row selected below exists.
    if (optionsTab != kPageZentavoConverter)
        optionsTab = kPageDngConverter;
    ui_->pageList->setCurrentRow(optionsTab);

    for (const auto& popup : kPopups) {
        // The cast is not checked, so a tag listed in kPopups has to belong to a QComboBox in the
        // layout.
        auto* box = qobject_cast<QComboBox*>(control(popup.tag));
        for (const PopupItem& item : popup.items)
            box->addItem(QString::fromUtf8(german && item.german ? item.german : item.english));
    }
    setCorrectionItems(ui_->rawCorrection);
    if (!hostOpensTiff())
        enable(control(kTagOutputFormat), false);

    // Comes after the popups are filled, because it compares each value with the number of items,
    // and before settingSwitch, which reads the selected policy and compatibility.
    settingApply();
    settingSwitch();
    if (german)
        localizeControls();

    // The window ends just below the row of buttons.
    window_->adjustSize();
    // The lower edge of the button is translated into window coordinates, which needs the layout
    // done by adjustSize. A button at 500 with a height of 20 gives 520, and the window becomes
    // 534 high.
    const QWidget* help = control(kTagHelp);
    window_->setFixedHeight(help->mapTo(window_.get(), QPoint(0, help->height())).y() +
                            kBelowHelpButton);
}

// The layout file keeps every box and view apart, for editing; the dialog
// shows one cache box and one option view at a time, in the same place, with
// the output box right below the cache box.
void Dialog_Settings::stackPagesAndPlaceOutput() {
    // Both layouts have to be grids, as the results of the casts are used directly.
    auto* pages = qobject_cast<QGridLayout*>(ui_->pageGrid);
    auto* output = qobject_cast<QGridLayout*>(ui_->boxOutput->layout());
    moveToCellOf(*pages, ui_->boxTiff, ui_->boxDng, 0);
    moveToCellOf(*output, ui_->subView2, ui_->subView1, 0);
    // boxDng serves as the reference for both moves in this grid and stays in its own cell.
    moveToCellOf(*pages, ui_->boxOutput, ui_->boxDng, 1);
    ui_->boxOutput->setFixedHeight(kOutputBoxHeight);
    // Widgets sharing a cell still take up room while hidden, so the cell fits the larger of them
    // on either page.
    for (QWidget* comesAndGoes : std::initializer_list<QWidget*>{
             ui_->boxDng, ui_->boxTiff, ui_->subView1, ui_->subView2, ui_->dngLocation, ui_->dngLocationCaption, ui_->dngSaveBesideRaw,
          ui_->tiffLocation, ui_->tiffLocationCaption, ui_->tiffSaveBesideRaw})
        keepRoomWhenHidden(comesAndGoes);
}

void Dialog_Settings::closeDialog(QObject* sender) {
    // Hidden first, so the window is already gone while the settings are stored.
    window_->hide();
    const bool ok = sender && sender->property("tag").toLongLong() == kTagOk;
    if (ok)
        settingStore();
    window_->done(ok ? QDialog::Accepted : QDialog::Rejected);
}

// A popup shows nothing for a value beyond its items (a hand-edited settings
// file, or a colour space only the file can choose) and then keeps that value.
void Dialog_Settings::settingApply() {
    for (int i = 0; i < N_setting1; ++i) {
        if (settingControl[i] < 0)
            continue;
        QWidget* bound = control(settingControl[i]);
        // With four colour spaces a value of 7 selects -1, an empty popup. settingStore skips
        // that, so the 7 survives OK unless the user picks an item.
        if (auto* popup = exactly<QComboBox>(bound))
            popup->setCurrentIndex(setting[i] >= 0 && setting[i] < popup->count() ? setting[i] : -1);
        else if (auto* box = exactly<QCheckBox>(bound))
            box->setChecked(setting[i] != 0);
    }
}

// Reads the controls of both pages, hidden and disabled ones included, so values from the page not
// in view are stored as well.
void Dialog_Settings::settingStore() {
    for (int i = 0; i < N_setting1; ++i) {
        if (settingControl[i] < 0)
            continue;
        QWidget* bound = control(settingControl[i]);
        if (auto* popup = exactly<QComboBox>(bound)) {
            if (popup->currentIndex() >= 0)
                setting[i] = popup->currentIndex();
        } else if (auto* box = exactly<QCheckBox>(bound)) {
            // A check box is stored as exactly 0 or 1, whatever nonzero value had ticked it.
            setting[i] = box->isChecked() ? 1 : 0;
        }
    }
}

// Handles only the current page; the other one is brought up to date when settingSwitch turns to
// it. The choice of folder appears only when converted files are kept, and the box for saving
// beside the raw file takes over otherwise.
void Dialog_Settings::switchControls() {
    if (optionsTab == kPageZentavoConverter) {
        const bool keep = selectedIndex(control(kTagTiffPolicy)) == kKeepConvertedFiles;
        setShown(control(kTagTiffLocation), keep);
        setShown(control(kTagTiffLocationCaption), keep);
        setShown(control(kTagTiffSaveBesideRaw), !keep);
        return;
    }
    const bool keep = selectedIndex(control(kTagDngPolicy)) == kKeepConvertedFiles;
    setShown(control(kTagDngLocation), keep);
    setShown(control(kTagDngLocationCaption), keep);
    setShown(control(kTagDngSaveBesideRaw), !keep);
    // The version and the two format options can be edited only with "Custom"; with another
    // compatibility they stay visible but disabled.
    const bool custom = selectedIndex(ui_->compatibility) == kCompatibilityCustom;
    for (const int32_t tag : {kTagDngVersionCaption, kTagDngVersion, kTagDngUncompressed, kTagDngLinear})
        enable(control(tag), custom);
}

void Dialog_Settings::pressedCombo9(QComboBox* sender) {
    // An answer other than yes selects item 0, "Delete after opening", and not the policy chosen
    // before.
    if (sender->currentIndex() == kKeepConvertedFiles &&
        MessageBoxYesNo(message(kMsgKeepConverted), getProductName()) != 1)
        sender->setCurrentIndex(0);
    // Needed after a refusal too, since the code's own change of the policy popup does not emit
    // activated.
    switchControls();
}

void Dialog_Settings::pressedCombo11(QComboBox* sender) {
    // Popup positions and entry numbers agree: item 0 is a new entry and item k the k-th of the
    // list. The items are filled again only after a change, as the entry may have gone or now bear
    // another camera's name.
    if (askForCorrection(sender->currentIndex()) != 0)
        setCorrectionItems(sender);
}

void Dialog_Settings::pressedCombo12(QComboBox* sender) {
    if (sender->currentIndex() != kOutputTiff)
        return;
    const int question = isElements ? kMsgTiffElements : kMsgTiffPhotoshop;
    // Without a yes the popup returns to item 0, the demosaiced DNG.
    if (MessageBoxYesNo(message(question), getProductName()) != 1)
        sender->setCurrentIndex(0);
}

void Dialog_Settings::pressedHelp() {
    displayPDFManualFromResource(hostLanguage);
}

void Dialog_Settings::pressedPrev() {
    // Does nothing on the first page, as pressedNext does nothing on the second; the pages do not
    // wrap around.
    if (optionsTab == kPageZentavoConverter)
        goToPage(kPageDngConverter);
}

void Dialog_Settings::pressedNext() {
    if (optionsTab == kPageDngConverter)
        goToPage(kPageZentavoConverter);
}

void Dialog_Settings::pressedReset() {
    settingReset();
    settingApply();
    // Called directly because a changed policy does not trigger it: the policy popups are
    // connected to activated only.
    switchControls();
}

// The two boxes share a cell, as do the two views, so one of each pair has to be hidden whenever
// the other is shown.
void Dialog_Settings::settingSwitch() {
    const bool zentavoPage = optionsTab == kPageZentavoConverter;
    ui_->boxDng->setVisible(!zentavoPage);
    ui_->subView1->setVisible(!zentavoPage);
    ui_->boxTiff->setVisible(zentavoPage);
    ui_->subView2->setVisible(zentavoPage);
    switchControls();
}

void Dialog_Settings::settingReset() {
    // Copies all N_setting1 values, including those with -1 in settingControl, which no control
    // shows. The controls change only with the settingApply that follows in pressedReset.
    std::copy(settingDefaults, settingDefaults + N_setting1, setting);
}

// Keeps the items in the order of rawCorrection behind the first one, which pressedCombo11 relies
// on.
void Dialog_Settings::setCorrectionItems(QComboBox* popup) {
    popup->clear();
    popup->addItem(hostLanguage == 1 ? "Neue hinzufügen…" : "Add New…");
    for (const RAWCORRECT& entry : rawCorrection)
        popup->addItem(QString::fromUtf8(entry.make + " " + entry.model));
    popup->setCurrentIndex(0);
}

void Dialog_Settings::localizeControls() {
    for (const TaggedCaption& row : optionStringDE)
        giveCaption(control(row.tag), QString::fromUtf8(row.caption));
}

// A click beside the rows leaves none selected: the page stays, and so
// does its row.
void Dialog_Settings::clickedList() {
    const int row = ui_->pageList->currentRow();
    // The current row can remain set when the selection is empty, so both are checked. goToPage
    // then selects the row of the present page again.
    if (ui_->pageList->selectedItems().isEmpty() || row < 0) {
        goToPage(optionsTab);
        return;
    }
    optionsTab = row;
    settingSwitch();
}

void Dialog_Settings::goToPage(int page) {
    optionsTab = page;
    {
        // Without the blocker, selecting the row would emit itemSelectionChanged and run
        // clickedList, and with it settingSwitch a second time. The inner block ends its effect
        // before settingSwitch is called.
        const QSignalBlocker quiet(ui_->pageList);
        ui_->pageList->setCurrentRow(page);
    }
    settingSwitch();
}

} // namespace zentavo
