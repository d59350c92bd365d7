/*
 * Draws a ring of strokes and turns its bright end by one stroke at each timer tick. The timer
 * only advances the step and asks for a repaint; painting derives every stroke's opacity from that
 * step.
 */
#include "shared/messages/ProgressSpinner.h"

#include <QPainter>
#include <QTimerEvent>
#include <algorithm>

namespace {

constexpr int kStrokes = 12;
// Twelve steps of 80 ms make one turn in 960 ms.
constexpr int kStepMilliseconds = 80;
constexpr int kSide = 32;

} // namespace

ProgressSpinner::ProgressSpinner(QWidget* parent) : QWidget(parent) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ProgressSpinner::startAnimation() {
    timer_.start(kStepMilliseconds, this);
    update();
}

void ProgressSpinner::stopAnimation() {
    // The step is kept, so the ring stays visible where it stopped and a later start goes on from
    // there.
    timer_.stop();
    update();
}

QSize ProgressSpinner::sizeHint() const {
    return {kSide, kSide};
}

void ProgressSpinner::timerEvent(QTimerEvent* event) {
    if (event->timerId() != timer_.timerId()) {
        QWidget::timerEvent(event);
        return;
    }
    step_ = (step_ + 1) % kStrokes;
    update();
}

void ProgressSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal side = std::min(width(), height());
    painter.translate(width() / 2.0, height() / 2.0);
    QColor colour = palette().color(QPalette::WindowText);
    QPen pen(colour, side / 12.0, Qt::SolidLine, Qt::RoundCap);
    for (int i = 0; i < kStrokes; ++i) {
        // The stroke at the current step is the brightest; the others fade behind it.
        const int behind = (step_ - i + kStrokes) % kStrokes;
        // At step 2, stroke 2 has opacity 1.0, stroke 0 is two behind at about 0.87, and stroke 3
        // is eleven behind at about 0.27.
        colour.setAlphaF(1.0 - 0.8 * behind / kStrokes);
        pen.setColor(colour);
        painter.setPen(pen);
        painter.drawLine(QPointF(0, -side * 0.22), QPointF(0, -side * 0.42));
        // The rotation adds up, so stroke i is drawn at i times 30 degrees.
        painter.rotate(360.0 / kStrokes);
    }
}
