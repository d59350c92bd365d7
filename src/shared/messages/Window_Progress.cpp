/*
 * Builds a frameless progress window on first use and keeps its text, width and progress line in
 * step. window() creates the widget and its controls, then windowDidLoad styles them; the setters
 * return early until that has happened. The text decides the window's width, and the window's
 * width decides how long the progress line is at a given percentage. An event filter on the
 * content view lets the user drag the window, as it has no title bar.
 */
#include "shared/messages/Window_Progress.h"

#include "shared/product.h"
#include "ui_Window_Progress.h"

#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <algorithm>

namespace {

constexpr int kTextPadding = 4;
constexpr int kWindowPadding = 24;
constexpr int kLineInset = 20;
constexpr int kLineHeight = 2;
constexpr double kContentAlpha = 0.75;
constexpr int kCornerRadius = 10;
constexpr double kBackgroundGrey = 0.25;

// Tahoma where it is installed; otherwise the system's sans-serif face.
QFont tahomaBold(int pointSize) {
    QFont font(QStringLiteral("Tahoma"), pointSize, QFont::Bold);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

} // namespace

Window_Progress::Window_Progress() : attrs{QColor(Qt::white), tahomaBold(13)} {}

Window_Progress::~Window_Progress() {
    // The window's children still send events while they are destroyed.
    if (ui_)
        ui_->contentView->removeEventFilter(this);
    // Destroys the widget and its children here, while the other members still exist.
    window_.reset();
}

QWidget* Window_Progress::window() {
    if (!window_) {
        window_ = std::make_unique<QWidget>();
        ui_ = std::make_unique<Ui::Window_Progress>();
        ui_->setupUi(window_.get());
        // Must come after both pointers are set, because windowDidLoad uses them and its setTitle
        // call does nothing without ui_.
        windowDidLoad();
    }
    return window_.get();
}

void Window_Progress::showWindow() {
    QWidget* shown = window();
    shown->show();
    shown->raise();
    shown->activateWindow();
}

void Window_Progress::close() {
    if (window_)
        window_->close();
}

void Window_Progress::windowDidLoad() {
    // Changing the flags hides a widget in Qt, so this is done before showWindow shows it.
    window_->setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // Without a translucent window the area outside the rounded corners would be painted too.
    window_->setAttribute(Qt::WA_TranslucentBackground);

    QWidget* content = ui_->contentView;
    auto* alpha = new QGraphicsOpacityEffect(content);
    // The effect covers the content view together with its child widgets, not just the background
    // colour.
    alpha->setOpacity(kContentAlpha);
    content->setGraphicsEffect(alpha);
    content->setStyleSheet(
        QStringLiteral("#contentView { background-color: %1; border-radius: %2px; }")
            .arg(QColor::fromRgbF(kBackgroundGrey, kBackgroundGrey, kBackgroundGrey, 1.0).name())
            .arg(kCornerRadius));
    // Dragging the background moves the window.
    content->installEventFilter(this);

    ui_->progLine->setGeometry(ui_->progLine->x(), ui_->progLine->y(), 0, kLineHeight);
    ui_->progTitle->setFont(tahomaBold(9));
    ui_->progText->setFont(attrs.font);
    QPalette textColours = ui_->progText->palette();
    textColours.setColor(QPalette::WindowText, attrs.foreground);
    ui_->progText->setPalette(textColours);
    setTitle(zentavo::getProductVersion());
}

void Window_Progress::setTitle(const char* text) {
    if (ui_)
        ui_->progTitle->setText(QString::fromUtf8(text));
}

void Window_Progress::setText(const char* text) {
    if (!ui_)
        return;
    const QString shown = QString::fromUtf8(text);
    ui_->progText->setText(shown);
    // Measures with the same font that windowDidLoad gave the label, or the width would not fit
    // the text. A text 200 pixels wide gives a label of 204 and a window of 224.
    const QFontMetrics metrics(attrs.font);
    const int width = metrics.horizontalAdvance(shown);
    ui_->progText->resize(width + kTextPadding, metrics.height());

    QRect frame = window_->geometry();
    frame.setWidth(width + kWindowPadding);
    setProgress(1); // against the width before the change
    // Has to follow setProgress(1), which shows the line.
    ui_->progLine->hide();
    window_->setGeometry(frame);
    window_->update();
}

void Window_Progress::setProgress(int32_t percent) {
    if (!ui_)
        return;
    // In a window 220 wide, 50 percent gives (50 * 200) / 100 = 100 pixels. Negative values end as
    // width 0; values above 100 are not capped.
    const float width =
        static_cast<float>(percent * static_cast<double>(window_->width() - kLineInset)) / 100.0f;
    ui_->progLine->resize(std::max(0, static_cast<int>(width)), ui_->progLine->height());
    // At 0 or below the line keeps its present visibility.
    if (percent > 0)
        ui_->progLine->show();
    ui_->contentView->update();
}

QFrame* Window_Progress::progLine() const {
    return ui_ ? ui_->progLine : nullptr;
}
QLabel* Window_Progress::progTitle() const {
    return ui_ ? ui_->progTitle : nullptr;
}
QLabel* Window_Progress::progText() const {
    return ui_ ? ui_->progText : nullptr;
}

bool Window_Progress::eventFilter(QObject* watched, QEvent* event) {
    const bool press = event->type() == QEvent::MouseButtonPress;
    // ui_ is set whenever this runs, since the filter is installed only after loading and removed
    // before destruction.
    if (watched != ui_->contentView || (!press && event->type() != QEvent::MouseMove))
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint at = mouse->globalPosition().toPoint();
    if (press && mouse->button() == Qt::LeftButton) {
        // The offset from the window's corner to the pointer stays fixed during a drag. A press at
        // (110, 60) on a window at (100, 50) stores (10, 10), so moving to (150, 90) puts the
        // window at (140, 80).
        dragOffset_ = at - window_->pos();
        return true;
    }
    if (!press && (mouse->buttons() & Qt::LeftButton)) {
        window_->move(at - dragOffset_);
        return true;
    }
    return false;
}
