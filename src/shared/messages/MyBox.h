// A titled box that carries a tag like the other controls, so that dialogs
// can find and mark boxes by it.
#pragma once

#include <QGroupBox>
#include <cstdint>

class MyBox : public QGroupBox {
    Q_OBJECT
    Q_PROPERTY(qint64 tag READ tag WRITE setTag)

  public:
    explicit MyBox(QWidget* parent = nullptr);

    qint64 tag() const { return _tag; }
    void setTag(qint64 tag) { _tag = tag; }

  private:
    qint64 _tag = 0;
};
