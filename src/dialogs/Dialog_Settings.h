// The settings dialog: the conversion and cache settings, a page for each of
// the two converters that make files (the Adobe DNG Converter and the Zentavo
// Converter), chosen from the list on its left or with Back and Next. The
// Zentavo Converter's page leads to the raw-correction dialog.
//
// The window comes from Dialog_Settings.ui, laid out there for editing with
// every box and view apart; windowDidLoad stacks the two cache boxes in one
// place and the two option views in another. Every control carries its tag
// as the property "tag"; the layout holds the English captions,
// optionStringDE the German ones.
#pragma once

#include "dialogs/dialog_controls.h"
#include "format/dialog_registry.h"
#include "format/settings.h"

#include <QString>
#include <cstdint>
#include <memory>

class MyBox;
class QComboBox;
class QObject;
class QWidget;

namespace Ui {
class Dialog_Settings;
}

namespace zentavo {

// The control of each setting entry, in setting order; -1: none.
constexpr int N_setting1 = N_setting;
extern const int32_t settingControl[N_setting1];

constexpr int kOptionStringCount = 26;
extern const TaggedCaption optionStringDE[kOptionStringCount];

class Dialog_Settings : public WindowController {
  public:
    Dialog_Settings();
    ~Dialog_Settings() override;
    Dialog_Settings(const Dialog_Settings&) = delete;
    Dialog_Settings& operator=(const Dialog_Settings&) = delete;

    // The window, loaded now when it has not been yet.
    QDialog* window() override;

    // The list's data source.
    int numberOfRowsInTableView() const;
    QString tableView_objectValueForRow(int row) const;

    MyBox* boxDng() const;
    MyBox* boxTiff() const;
    MyBox* boxOutput() const;
    QWidget* subView1() const;
    QWidget* subView2() const;

  private:
    void windowDidLoad();
    void connectControls();
    void stackPagesAndPlaceOutput();
    void closeDialog(QObject* sender);
    void settingStore();
    void settingApply();
    void switchControls();
    void pressedCombo9(QComboBox* sender);
    void pressedCombo11(QComboBox* sender);
    void pressedCombo12(QComboBox* sender);
    void pressedHelp();
    void pressedPrev();
    void pressedNext();
    void pressedReset();
    void settingSwitch();
    void settingReset();
    void setCorrectionItems(QComboBox* popup);
    void localizeControls();
    void clickedList();
    // Shows page `page`: its list row selected, its boxes and controls.
    void goToPage(int page);

    QWidget* control(int32_t tag) const;

    std::unique_ptr<QDialog> window_;
    std::unique_ptr<Ui::Dialog_Settings> ui_;
    QWidget* parentView = nullptr;
};

} // namespace zentavo
