// The spinning progress indicator of the dialogs: a ring of strokes whose
// bright end turns while something runs in the background.
#pragma once

#include <QBasicTimer>
#include <QWidget>

class ProgressSpinner : public QWidget {
    Q_OBJECT

  public:
    explicit ProgressSpinner(QWidget* parent = nullptr);

    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return timer_.isActive(); }

    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

  private:
    QBasicTimer timer_;
    int step_ = 0;
};
