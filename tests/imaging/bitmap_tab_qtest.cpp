// The Bitmap tab driven with the mouse: buttons, the tracker popup, the gestures it arms on the
// canvas, Trace and Resize.
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QtTest>

#include <opencv2/imgproc.hpp>

#include <cmath>

#include "../common/test_workstation.h"
#include "imaging/bitmap_tracker.h"

using namespace tarkel;
using tarkel::test::applyLine;
using tarkel::test::sameRaster;
using tarkel::test::TestWorkstation;

namespace {

// A grey picture whose erosions differ for every iteration count: a bright block with a ramp.
cv::Mat blockPicture()
{
    cv::Mat m(40, 60, CV_8UC1, cv::Scalar(20));
    cv::rectangle(m, cv::Rect(8, 6, 40, 26), cv::Scalar(230), cv::FILLED);
    for (int x = 0; x < 60; ++x)
        m.at<uchar>(39, x) = static_cast<uchar>(x * 4);
    return m;
}

QWidget* trackerPopup() { return QApplication::activePopupWidget(); }

void moveOnTracker(int x)
{
    QWidget* popup = trackerPopup();
    QVERIFY(popup);
    QTest::mouseMove(popup, QPoint(x, popup->height() / 2));
}

void press(TestWorkstation& ws, int id)
{
    auto* button = ws.tab->findChild<QPushButton*>(QString::number(id));
    QVERIFY2(button, qPrintable(QString::number(id)));
    QTest::mouseClick(button, Qt::LeftButton);
}

QSlider* tabTracker(TestWorkstation& ws) { return ws.tab->findChild<QSlider*>("1016"); }

// Answers the next modal dialog with the two numbers, or cancels it.
void answerSampleSize(const QString& width, const QString& height, bool ok, bool* shown)
{
    QTimer::singleShot(0, [=] {
        QWidget* dialog = QApplication::activeModalWidget();
        *shown = dialog && dialog->objectName() == "SMPSZDLG" && dialog->windowTitle() == "Sample Size";
        if (!dialog)
            return;
        for (auto [id, text] : {std::pair{"1006", width}, std::pair{"1007", height}}) {
            auto* edit = dialog->findChild<QLineEdit*>(id);
            edit->clear();
            QTest::keyClicks(edit, text);
        }
        QTest::mouseClick(dialog->findChild<QPushButton*>(ok ? "1" : "2"), Qt::LeftButton);
    });
}

}  // namespace

class BitmapTabTest : public QObject {
    Q_OBJECT
private slots:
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

void BitmapTabTest::erodeTrackerPreviewsFreshCopiesAndCommitsOnce()
{
    TestWorkstation ws;
    const cv::Mat original = blockPicture();
    ws.open(original);
    tabTracker(ws)->setValue(60);
    ws.console.clear();
    press(ws, 1010);
    QVERIFY(trackerPopup());
    QCOMPARE(ws.app().bitmapOp, 1010);
    QCOMPARE(trackerPopup()->geometry(), QRect(tabTracker(ws)->mapToGlobal(QPoint(0, 0)), tabTracker(ws)->size()));

    // x -> w = x * 255 / 200 -> the line "w / 10 + 1 cvErode"; far right of the popup is 255.
    const struct {
        int x;
        int w;
        const char* line;
    } moves[] = {{20, 25, "3 cvErode"}, {60, 76, "8 cvErode"}, {400, 255, "26 cvErode"}, {30, 38, "4 cvErode"}};
    for (const auto& move : moves) {
        moveOnTracker(move.x);
        QCOMPARE(ws.status[1052], QString::number(move.w));
        QCOMPARE(tabTracker(ws)->value(), move.w);
        QCOMPARE(trackerPopup()->findChild<QSlider*>("1016")->value(), move.w);
        // Each preview starts from the raster as it was when the tracker opened.
        QVERIFY2(sameRaster(ws.app().display, applyLine(original, move.line)), move.line);
        QVERIFY(ws.app().batchText.empty());
        QCOMPARE(QString::fromStdString(ws.console.text()), QString());
    }
    QVERIFY(!sameRaster(applyLine(original, "4 cvErode"), applyLine(original, "3 cvErode")));

    int refreshes = ws.refreshes;
    QTest::mouseClick(trackerPopup(), Qt::LeftButton, {}, QPoint(30, 5));
    QVERIFY(!trackerPopup());
    QCOMPARE(QString::fromStdString(ws.app().batchText), QString("4 cvErode "));
    QCOMPARE(ws.app().batchIndex.size(), size_t(1));
    QVERIFY(QString::fromStdString(ws.console.text()).contains("4 cvErode"));
    QVERIFY(sameRaster(ws.app().current->raster, applyLine(original, "4 cvErode")));
    QCOMPARE(ws.refreshes, refreshes + 1);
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
    TestWorkstation ws;
    const cv::Mat original = blockPicture();
    ws.open(original);
    press(ws, 1010);
    moveOnTracker(90);
    QVERIFY(!sameRaster(ws.app().display, original));
    if (byKey)
        QTest::keyClick(trackerPopup(), Qt::Key_Escape);
    else
        QTest::mouseClick(trackerPopup(), Qt::RightButton, {}, QPoint(90, 5));
    QVERIFY(!trackerPopup());
    QVERIFY(ws.app().batchText.empty());
    QVERIFY(sameRaster(ws.app().current->raster, original));
    QVERIFY(sameRaster(ws.app().display, original));
}

// The cursor is put on the popup at the opening value; that alone must not change the value.
void BitmapTabTest::clickAtOnceCommitsTheOpeningValue()
{
    TestWorkstation ws;
    const cv::Mat original = blockPicture();
    ws.open(original);
    tabTracker(ws)->setValue(127);
    press(ws, 1007);
    QApplication::processEvents();
    QWidget* popup = trackerPopup();
    QVERIFY(popup);
    QCOMPARE(QCursor::pos(), popup->mapToGlobal(QPoint(trackerCursorX(127), popup->height() / 2)));
    QTest::mouseClick(popup, Qt::LeftButton, {}, popup->mapFromGlobal(QCursor::pos()));
    QCOMPARE(QString::fromStdString(ws.app().batchText), QString("127 _bright "));
    QVERIFY(sameRaster(ws.app().current->raster, applyLine(original, "127 _bright")));
}

void BitmapTabTest::buttonsRunTheirLineAtOnce_data()
{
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
    TestWorkstation ws;
    cv::Mat colour;
    cv::cvtColor(blockPicture(), colour, cv::COLOR_GRAY2BGR);
    colour.col(5).setTo(cv::Scalar(200, 30, 90));
    ws.open(colour);
    tabTracker(ws)->setValue(position);
    int refreshes = ws.refreshes;
    press(ws, id);
    QVERIFY(!trackerPopup());
    QCOMPARE(QString::fromStdString(ws.app().batchText), line + " ");
    QVERIFY(QString::fromStdString(ws.console.text()).contains(line));
    QVERIFY(sameRaster(ws.app().current->raster, applyLine(colour, line.toStdString())));
    QVERIFY(!sameRaster(ws.app().current->raster, colour));
    QCOMPARE(ws.refreshes, refreshes + 1);
}

void BitmapTabTest::floodTakesItsSeedFromTheCanvas()
{
    TestWorkstation ws;
    const cv::Mat original = blockPicture();
    ws.open(original);
    tabTracker(ws)->setValue(20);
    press(ws, 1008);
    QCOMPARE(ws.app().mouseMode, uint32_t(kSeedPick));
    QCOMPARE(ws.cursor, AppCursor::Ref);
    QTest::mouseClick(ws.canvasWidget->viewport(), Qt::LeftButton, {}, ws.canvasPoint({20, 15}));
    QCOMPARE(ws.app().seedPoint, cv::Point(20, 15));
    QCOMPARE(ws.app().bitmapOp, 1008);
    QVERIFY(trackerPopup());
    moveOnTracker(100);  // w = 127, range 127 * 255 / 100
    QTest::mouseClick(trackerPopup(), Qt::LeftButton, {}, QPoint(100, 5));
    QCOMPARE(QString::fromStdString(ws.app().batchText), QString("20 15 323 cvFloodFill "));
    QVERIFY(sameRaster(ws.app().current->raster, applyLine(original, "20 15 323 cvFloodFill")));
    QCOMPARE(ws.app().mouseMode, 0u);
}

void BitmapTabTest::linearTakesItsAngleFromALineOnTheCanvas()
{
    TestWorkstation ws;
    const cv::Mat original = blockPicture();
    ws.open(original);
    tabTracker(ws)->setValue(40);
    press(ws, 1001);
    QCOMPARE(ws.app().mouseMode, uint32_t(kDirectionArmed));
    QCOMPARE(ws.cursor, AppCursor::Cross);
    QVERIFY(ws.canvasWidget->trackingTip());
    QTest::mouseClick(ws.canvasWidget->viewport(), Qt::LeftButton, {}, ws.canvasPoint({10, 10}));
    QTest::mouseClick(ws.canvasWidget->viewport(), Qt::LeftButton, {}, ws.canvasPoint({30, 30}));
    QCOMPARE(ws.app().shadingAngle, 45);
    QVERIFY(ws.app().current->contours.empty());  // the line was taken back out of the chain
    QVERIFY(trackerPopup());
    QApplication::processEvents();
    QTest::mouseClick(trackerPopup(), Qt::LeftButton, {}, trackerPopup()->mapFromGlobal(QCursor::pos()));
    QCOMPARE(QString::fromStdString(ws.app().batchText), QString("45 40 _linear "));
    QVERIFY(sameRaster(ws.app().current->raster, applyLine(original, "45 40 _linear")));
    QVERIFY(!ws.canvasWidget->trackingTip());
}

void BitmapTabTest::traceShowsTheOutlinesOverTheImageAsLoaded()
{
    TestWorkstation ws;
    const cv::Mat original = blockPicture();
    ImageEntry& entry = ws.open(original);
    press(ws, 1003);  // a bitmap operation before the trace
    QVERIFY(!sameRaster(entry.raster, original));
    entry.mask = cv::Mat(original.size(), CV_8UC1, cv::Scalar(255));
    cv::rectangle(entry.mask, cv::Rect(15, 10, 20, 12), cv::Scalar(0), cv::FILLED);
    tabTracker(ws)->setValue(50);
    ws.tab->findChild<QCheckBox*>("1015")->setChecked(true);
    press(ws, 1017);
    QVERIFY(QString::fromStdString(ws.app().batchText).endsWith("50 1 _trace "));
    QVERIFY(sameRaster(entry.raster, original));
    QVERIFY(entry.mask.empty());
    QVERIFY(!entry.contours.empty());
    QVERIFY(ws.ui.warnings.empty());
}

void BitmapTabTest::resizeAsksTheSizeOnceThenUsesTheEdits()
{
    TestWorkstation ws;
    cv::Mat colour;
    cv::cvtColor(blockPicture(), colour, cv::COLOR_GRAY2BGR);
    ws.open(colour);
    auto* width = ws.tab->findChild<QLineEdit*>("1019");
    auto* height = ws.tab->findChild<QLineEdit*>("1021");
    width->setText("7");
    height->setText("0");
    bool shown = false;
    answerSampleSize("320", "240", true, &shown);
    press(ws, 1018);
    QVERIFY(shown);
    QCOMPARE(ws.app().current->raster.size(), cv::Size(320, 240));
    QCOMPARE(ws.app().current->raster.channels(), 3);
    QCOMPARE(width->text(), QString("320"));
    QCOMPARE(height->text(), QString("240"));
    QVERIFY(ws.app().batchText.empty());

    // From now on the edits serve without the dialog.
    width->setText("30");
    height->setText("20");
    shown = false;
    answerSampleSize("1", "1", true, &shown);
    press(ws, 1018);
    QVERIFY(!shown);
    QCOMPARE(ws.app().current->raster.size(), cv::Size(30, 20));
    QApplication::processEvents();  // the unused answer finds no dialog
}

void BitmapTabTest::resizeCancelledChangesNothing()
{
    TestWorkstation ws;
    ws.open(blockPicture());
    for (bool ok : {false, true}) {  // Cancel, then OK with a zero height
        bool shown = false;
        answerSampleSize("320", "0", ok, &shown);
        press(ws, 1018);
        QVERIFY(shown);
        QCOMPARE(ws.app().current->raster.size(), cv::Size(60, 40));
    }
    // Neither answer confirmed a size, so the dialog comes again.
    bool shown = false;
    answerSampleSize("12", "8", true, &shown);
    press(ws, 1018);
    QVERIFY(shown);
    QCOMPARE(ws.app().current->raster.size(), cv::Size(12, 8));
}

QTEST_MAIN(BitmapTabTest)
#include "bitmap_tab_qtest.moc"
