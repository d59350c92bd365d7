/*
 * Checks that the tag of a MyBox can be set by setter, property or layout file, and that dialogs
 * can find a box by it.
 */
#include "shared/messages/MyBox.h"
#include "shared/messages/modal_dialog.h"
#include "ui_BoxLayoutSample.h"

#include <QWidget>
#include <gtest/gtest.h>

TEST(MyBox, CarriesATagThatDialogsFindItBy) {
    QWidget dialog;
    auto* first = new MyBox(&dialog);
    auto* second = new MyBox(&dialog);
    EXPECT_EQ(first->tag(), 0);
    first->setTag(1200);
    // Goes through Qt's property system by name, and shows that 64-bit and negative values reach
    // tag().
    second->setProperty("tag", QVariant::fromValue<qint64>(-7));
    EXPECT_EQ(second->tag(), -7);

    MyBox* found = nullptr;
    for (MyBox* box : dialog.findChildren<MyBox*>())
        if (box->property("tag").toLongLong() == 1200)
            found = box;
    EXPECT_EQ(found, first);
}

TEST(MyBox, TakesItsTagFromALayoutFile) {
    QWidget window;
    Ui::BoxLayoutSample layout;
    layout.setupUi(&window);
    EXPECT_EQ(layout.boxDng->tag(), 1200);
    EXPECT_EQ(layout.boxTiff->tag(), 1201) << "as a dynamic property too";
    EXPECT_EQ(zentavo::findControlByTag(window, 1201), layout.boxTiff);
}
