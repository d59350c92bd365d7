/*
 * Small helpers for controls looked up by tag; a null control is ignored, so callers can pass on
 * the result of a failed lookup unchecked.
 */
#include "dialogs/dialog_controls.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace zentavo {

void enable(QWidget* control, bool enabled) {
    if (control)
        control->setEnabled(enabled);
}

void setShown(QWidget* control, bool shown) {
    if (control)
        control->setVisible(shown);
}

void giveCaption(QWidget* control, const QString& caption) {
    // qobject_cast also accepts subclasses, unlike exactly(), and gives null for a null control.
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setText(caption);
    else if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(caption);
    else if (auto* text = qobject_cast<QLineEdit*>(control))
        text->setText(caption);
    else if (auto* box = qobject_cast<QGroupBox*>(control))
        box->setTitle(caption);
}

} // namespace zentavo
