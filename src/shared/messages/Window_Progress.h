// The small progress window shown while files are converted: borderless,
// translucent and rounded, with a title line, a one-line text and a thin
// progress line. The window is loaded from Window_Progress.ui on first use;
// until then setTitle, setText and setProgress have no effect.
#pragma once

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPoint>
#include <cstdint>
#include <memory>

class QFrame;
class QLabel;
class QWidget;

namespace Ui {
class Window_Progress;
}

class Window_Progress : public QObject {
    Q_OBJECT

  public:
    Window_Progress();
    ~Window_Progress() override;

    // The window, loaded now when it has not been yet.
    QWidget* window();
    bool isWindowLoaded() const { return window_ != nullptr; }
    // Loads the window if needed and brings it to the front.
    void showWindow();
    void close();

    void setTitle(const char* text);
    // Shows the text, fits the window to it and hides the progress line
    // until the next setProgress above 0.
    void setText(const char* text);
    void setProgress(int32_t percent);

    QFrame* progLine() const;
    QLabel* progTitle() const;
    QLabel* progText() const;

  protected:
    void windowDidLoad();
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // How the progress text is drawn, and so measured.
    struct TextAttributes {
        QColor foreground;
        QFont font;
    };

    TextAttributes attrs;
    std::unique_ptr<QWidget> window_;
    std::unique_ptr<Ui::Window_Progress> ui_;
    QPoint dragOffset_;
};
