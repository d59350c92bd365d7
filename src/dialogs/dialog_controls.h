// What the plug-in's dialogs share in working their tagged controls: the
// exact control kinds the settings arrays bind, enabling, and captions.
#pragma once

#include <QWidget>
#include <QString>
#include <cstdint>


namespace zentavo {

// A caption and the tag of the control that shows it.
struct TaggedCaption {
    const char* caption;
    int32_t tag;
};

// The controls the settings arrays bind by their exact kind, as a popup or a
// check box; a subclass is some other control.
template <typename Kind> Kind* exactly(QWidget* control) {
    return control && control->metaObject() == &Kind::staticMetaObject ? static_cast<Kind*>(control)
                                                                       : nullptr;
}

void enable(QWidget* control, bool enabled);
void setShown(QWidget* control, bool shown);

// A label or text field gets the caption as its text, a button as its
// title, a box as its heading; other controls are left alone.
void giveCaption(QWidget* control, const QString& caption);

} // namespace zentavo
