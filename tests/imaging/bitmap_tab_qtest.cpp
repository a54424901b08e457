// The Bitmap tab of the main window driven with the mouse: buttons, the tracker popup, the
// gestures it arms on the canvas, Trace and Resize.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <opencv2/imgproc.hpp>

#include "../common/canvas_fixture.h"
#include "annotation/gesture.h"
#include "document/image_io.h"
#include "imaging/bitmap_tracker.h"
#include "shell/ui/console_widget.h"

using namespace tarkel;
using namespace tarkel::test;

namespace {

// A grey picture whose erosions differ for every iteration count: a bright block with a ramp.
cv::Mat blockPicture()
{
    // The frame is 60 wide and 40 high at level 20; the block at 230 covers x 8..47 and y 6..31.
    cv::Mat m(40, 60, CV_8UC1, cv::Scalar(20));
    cv::rectangle(m, cv::Rect(8, 6, 40, 26), cv::Scalar(230), cv::FILLED);
    // The last row becomes a ramp 0, 4, 8 … 236 (x * 4 for x up to 59), replacing the background
    // there; the highest value still fits a uchar.
    for (int x = 0; x < 60; ++x)
        m.at<uchar>(39, x) = static_cast<uchar>(x * 4);
    return m;
}

// While the tracker is open it is the active popup widget, and this returns null once it closes;
// the tests use that null to check that the tracker was committed or cancelled.
QWidget* trackerPopup() { return QApplication::activePopupWidget(); }

// The console holding "keep this" with " this" selected, as a user would leave it.
void selectInConsole(TestWindow& w)
{
    // The console is looked up by dialog name and id; the anchor at 4 and the cursor at 9 of "keep
    // this" select " this", which later tests expect to be replaced, leaving "keep".
    auto* console = w.at<ConsoleWidget>("MAINDLG", 1070);
    console->setPlainText(QStringLiteral("keep this"));
    QTextCursor selection = console->textCursor();
    selection.setPosition(4);
    selection.setPosition(9, QTextCursor::KeepAnchor);
    console->setTextCursor(selection);
}

// The value under a popup x: the popup's pixels span the 200 of the value scale.
int valueAt(int x) { return trackerValueAt(x * 200 / trackerPopup()->width()); }

// QVERIFY in a void helper only records the failure and returns from the helper, so a missing
// popup fails the test while the caller goes on.
void moveOnTracker(int x)
{
    QWidget* popup = trackerPopup();
    QVERIFY(popup);
    QTest::mouseMove(popup, QPoint(x, popup->height() / 2));
}

// The popup carries its own slider named "1016"; the Erode test checks that both sliders show the
// same value as the mouse moves.
QSlider* tabTracker(TestWindow& w) { return w.at<QSlider>("BMPDLG", 1016); }
QString consoleText(TestWindow& w) { return w.at<ConsoleWidget>("MAINDLG", 1070)->toPlainText(); }
// The gesture tests compare this shape before and after a pick on the canvas, when it returns to
// the arrow.
Qt::CursorShape canvasCursor(TestWindow& w) { return w->canvas()->viewport()->cursor().shape(); }

// Answers the next modal dialog with the two numbers, or cancels it.
void answerSampleSize(const QString& width, const QString& height, bool ok, bool* shown)
{
    // A zero-delay timer runs the answer inside the modal dialog's own event loop, after the click
    // has opened the dialog; the click would otherwise block before any answer. With no modal
    // dialog, shown becomes false and nothing else happens, which the second resize relies on.
    QTimer::singleShot(0, [=] {
        QWidget* dialog = QApplication::activeModalWidget();
        *shown = dialog && dialog->objectName() == "SMPSZDLG" && dialog->windowTitle() == "Sample Size";
        if (!dialog)
            return;
        // Each edit is cleared before typing, so its old text is not kept in front of the new;
        // button "1" is clicked when ok is set and "2" when it is not.
        for (auto [id, text] : {std::pair{"1006", width}, std::pair{"1007", height}}) {
            auto* edit = dialog->findChild<QLineEdit*>(id);
            edit->clear();
            QTest::keyClicks(edit, text);
        }
        QTest::mouseClick(dialog->findChild<QPushButton*>(ok ? "1" : "2"), Qt::LeftButton);
    });
}

}  // namespace

// QtTest runs init before every slot; clearing the stored settings keeps a value saved by one test
// from reaching the next.
class BitmapTabTest : public QObject {
    Q_OBJECT
private slots:
    void init() { QSettings(QStringLiteral("Tarkel"), QStringLiteral("Tarkel")).clear(); }

    void erodeTrackerPreviewsFreshCopiesAndCommitsOnce();
    void trackerCancels_data();
    void trackerCancels();
    void clickAtOnceCommitsTheOpeningValue();
    void buttonsRunTheirLineAtOnce_data();
    void buttonsRunTheirLineAtOnce();
    void floodTakesItsSeedFromTheCanvas();
    void linearTakesItsAngleFromALineOnTheCanvas();
    void traceShowsTheOutlinesOverTheImageAsLoaded();
    void resizeAsksTheSizeOnceThenUsesTheEdits();
    void resizeCancelledChangesNothing();
};

// The road of one operation: the image opened with "Open", Erode previewed on the tracker and
// committed with a click.
void BitmapTabTest::erodeTrackerPreviewsFreshCopiesAndCommitsOnce()
{
    QTemporaryDir folder;
    const cv::Mat original = blockPicture();
    const std::string path = folder.filePath("block.bmp").toStdString();
    QVERIFY(saveImageFile(path, original));
    TestWindow w;
    // The queued path answers the file request that Open (MAINDLG 1010) makes, and the loaded
    // raster must equal the saved bitmap exactly.
    w.files.opened.push_back({path});
    w.click("MAINDLG", 1010);
    QVERIFY(w.app().current);
    QVERIFY(sameRaster(w.app().current->raster, original));
    // An outline, which the full refresh draws and a preview does not.
    w.app().current->contours = {{{{2, 2}, {2, 37}, {57, 37}, {57, 2}}, 255}};
    // This full refresh draws the rectangle outline, whose left side runs along column 2, so
    // onOutline shows whether a later refresh drew it again.
    w->refreshView();
    const cv::Point onOutline(2, 20);

    tabTracker(w)->setValue(60);
    const QString consoleBefore = consoleText(w);
    w.click("BMPDLG", 1010);
    QVERIFY(trackerPopup());
    QCOMPARE(w->bitmapTool().op, &kErode);
    // The popup lies exactly over the tab's slider, with the same global top-left corner and size,
    // so a popup x stands for the same point of the value scale.
    QCOMPARE(trackerPopup()->geometry(), QRect(tabTracker(w)->mapToGlobal(QPoint(0, 0)), tabTracker(w)->size()));

    const int width = trackerPopup()->width();
    // The positions include 0 and one beyond the width to reach both ends of the scale (1 and 255,
    // as checked after the loop), and end at width / 6, the value committed below.
    for (int x : {width / 10, width / 3, 0, width + 100, width / 6}) {
        moveOnTracker(x);
        const int value = valueAt(x);
        // The iteration count is value / 10 + 1; for example, a value of 37 gives "4 cvErode".
        const QString line = QString("%1 cvErode").arg(value / 10 + 1);
        QCOMPARE(statusText(w, 1052), QString::number(value));
        QCOMPARE(tabTracker(w)->value(), value);
        QCOMPARE(trackerPopup()->findChild<QSlider*>("1016")->value(), value);
        // Each preview starts from the raster as it was when the tracker opened, and is shown
        // without the annotation.
        QVERIFY2(sameRaster(w->viewState().display, applyLine(original, line.toStdString())), qPrintable(line));
        // While the previews run nothing is committed: the batch stays empty and the console keeps
        // its text.
        QVERIFY(w.app().batchText.empty());
        QCOMPARE(consoleText(w), consoleBefore);
    }
    QCOMPARE(valueAt(0), 1);
    QCOMPARE(valueAt(width + 100), 255);

    const int value = valueAt(width / 6);
    const std::string line = std::to_string(value / 10 + 1) + " cvErode";
    // One more iteration must give another raster; otherwise committing the wrong count would go
    // unnoticed.
    QVERIFY(!sameRaster(applyLine(original, line), applyLine(original, std::to_string(value / 10 + 2) + " cvErode")));
    // The click is at the x of the last move, so it commits the value shown last.
    QTest::mouseClick(trackerPopup(), Qt::LeftButton, {}, QPoint(width / 6, 5));
    QVERIFY(!trackerPopup());
    // A commit adds its line followed by a space, one batch index entry and one echo in the
    // console.
    QCOMPARE(w.app().batchText, line + " ");
    QCOMPARE(w.app().batchIndex.size(), size_t(1));
    QCOMPARE(consoleText(w).count(QString::fromStdString(line)), 1);
    QVERIFY(sameRaster(w.app().current->raster, applyLine(original, line)));
    // The full refresh followed: the outline is drawn again.
    QCOMPARE(w->viewState().display.at<uchar>(onOutline), uchar(255));
}

void BitmapTabTest::trackerCancels_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::newRow("right button") << false;
    QTest::newRow("a key") << true;
}

void BitmapTabTest::trackerCancels()
{
    QFETCH(bool, byKey);
    TestWindow w;
    const cv::Mat original = blockPicture();
    showImage(w, original);
    selectInConsole(w);
    w.click("BMPDLG", 1010);
    // Moving to the middle shows a changed preview, so the cancel has something to undo.
    moveOnTracker(trackerPopup()->width() / 2);
    QVERIFY(!sameRaster(w->viewState().display, original));
    if (byKey)
        QTest::keyClick(trackerPopup(), Qt::Key_Escape);
    else
        QTest::mouseClick(trackerPopup(), Qt::RightButton, {}, QPoint(90, 5));
    QVERIFY(!trackerPopup());
    QVERIFY(w.app().batchText.empty());
    QVERIFY(sameRaster(w.app().current->raster, original));
    QVERIFY(sameRaster(w->viewState().display, original));
    QCOMPARE(consoleText(w), QStringLiteral("keep"));  // the selected text went with the tracker
}

// The cursor is put on the popup at the opening value; that alone must not change the value.
void BitmapTabTest::clickAtOnceCommitsTheOpeningValue()
{
    TestWindow w;
    const cv::Mat original = blockPicture();
    showImage(w, original);
    // The slider starts at 127, and the click at once must commit exactly that.
    tabTracker(w)->setValue(127);
    selectInConsole(w);
    w.click("BMPDLG", 1007);
    // Lets the popup appear and the cursor move onto it before its position is read.
    QApplication::processEvents();
    QWidget* popup = trackerPopup();
    QVERIFY(popup);
    const QPoint cursor = popup->mapFromGlobal(QCursor::pos());
    QVERIFY(popup->rect().contains(cursor));
    QTest::mouseClick(popup, Qt::LeftButton, {}, cursor);
    QCOMPARE(QString::fromStdString(w.app().batchText), QString("127 _bright "));
    QCOMPARE(consoleText(w), QStringLiteral("keep127 _bright \n"));  // selection gone, then the echo
    QVERIFY(sameRaster(w.app().current->raster, applyLine(original, "127 _bright")));
}

void BitmapTabTest::buttonsRunTheirLineAtOnce_data()
{
    // Each row gives the button, the slider position before the click and the line that must be
    // committed; Median uses position / 10 + 1, so 255 gives 26 and 30 gives 4, while Invert and
    // ToGray ignore the position.
    QTest::addColumn<int>("id");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("line");
    QTest::newRow("Invert") << 1003 << 80 << "-1 float 255 float cvConvertScaleAbs";
    QTest::newRow("Median at 255") << 1005 << 255 << "26 cvSmooth";
    QTest::newRow("Median at 30") << 1005 << 30 << "4 cvSmooth";
    QTest::newRow("ToGray") << 1004 << 1 << "_togray";
}

void BitmapTabTest::buttonsRunTheirLineAtOnce()
{
    QFETCH(int, id);
    QFETCH(int, position);
    QFETCH(QString, line);
    TestWindow w;
    cv::Mat colour;
    cv::cvtColor(blockPicture(), colour, cv::COLOR_GRAY2BGR);
    // Column 5 is set to a colour that is not grey, so the picture is no longer the same in its
    // three channels.
    colour.col(5).setTo(cv::Scalar(200, 30, 90));
    showImage(w, colour);
    tabTracker(w)->setValue(position);
    w.click("BMPDLG", id);
    // These buttons commit at once and open no tracker.
    QVERIFY(!trackerPopup());
    QCOMPARE(QString::fromStdString(w.app().batchText), line + " ");
    QVERIFY(consoleText(w).contains(line));
    QVERIFY(sameRaster(w.app().current->raster, applyLine(colour, line.toStdString())));
    QVERIFY(!sameRaster(w.app().current->raster, colour));
    // The refresh showed the new raster.
    QVERIFY(sameRaster(w->viewState().display, w.app().current->raster));
}

void BitmapTabTest::floodTakesItsSeedFromTheCanvas()
{
    TestWindow w;
    const cv::Mat original = blockPicture();
    showImage(w, original);
    tabTracker(w)->setValue(20);
    // Button 1008 arms a seed pick; the tracker opens only after the canvas click.
    w.click("BMPDLG", 1008);
    QCOMPARE(w->gesture().mode, MouseMode::SeedPick);
    QCOMPARE(canvasCursor(w), Qt::BitmapCursor);  // "REF"
    // canvasPoint turns image point (20, 15) into a viewport position, and the seed is stored back
    // in image coordinates.
    QTest::mouseClick(w->canvas()->viewport(), Qt::LeftButton, {}, canvasPoint(w, {20, 15}));
    QCOMPARE(w->bitmapTool().seed, cv::Point(20, 15));
    QCOMPARE(w->bitmapTool().op, &kFlood);
    QVERIFY(trackerPopup());
    const int x = trackerPopup()->width() / 2;
    moveOnTracker(x);
    // The line is seed x, seed y, then the value scaled by 255 / 100; a value of 50 gives 127.
    const std::string line = "20 15 " + std::to_string(valueAt(x) * 255 / 100) + " cvFloodFill";
    QTest::mouseClick(trackerPopup(), Qt::LeftButton, {}, QPoint(x, 5));
    QCOMPARE(w.app().batchText, line + " ");
    QVERIFY(sameRaster(w.app().current->raster, applyLine(original, line)));
    // After the commit, the gesture and the cursor are back to normal.
    QCOMPARE(w->gesture().mode, MouseMode::None);
    QCOMPARE(canvasCursor(w), Qt::ArrowCursor);
}

void BitmapTabTest::linearTakesItsAngleFromALineOnTheCanvas()
{
    TestWindow w;
    const cv::Mat original = blockPicture();
    showImage(w, original);
    tabTracker(w)->setValue(40);
    // Button 1001 arms a direction pick; the two clicks from (10, 10) to (30, 30) make the 45
    // degrees checked below.
    w.click("BMPDLG", 1001);
    QCOMPARE(w->gesture().mode, MouseMode::DirectionArmed);
    QCOMPARE(canvasCursor(w), Qt::CrossCursor);
    QVERIFY(w->canvas()->trackingTip());
    QTest::mouseClick(w->canvas()->viewport(), Qt::LeftButton, {}, canvasPoint(w, {10, 10}));
    QTest::mouseClick(w->canvas()->viewport(), Qt::LeftButton, {}, canvasPoint(w, {30, 30}));
    QCOMPARE(w->bitmapTool().shadingAngle, 45);
    QVERIFY(w.app().current->contours.empty());  // the line was taken back out of the chain
    QVERIFY(trackerPopup());
    QApplication::processEvents();
    // The click at the cursor's own position commits the opening value, so the line is the angle
    // 45, then 40, then "_linear".
    QTest::mouseClick(trackerPopup(), Qt::LeftButton, {}, trackerPopup()->mapFromGlobal(QCursor::pos()));
    QCOMPARE(QString::fromStdString(w.app().batchText), QString("45 40 _linear "));
    QVERIFY(sameRaster(w.app().current->raster, applyLine(original, "45 40 _linear")));
    QVERIFY(!w->canvas()->trackingTip());
}

void BitmapTabTest::traceShowsTheOutlinesOverTheImageAsLoaded()
{
    TestWindow w;
    const cv::Mat original = blockPicture();
    ImageEntry& entry = showImage(w, original);
    // The Trace button stays disabled until the entry has a mask.
    QVERIFY(!w.at<QPushButton>("BMPDLG", 1017)->isEnabled());  // no mask yet
    // Button 1003 runs Invert, so the raster differs from the loaded picture until the trace puts
    // it back.
    w.click("BMPDLG", 1003);                                   // a bitmap operation before the trace
    QVERIFY(!sameRaster(entry.raster, original));
    // The mask is all 255, except for a 20 x 12 hole of 0 at (15, 10).
    entry.mask = cv::Mat(original.size(), CV_8UC1, cv::Scalar(255));
    cv::rectangle(entry.mask, cv::Rect(15, 10, 20, 12), cv::Scalar(0), cv::FILLED);
    w->refreshView();
    tabTracker(w)->setValue(50);
    QTest::mouseClick(w.at<QCheckBox>("BMPDLG", 1015), Qt::LeftButton);
    w.click("BMPDLG", 1017);
    // The committed line ends with the slider value 50, then 1, then "_trace".
    QVERIFY(QString::fromStdString(w.app().batchText).endsWith("50 1 _trace "));
    QVERIFY(sameRaster(entry.raster, original));
    QVERIFY(entry.mask.empty());
    QVERIFY(!entry.contours.empty());
}

void BitmapTabTest::resizeAsksTheSizeOnceThenUsesTheEdits()
{
    TestWindow w;
    cv::Mat colour;
    cv::cvtColor(blockPicture(), colour, cv::COLOR_GRAY2BGR);
    showImage(w, colour);
    auto* width = w.at<QLineEdit>("BMPDLG", 1019);
    auto* height = w.at<QLineEdit>("BMPDLG", 1021);
    // A height of 0 in the edits must not stop the first resize from asking.
    width->setText("7");
    height->setText("0");
    bool shown = false;
    answerSampleSize("320", "240", true, &shown);
    w.click("BMPDLG", 1018);
    QVERIFY(shown);
    QCOMPARE(w.app().current->raster.size(), cv::Size(320, 240));
    QCOMPARE(w.app().current->raster.channels(), 3);
    QCOMPARE(width->text(), QString("320"));
    QCOMPARE(height->text(), QString("240"));
    // The resize adds nothing to the batch; the size shows on status field 1051.
    QVERIFY(w.app().batchText.empty());
    QVERIFY(statusText(w, 1051).startsWith("Size:320-240"));

    // From now on the edits serve without the dialog.
    width->setText("30");
    // The edits were filled from the dialog's answer, so from now on a click resizes to their
    // values without asking.
    height->setText("20");
    shown = false;
    answerSampleSize("1", "1", true, &shown);
    w.click("BMPDLG", 1018);
    QVERIFY(!shown);
    QCOMPARE(w.app().current->raster.size(), cv::Size(30, 20));
    QApplication::processEvents();  // the unused answer finds no dialog
}

void BitmapTabTest::resizeCancelledChangesNothing()
{
    TestWindow w;
    showImage(w, blockPicture());
    for (bool ok : {false, true}) {  // Cancel, then OK with a zero height
        bool shown = false;
        answerSampleSize("320", "0", ok, &shown);
        w.click("BMPDLG", 1018);
        QVERIFY(shown);
        // The raster keeps the 60 x 40 size of the block picture after both answers.
        QCOMPARE(w.app().current->raster.size(), cv::Size(60, 40));
    }
    // Neither answer confirmed a size, so the dialog comes again.
    bool shown = false;
    answerSampleSize("12", "8", true, &shown);
    w.click("BMPDLG", 1018);
    QVERIFY(shown);
    QCOMPARE(w.app().current->raster.size(), cv::Size(12, 8));
}

// QTEST_MAIN creates the application object that the widgets need and runs every private slot; the
// moc include supplies the Q_OBJECT code for the class defined in this file.
QTEST_MAIN(BitmapTabTest)
#include "bitmap_tab_qtest.moc"
