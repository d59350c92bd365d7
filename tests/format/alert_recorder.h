// Records the alerts a test makes the plug-in show.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <string>
#include <vector>

namespace zentavo::test {

// The alerts shown, in order, as "text | informative text".
class AlertRecorder : public QObject {
  public:
    AlertRecorder() { qApp->installEventFilter(this); }
    ~AlertRecorder() override { qApp->removeEventFilter(this); }
    std::vector<std::string> texts;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* box = qobject_cast<QMessageBox*>(watched);
        if (box && event->type() == QEvent::Show)
            texts.push_back((box->text() + " | " + box->informativeText()).toStdString());
        return false;
    }
};

} // namespace zentavo::test
