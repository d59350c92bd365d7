/*
 * Runs the dialog in which the converter and the options of an open are chosen. window() builds
 * the layout once, connects its signals and calls windowDidLoad, which starts the thumbnail
 * thread, fills the converter list and copies param into the controls. Later changes to the list
 * or to the two boxes that matter pass through switchControls, which greys out what does not
 * apply. Closing with OK copies the controls back into param; closing otherwise leaves param
 * alone. The thumbnail thread touches no widget: it posts its result to the main thread and then
 * clears thumbPassRunning_.
 */
#include "dialogs/Dialog_Zentavo.h"

#include "converter/pipeline/info_text.h"
#include "dialogs/manual.h"
#include "format/ini_file.h"
#include "format/messages.h"
#include "format/plugin_state.h"
#include "shared/file_helpers.h"
#include "shared/host_identity.h"
#include "shared/messages/ProgressSpinner.h"
#include "shared/messages/alerts.h"
#include "shared/messages/modal_dialog.h"
#include "shared/product.h"
#include "ui_Dialog_Zentavo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTextLayout>
#include <chrono>

namespace zentavo {

// paramApply and paramStore walk this table and param with one index, so the orders must agree:
// param[2] belongs to the control tagged 1031.
const int32_t paramControl[N_param1] = {1010, 1030, 1031, 1036, 1037, 1034, 1035, 1033};

const TaggedCaption settingStringDE[kSettingStringCount] = {
    {"Raw-Konverter", 1020},
    {"Einstellungen…", 1005},
    {"Camera Raw Dialog anzeigen", 1030},
    {"Als Smartobjekt öffnen", 1031},
    {"Gecachte Datei öffnen falls verfügbar (schneller)", 1036},
    {"Camera Raw Effekte", 1037},
    {"Automatische Objektivkorrektur", 1034},
    {"Chromatische Aberrationen entfernen", 1035},
    {"Nicht anzeigen", 1033},
    {"OK", 1},
    {"Abbruch", 2},
    {"?", 1006},
    {"Aus", 1007},
};

bool hideMessage = false;

namespace {

enum Tag : int32_t {
    kTagOk = 1,
    kTagCancel = 2,
    kTagSettings = 1005,
    kTagShowCameraRawDialog = 1030,
    kTagSmartObject = 1031,
    kTagLensCorrection = 1034,
    kTagChromaticAberration = 1035,
    kTagCachedFile = 1036,
    kTagEffects = 1037,
};

// The values are row numbers of the converter list, so they must follow the order of
// kConverterItems.
enum Converter : int {
    kCameraRaw = 0,
    kDngConverter = 1,
    kZentavoConverter = 2,
    kJpegExtractor = 3
};

// The description wraps onto this many lines below the thumbnail; the
// dialog keeps its size when the text arrives.
constexpr int kDescriptionLines = 3;

const char* const kConverterItems[] = {"Adobe Camera Raw", "Adobe DNG Converter",
                                       "Zentavo Converter", "JPEG Extractor"};

// A missing control, or one that is not a check box, counts as not ticked.
bool ticked(QWidget* control) {
    const auto* box = qobject_cast<QCheckBox*>(control);
    return box && box->isChecked();
}

// Camera Raw applies the effects of the sidecar from CS5 and Elements 10 on.
bool hostTakesCameraRawEffects() {
    return (isPhotoshop && hostVersion >= 12) || (isElements && hostVersion >= 10);
}

// Photoshop 9 and Elements 4 are refused, Photoshop 10 and Elements 5 accepted; a host that is
// neither is accepted too.
bool hostOpensSmartObjects() {
    return !((isPhotoshop && hostVersion < 10) || (isElements && hostVersion <= 4));
}

// The text wrapped at blanks into `lines` lines of `width`, the last line cut
// with an ellipsis when the whole text needs more.
QString fittedToLines(const QString& text, const QFont& font, int width, int lines) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    QString shown;
    int count = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // The last allowed line takes all the remaining text, and elidedText shortens it only when
        // it is wider than the line. With three lines, a third line that fits therefore stays
        // whole.
        if (++count == lines) {
            shown +=
                QFontMetrics(font).elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
            break;
        }
        shown += text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return count < lines ? text : shown;
}

} // namespace

Dialog_Zentavo::Dialog_Zentavo() = default;

// The pass uses this object and its window, and destroying a std::thread that is still joinable
// would end the program.
Dialog_Zentavo::~Dialog_Zentavo() {
    waitForThumbnailPass();
}

QDialog* Dialog_Zentavo::window() {
    if (!window_) {
        window_ = std::make_unique<QDialog>();
        ui_ = std::make_unique<Ui::Dialog_Zentavo>();
        ui_->setupUi(window_.get());
        // Connected before windowDidLoad, so the changes made while loading already reach
        // switchControls.
        connectControls();
        windowDidLoad();
    }
    return window_.get();
}

ProgressSpinner* Dialog_Zentavo::progr() const {
    return progr_;
}

// Polls the flag first because a plain join would block painting; the short sleep keeps the loop
// from spinning. With no pass started, or on a second call, it returns at once. The posted
// showThumb may still be undelivered afterwards.
void Dialog_Zentavo::waitForThumbnailPass() {
    while (thumbPassRunning_.load(std::memory_order_acquire)) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (thumbPass_.joinable())
        thumbPass_.join();
}

QWidget* Dialog_Zentavo::control(int32_t tag) const {
    return parentView ? findControlByTag(*parentView, tag) : nullptr;
}

void Dialog_Zentavo::connectControls() {
    QObject::connect(ui_->okButton, &QPushButton::clicked, window_.get(),
                     [this] { closeDialog(ui_->okButton); });
    QObject::connect(ui_->cancelButton, &QPushButton::clicked, window_.get(),
                     [this] { closeDialog(ui_->cancelButton); });
    QObject::connect(ui_->btnPop, &QComboBox::currentIndexChanged, window_.get(),
                     [this] { switchControls(); });
    for (QCheckBox* box : {ui_->showCameraRawDialog, ui_->cameraRawEffects})
        QObject::connect(box, &QCheckBox::toggled, window_.get(), [this] { switchControls(); });
    // Uses clicked, not toggled: setChecked in paramApply does not emit it, so loading a stored
    // tick brings up no message.
    QObject::connect(ui_->doNotShow, &QCheckBox::clicked, window_.get(),
                     [this](bool checked) { pressedDoNotDisplay(checked); });
    QObject::connect(ui_->settingsButton, &QPushButton::clicked, window_.get(),
                     [this] { pressedSettings(); });
    QObject::connect(ui_->helpButton, &QAbstractButton::clicked, window_.get(),
                     [this] { pressedHelp(); });
    QObject::connect(ui_->offButton, &QPushButton::clicked, window_.get(),
                     [this] { pressedOff(); });
}

void Dialog_Zentavo::windowDidLoad() {
    window_->setWindowTitle(QString::fromUtf8(getProductVersion()));
    // Set before the list is filled, since adding the first item changes the current index and
    // runs switchControls, which looks up controls through parentView.
    parentView = window_.get();
    btnPop = ui_->btnPop;
    progr_ = ui_->progr;
    if (currentRawFile[0]) {
        progr_->startAnimation();
        window_->setProperty("busy", true);
        // Raised before the thread starts. Raised afterwards, it could overwrite the false of a
        // pass that had already finished, and waitForThumbnailPass would never return.
        thumbPassRunning_.store(true, std::memory_order_release);
        thumbPass_ =
            std::thread([this, file = std::string(currentRawFile)] { displayThumb(file); });
    } else {
        progr_->hide();
    }
    for (const char* item : kConverterItems)
        btnPop->addItem(QString::fromUtf8(item));
    ui_->infoText->setFixedHeight(kDescriptionLines * ui_->infoText->fontMetrics().lineSpacing());
    // switchControls does not touch this box, so it stays disabled for the life of the window.
    if (!hostOpensSmartObjects())
        enable(control(kTagSmartObject), false);
    // The list has to be filled by now, because paramChoice is given its item count.
    // switchControls is then called explicitly: a stored choice equal to the current index emits
    // no signal.
    paramApply();
    switchControls();
    if (hostLanguage == 1)
        localizeControls();
    zentavoActive = 1;
}

// The sender's tag decides the result; a null sender counts as cancel. param is stored before
// done() hands the result to whoever runs the dialog.
void Dialog_Zentavo::closeDialog(QObject* sender) {
    window_->hide();
    const bool ok = sender && sender->property("tag").toLongLong() == kTagOk;
    if (ok)
        paramStore();
    window_->done(ok ? QDialog::Accepted : QDialog::Rejected);
}

void Dialog_Zentavo::paramApply() {
    for (int i = 0; i < N_param1; ++i) {
        QWidget* bound = control(paramControl[i]);
        if (auto* popup = exactly<QComboBox>(bound))
            popup->setCurrentIndex(paramChoice(i, popup->count()));
        else if (auto* box = exactly<QCheckBox>(bound))
            box->setChecked(param[i] != 0);
    }
}

// Disabled controls are stored like enabled ones, and an entry without a matching popup or check
// box keeps its value. Boxes give 0 or 1, whatever nonzero value was loaded.
void Dialog_Zentavo::paramStore() {
    for (int i = 0; i < N_param1; ++i) {
        QWidget* bound = control(paramControl[i]);
        if (auto* popup = exactly<QComboBox>(bound))
            param[i] = popup->currentIndex();
        else if (auto* box = exactly<QCheckBox>(bound))
            param[i] = box->isChecked() ? 1 : 0;
    }
}

void Dialog_Zentavo::switchControls() {
    if (!btnPop)
        return;
    const int c = btnPop->currentIndex();
    const bool convertsFile = c == kDngConverter || c == kZentavoConverter;
    enable(control(kTagCachedFile), convertsFile);
    enable(control(kTagSettings), convertsFile);

    const bool effectsAvailable =
        hostTakesCameraRawEffects() && setting[kSettingOutputFormat] != 1 && c != kJpegExtractor;
    // The lens options need the effects box ticked, and with the Zentavo Converter also the box
    // tagged 1030. With c = 2, effects ticked and 1030 clear, they are disabled; switching to c =
    // 1 enables them.
    const bool lensOptions =
        effectsAvailable && ticked(control(kTagEffects)) &&
        (c == kCameraRaw || c == kDngConverter || ticked(control(kTagShowCameraRawDialog)));
    enable(control(kTagEffects), effectsAvailable);
    enable(control(kTagLensCorrection), lensOptions);
    enable(control(kTagChromaticAberration), lensOptions);
}

void Dialog_Zentavo::localizeControls() {
    for (const TaggedCaption& row : settingStringDE) {
        giveCaption(control(row.tag), QString::fromUtf8(row.caption));
    }
}

void Dialog_Zentavo::pressedSettings() {
    const int c = btnPop->currentIndex();
    const int page = c == kZentavoConverter || c == kJpegExtractor ? 1 : 0;
    // The settings dialog's raw corrections ask the converter for the camera.
    waitForThumbnailPass();
    askForOptions(page);
    // The output format may have changed in the settings dialog, and the effects boxes depend on
    // it.
    switchControls();
}

void Dialog_Zentavo::pressedHelp() {
    displayPDFManualFromResource(hostLanguage);
}

void Dialog_Zentavo::pressedOff() {
    if (MessageBoxYesNo(message(kMsgSwitchOffQuestion), message(kMsgSwitchOffTitle)) != 1)
        return;
    // Saved before closing. The cancel button's tag makes closeDialog reject, so no param edits
    // are stored and no open is confirmed.
    zentavoActive = 0;
    writeIniFile();
    closeDialog(control(kTagCancel));
}

void Dialog_Zentavo::pressedDoNotDisplay(bool tickedNow) {
    if (!tickedNow || hideMessage)
        return;
    MessageBox(message(kMsgDialogAgain), "Info", true);
    hideMessage = true;
}

// Both buffers start empty, so when the converter fills in nothing the result is a null picture
// and an empty text, which showThumb accepts. QImage is used because QPixmap belongs to the main
// thread.
void Dialog_Zentavo::displayThumb(const std::string& rawFile) {
    char info[256] = "";
    char thumbPath[260] = "";
    converter::zentavoConverterGetInfo(rawFile.c_str(), info, thumbPath);
    QImage picture;
    if (thumbPath[0]) {
        picture.load(QString::fromUtf8(thumbPath));
        DeleteFile(thumbPath);
    }
    // Picture and text are captured by value, as this function has returned by the time the call
    // runs. With the window as context, a call still queued when the window is destroyed is
    // dropped.
    QMetaObject::invokeMethod(
        window_.get(),
        [this, picture, text = QString::fromUtf8(info)] { showThumb(picture, text); },
        Qt::QueuedConnection);
    thumbPassRunning_.store(false, std::memory_order_release);
}

void Dialog_Zentavo::showThumb(const QImage& picture, const QString& info) {
    if (!picture.isNull()) {
        // Scaled for the screen's pixels, so that it stays sharp on dense screens.
        const qreal ratio = ui_->imageView->devicePixelRatioF();
        // The free area in logical pixels. For 300 x 200 at ratio 2, a 6000 x 4000 picture is
        // scaled to 600 x 400 and, with the ratio set on the pixmap, covers 300 x 200 again.
        const QSize room = ui_->thumbnailFrame->contentsRect()
                               .marginsRemoved(ui_->thumbnailLayout->contentsMargins())
                               .size();
        QPixmap fitted = QPixmap::fromImage(
            picture.scaled(room * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        fitted.setDevicePixelRatio(ratio);
        ui_->imageView->setPixmap(fitted);
    }
    const QString shown =
        fittedToLines(info, ui_->infoText->font(), ui_->infoText->width(), kDescriptionLines);
    ui_->infoText->setText(shown);
    // The full text goes into the tooltip only when the label had to cut it.
    ui_->infoText->setToolTip(shown == info ? QString() : info);
    progr_->stopAnimation();
    progr_->hide();
    window_->setProperty("busy", false);
}

} // namespace zentavo
