/*
 * Runs the progress window for real and reads its widgets back. Calling window() loads it, which
 * the fixture does in SetUp; before that the setters have no effect. The width of the line follows
 * from that of the window, and setText changes the window's width, so the order of resize, setText
 * and setProgress decides the expected numbers. The last two tests also show the window, to check
 * its pixels and to drag it with made-up mouse events.
 */
#include "shared/messages/Window_Progress.h"

#include <QApplication>
#include <QDir>
#include <QFontMetrics>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <gtest/gtest.h>

namespace {

// Has to match the font of the text label, because the expected widths are computed from it.
QFontMetrics textMetrics() {
    return QFontMetrics(QFont("Tahoma", 13, QFont::Bold));
}

class ProgressWindowTest : public ::testing::Test {
  protected:
    void SetUp() override { window = progress.window(); }

    int lineWidth() const { return progress.progLine()->width(); }
    // Uses isHidden because isVisible would be false for each child as long as the window itself
    // is not shown.
    bool lineShown() const { return !progress.progLine()->isHidden(); }

    Window_Progress progress;
    QWidget* window = nullptr;
};

} // namespace

TEST(ProgressWindow, DoesNothingBeforeTheWindowIsLoaded) {
    Window_Progress progress;
    progress.setTitle("t");
    progress.setText("text");
    progress.setProgress(50);
    EXPECT_FALSE(progress.isWindowLoaded());
    EXPECT_EQ(progress.progLine(), nullptr);
    EXPECT_EQ(progress.progText(), nullptr);
    // This call loads the window; the setters above must not have done so.
    ASSERT_NE(progress.window(), nullptr);
    EXPECT_TRUE(progress.isWindowLoaded());
    EXPECT_EQ(progress.progText()->text(), "") << "the early text was not kept";
}

TEST_F(ProgressWindowTest, LoadsBorderlessTranslucentWithTheVersionAndAnEmptyLine) {
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(window->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_EQ(progress.progTitle()->text(), "Zentavo 3.10");
    EXPECT_EQ(lineWidth(), 0);
    EXPECT_EQ(progress.progLine()->height(), 2);
    EXPECT_TRUE(progress.progTitle()->font().bold());
    EXPECT_EQ(progress.progTitle()->font().pointSize(), 9);
    EXPECT_EQ(progress.progText()->font().pointSize(), 13);
}

// The width is (window width - 20) * percent / 100, rounded down: 313 * 50 / 100 = 156.5 gives
// 156, and 1 % gives 3. Negative values count as 0.
TEST_F(ProgressWindowTest, TheLineRunsAcrossTheWindowLessTwenty) {
    window->resize(333, window->height());
    struct Case {
        int percent, width;
    } cases[] = {{100, 313}, {50, 156}, {1, 3}, {33, 103}, {0, 0}, {-5, 0}};
    for (const Case& c : cases) {
        progress.setProgress(c.percent);
        EXPECT_EQ(lineWidth(), c.width) << c.percent;
        EXPECT_EQ(progress.progLine()->height(), 2);
    }
}

TEST_F(ProgressWindowTest, SetTextFitsTheWindowAndHidesTheLineUntilProgress) {
    window->resize(220, window->height());
    progress.setProgress(40);
    const int heightBefore = window->height();
    const QPoint originBefore = window->pos();

    const char* text = "Converting a rather long file name.CR2 (with ZVC)";
    progress.setText(text);
    const QFontMetrics metrics = textMetrics();
    const int textWidth = metrics.horizontalAdvance(QString::fromUtf8(text));
    // The window gets 24 pixels more than the text and the label 4 more, while height and position
    // stay.
    EXPECT_EQ(window->width(), textWidth + 24);
    EXPECT_EQ(window->height(), heightBefore);
    EXPECT_EQ(window->pos(), originBefore);
    EXPECT_EQ(progress.progText()->text(), text);
    EXPECT_EQ(progress.progText()->size(), QSize(textWidth + 4, metrics.height()));
    EXPECT_FALSE(lineShown());
    // The window was 220 wide when setText began, so 1 % of 200 is 2; the new width does not count
    // yet.
    EXPECT_EQ(lineWidth(), 2) << "1 % of the width before the change";

    progress.setProgress(0);
    EXPECT_FALSE(lineShown()) << "0 does not show a hidden line";
    EXPECT_EQ(lineWidth(), 0);
    progress.setProgress(100);
    EXPECT_TRUE(lineShown());
    // The full line is the new window width less 20: textWidth + 24 - 20.
    EXPECT_EQ(lineWidth(), textWidth + 4);
}

TEST_F(ProgressWindowTest, ScreenshotShowsARoundedTranslucentGreyWindow) {
    progress.showWindow();
    progress.setText("Converting sample.NEF (with ZVC)");
    progress.setProgress(60);
    // Lets pending layout and paint events run before the window is grabbed.
    QApplication::processEvents();

    // Converted to a format with plain 8-bit alpha, so that the pixel checks below do not depend
    // on what grab returns.
    const QImage shot = window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(shot.size(), window->size());
    // Saving does not create missing folders.
    QDir().mkpath(ZENTAVO_TEST_ARTEFACTS);
    EXPECT_TRUE(shot.save(ZENTAVO_TEST_ARTEFACTS "/Window_Progress.png"));

    const int right = shot.width() - 1, bottom = shot.height() - 1;
    // The point (1, 1) is clear as well, so the corner is really cut round and not just short of
    // one pixel.
    for (const QPoint corner :
         {QPoint(0, 0), QPoint(right, 0), QPoint(0, bottom), QPoint(right, bottom), QPoint(1, 1)})
        EXPECT_EQ(qAlpha(shot.pixel(corner)), 0) << "corner " << corner.x() << "," << corner.y();

    // Background beside the text: grey 0.25, three quarters opaque.
    const QColor background = shot.pixelColor(4, shot.height() / 2);
    // 0.75 * 255 is about 191 and 0.25 * 255 about 64; the tolerance of 3 allows for rounding when
    // colour and alpha are combined.
    EXPECT_NEAR(background.alpha(), 191, 3);
    EXPECT_NEAR(background.red(), 64, 3);
    EXPECT_EQ(background.red(), background.green());
    EXPECT_EQ(background.red(), background.blue());
    const QColor middleOfTheTop = shot.pixelColor(shot.width() / 2, 1);
    EXPECT_NEAR(middleOfTheTop.alpha(), 191, 3) << "only the corners are cut";

    // The line is drawn where it is, and only so far.
    const QFrame* line = progress.progLine();
    const QColor onLine = shot.pixelColor(line->x() + 1, line->y() + 1);
    EXPECT_NE(onLine.rgb(), background.rgb());
    // At 60 % there is still background to the right of the line, so two pixels past its end must
    // show no trace of it.
    const QColor pastLine = shot.pixelColor(line->x() + line->width() + 2, line->y() + 1);
    EXPECT_EQ(pastLine.rgb(), background.rgb());
}

TEST_F(ProgressWindowTest, DraggingTheBackgroundMovesTheWindow) {
    progress.showWindow();
    window->move(100, 80);
    // The widget that holds the line is the one that takes the mouse, so the events are sent
    // straight to it.
    QWidget* background = progress.progLine()->parentWidget();
    const QPointF inside(5, 5);
    const QPointF start = background->mapToGlobal(inside);
    QMouseEvent press(QEvent::MouseButtonPress, inside, start, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(background, &press);
    // Only the global position changes, by (30, 20), which takes the window from (100, 80) to
    // (130, 100). A move event names no button of its own; the held left button is in the argument
    // after it.
    QMouseEvent move(QEvent::MouseMove, inside, start + QPointF(30, 20), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(background, &move);
    EXPECT_EQ(window->pos(), QPoint(130, 100));
}
