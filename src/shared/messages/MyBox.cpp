/*
 * Only passes the parent on; the tag stays 0 until it is set.
 */
#include "shared/messages/MyBox.h"

MyBox::MyBox(QWidget* parent) : QGroupBox(parent) {}
