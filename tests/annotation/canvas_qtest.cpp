// The canvas driven with the mouse: where the image sits and what is painted, scrolling, zoom
// tracking, and every gesture from the click on the viewport to the document.
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QSlider>
#include <QToolTip>
#include <QtTest>

#include <opencv2/imgproc.hpp>

#include <cmath>

#include "../common/canvas_fixture.h"
#include "annotation/gesture.h"

using namespace tarkel;
using namespace tarkel::test;

namespace {

const QColor kBackground(192, 192, 192);

// Every pixel tells where it is: blue = column, green = row, red = 255 - column.
cv::Mat positionPicture(int width, int height)
{
    cv::Mat m(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            m.at<cv::Vec3b>(y, x) =
                cv::Vec3b(static_cast<uchar>(x), static_cast<uchar>(y), static_cast<uchar>(255 - x));
    return m;
}

QColor colourAt(const cv::Mat& picture, int x, int y)
{
    cv::Vec3b p = picture.at<cv::Vec3b>(y, x);
    return QColor(p[2], p[1], p[0]);
}

void clickImage(TestWindow& w, cv::Point p, Qt::MouseButton button = Qt::LeftButton)
{
    QTest::mouseClick(w->canvas()->viewport(), button, {}, canvasPoint(w, p));
}

void moveToImage(TestWindow& w, cv::Point p) { QTest::mouseMove(w->canvas()->viewport(), canvasPoint(w, p)); }

// A main window whose canvas has a client area of 800 x 480, which the window's least size
// leaves room for.
struct CanvasWindow : TestWindow {
    CanvasWindow() { setCanvasClientSize(*this, QSize(800, 480)); }
};

QImage view(TestWindow& w) { return w->canvas()->renderView(); }
Qt::CursorShape canvasCursor(TestWindow& w) { return w->canvas()->viewport()->cursor().shape(); }

Contour squareContour(int left, int top, int side)
{
    int r = left + side - 1, b = top + side - 1;
    return {{{left, top}, {left, b}, {r, b}, {r, top}}, kInitialContourColour};
}

// A mid-grey picture on which both the white and the black of a rubber band show.
cv::Mat greyPicture() { return cv::Mat(80, 100, CV_8UC1, cv::Scalar(128)); }

// Zoom 2: the 100 x 80 picture is 200 x 160, centred at (300, 160) in the 800 x 480 client area.
ImageEntry& openAtZoomTwo(TestWindow& w, const cv::Mat& picture)
{
    w->viewState().zoom = 2.0;
    return showImage(w, picture);
}

// The contour tab's buttons arm these modes the same way.
void arm(TestWindow& w, MouseMode mode) { armMouseMode(w->gesture(), mode); }

}  // namespace

class CanvasTest : public QObject {
    Q_OBJECT
private slots:
    void init() { QSettings(QStringLiteral("Tarkel"), QStringLiteral("Tarkel")).clear(); }

    void centresASmallImageAndTakesClicksAsImagePoints();
    void paintsDisplayAndMask_data();
    void paintsDisplayAndMask();
    void zoomedImageScrollsInStepsKeptInTheDocument();
    void zoomTracking_data();
    void zoomTracking();
    void polylineKeepsItsVerticesOnRightClick();
    void rectangleGivesFourPointsAndTheSampleSize();
    void cropOfFiveByFiveGivesFourByFour();
    void deleteRemovesTheNearestContourAndStays();
    void selectShowsLengthAndArea();
    void moveAndRotateFollowTheMouse();
    void nothingHappensWithoutAnImage();
};

void CanvasTest::centresASmallImageAndTakesClicksAsImagePoints()
{
    CanvasWindow w;
    const cv::Mat picture = positionPicture(100, 80);
    showImage(w, picture);
    QImage shown = view(w);
    QCOMPARE(shown.size(), QSize(800, 480));
    QCOMPARE(shown.pixelColor(350, 200), colourAt(picture, 0, 0));
    QCOMPARE(shown.pixelColor(449, 279), colourAt(picture, 99, 79));
    QCOMPARE(shown.pixelColor(349, 200), kBackground);
    QCOMPARE(shown.pixelColor(450, 280), kBackground);
    QVERIFY(!w->canvas()->horizontalScrollBar()->isEnabled());
    QVERIFY(!w->canvas()->verticalScrollBar()->isEnabled());

    // The Flood button arms the seed pick; the click gives the image point.
    w.click("BMPDLG", 1008);
    QTest::mouseMove(w->canvas()->viewport(), QPoint(360, 220));
    QCOMPARE(statusText(w, 1052), QString("(10,20) 10,20,245"));
    QCOMPARE(QToolTip::text(), QString("10,20. Select seed point. Right btn to cancel"));
    QTest::mouseClick(w->canvas()->viewport(), Qt::LeftButton, {}, QPoint(351, 201));
    QCOMPARE(w->bitmapTool().seed, cv::Point(1, 1));
    QVERIFY(QApplication::activePopupWidget());  // the tracker
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
    QVERIFY(!QApplication::activePopupWidget());

    // Left of and above the image is column 0 and row 0.
    w.click("BMPDLG", 1008);
    QTest::mouseClick(w->canvas()->viewport(), Qt::LeftButton, {}, QPoint(10, 5));
    QCOMPARE(w->bitmapTool().seed, cv::Point(0, 0));
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
}

void CanvasTest::paintsDisplayAndMask_data()
{
    QTest::addColumn<int>("channels");
    QTest::newRow("grey") << 1;
    QTest::newRow("colour") << 3;
}

void CanvasTest::paintsDisplayAndMask()
{
    QFETCH(int, channels);
    CanvasWindow w;
    cv::Mat picture = positionPicture(100, 80);
    if (channels == 1)
        cv::cvtColor(picture, picture, cv::COLOR_BGR2GRAY);
    ImageEntry& entry = showImage(w, picture);
    entry.mask = cv::Mat(picture.size(), CV_8UC1, cv::Scalar(255));
    entry.mask(cv::Rect(50, 40, 10, 10)).setTo(0);
    entry.mask(cv::Rect(70, 10, 5, 5)).setTo(128);  // a mask that is not binary
    entry.mask(cv::Rect(80, 10, 5, 5)).setTo(254);
    QImage shown = view(w);
    auto expected = [&](int x, int y) {
        if (channels == 3)
            return colourAt(picture, x, y);
        int v = picture.at<uchar>(y, x);
        return QColor(v, v, v);
    };
    QCOMPARE(shown.pixelColor(350 + 20, 200 + 30), expected(20, 30));
    QCOMPARE(shown.pixelColor(350 + 49, 200 + 45), expected(49, 45));
    QCOMPARE(shown.pixelColor(350 + 50, 200 + 40), QColor(Qt::black));
    QCOMPARE(shown.pixelColor(350 + 59, 200 + 49), QColor(Qt::black));
    QCOMPARE(shown.pixelColor(350 + 60, 200 + 49), expected(60, 49));
    // Only 255 is transparent: every other value paints its own grey over the image.
    QCOMPARE(shown.pixelColor(350 + 72, 200 + 12), QColor(128, 128, 128));
    QCOMPARE(shown.pixelColor(350 + 84, 200 + 14), QColor(254, 254, 254));
    QCOMPARE(shown.pixelColor(350 + 75, 200 + 12), expected(75, 12));
}

void CanvasTest::zoomedImageScrollsInStepsKeptInTheDocument()
{
    CanvasWindow w;
    const cv::Mat picture = positionPicture(200, 140);
    w->viewState().zoom = 4.0;
    showImage(w, picture);
    QScrollBar* h = w->canvas()->horizontalScrollBar();
    QScrollBar* v = w->canvas()->verticalScrollBar();
    // 800 x 560: not wider than the client area, so centred at 0; taller, so it scrolls.
    QVERIFY(!h->isEnabled());
    QVERIFY(v->isEnabled());
    QCOMPARE(v->maximum(), 80);
    QCOMPARE(v->pageStep(), 480);

    const struct {
        QAbstractSlider::SliderAction action;
        int position;
    } steps[] = {{QAbstractSlider::SliderSingleStepAdd, 5},  {QAbstractSlider::SliderPageStepAdd, 55},
                 {QAbstractSlider::SliderPageStepAdd, 79},  // 50, held at 560 - 480 - 1
                 {QAbstractSlider::SliderSingleStepAdd, 79}, {QAbstractSlider::SliderSingleStepSub, 74},
                 {QAbstractSlider::SliderPageStepSub, 24},   {QAbstractSlider::SliderPageStepSub, 0}};
    for (const auto& step : steps) {
        v->triggerAction(step.action);
        QCOMPARE(w->viewState().vScrollPos, step.position);
        QCOMPARE(v->value(), step.position);
    }
    v->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    v->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(w->viewState().vScrollPos, 10);
    QImage shown = view(w);
    // Canvas row 0 is zoomed row 10, image row 2; canvas column 0 is image column 0.
    QCOMPARE(shown.pixelColor(0, 0), colourAt(picture, 0, 2));
    QCOMPARE(shown.pixelColor(799, 479), colourAt(picture, 199, 122));
    w.click("BMPDLG", 1008);
    QTest::mouseClick(w->canvas()->viewport(), Qt::LeftButton, {}, QPoint(9, 9));
    QCOMPARE(w->bitmapTool().seed, cv::Point(2, 4));
    QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);

    // A stored position beyond the range is clamped when the bars are set.
    w->viewState().vScrollPos = 500;
    w->canvas()->updateView();
    QCOMPARE(w->viewState().vScrollPos, 80);
}

void CanvasTest::zoomTracking_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<QString>("zoomText");
    QTest::addColumn<int>("slider");
    QTest::addColumn<int>("hScroll");
    QTest::addColumn<int>("vScroll");
    // From zoom 2 with the view at the image centre (250, 150 of a 500 x 300 image), the
    // centre stays: (c - 1) x page / 2 + c x position.
    QTest::newRow("4.00 at the right end") << 200 << "4.00" << 100 << 600 << 360;
    QTest::newRow("4.00 beyond it") << 260 << "4.00" << 100 << 600 << 360;
    QTest::newRow("3.00") << 150 << "3.00" << 75 << 350 << 210;
    QTest::newRow("0.04 at the left end") << 0 << "0.04" << 1 << 0 << 0;
}

void CanvasTest::zoomTracking()
{
    QFETCH(int, x);
    QFETCH(QString, zoomText);
    QFETCH(int, slider);
    QFETCH(int, hScroll);
    QFETCH(int, vScroll);
    CanvasWindow w;
    const cv::Mat picture = positionPicture(500, 300);
    w->viewState().zoom = 2.0;
    w->viewState().hScrollPos = 100;
    w->viewState().vScrollPos = 60;
    showImage(w, picture);
    QCOMPARE(view(w).pixelColor(400, 240), colourAt(picture, 250, 150));

    arm(w, MouseMode::LineArmed);  // ended by the refresh that ends the tracking
    QWidget* button = w.at<QWidget>("VIEWDLG", 1001);
    auto* edit = w.at<QLineEdit>("VIEWDLG", 1000);
    w.click("VIEWDLG", 1001);
    QWidget* strip = QApplication::activePopupWidget();
    QVERIFY(strip);
    QCOMPARE(strip->size(), QSize(200, 20));
    QCOMPARE(strip->pos(), button->mapToGlobal(QPoint(button->width(), button->height())));
    QApplication::processEvents();
    QCOMPARE(w->viewState().zoom, 2.0);  // the cursor was put at the current zoom

    QTest::mouseMove(strip, QPoint(x, 10));
    QCOMPARE(edit->text(), zoomText);
    QCOMPARE(strip->findChild<QSlider*>()->value(), slider);
    QCOMPARE(w->viewState().zoom, zoomText.toDouble());
    QCOMPARE(w->viewState().hScrollPos, hScroll);
    QCOMPARE(w->viewState().vScrollPos, vScroll);
    if (w->viewState().zoom > 1)
        QCOMPARE(view(w).pixelColor(400, 240), colourAt(picture, 250, 150));
    QCOMPARE(w->gesture().mode, MouseMode::LineArmed);
    QTest::keyClick(strip, Qt::Key_Space);
    QVERIFY(!QApplication::activePopupWidget());
    QCOMPARE(w->gesture().mode, MouseMode::None);
}

void CanvasTest::polylineKeepsItsVerticesOnRightClick()
{
    CanvasWindow w;
    ImageEntry& entry = openAtZoomTwo(w, greyPicture());
    arm(w, MouseMode::LineArmed);
    clickImage(w, {10, 10});
    QCOMPARE(w->gesture().mode, MouseMode::LineDrag);

    // The rubber band from the last vertex follows the mouse.
    QImage before = view(w);
    moveToImage(w, {50, 10});
    QCOMPARE(statusText(w, 1052), QString("(50,10) 128"));
    QImage band = view(w);
    QPoint middle = canvasPoint(w, {30, 10});
    QCOMPARE(before.pixelColor(middle), QColor(128, 128, 128));
    QVERIFY(band.pixelColor(middle) != QColor(128, 128, 128));
    QCOMPARE(band.pixelColor(canvasPoint(w, {30, 30})), QColor(128, 128, 128));

    clickImage(w, {50, 10});
    clickImage(w, {50, 40});
    QCOMPARE(w->gesture().mode, MouseMode::LineDrag);  // every click adds a vertex
    clickImage(w, {70, 70}, Qt::RightButton);
    QCOMPARE(w->gesture().mode, MouseMode::None);
    QCOMPARE(entry.contours.size(), size_t(1));
    QCOMPARE(entry.contours[0].points, (std::vector<cv::Point>{{10, 10}, {50, 10}, {50, 40}}));
    // The band is gone with the mode.
    QCOMPARE(view(w).pixelColor(canvasPoint(w, {60, 55})), QColor(128, 128, 128));
}

void CanvasTest::rectangleGivesFourPointsAndTheSampleSize()
{
    CanvasWindow w;
    ImageEntry& entry = openAtZoomTwo(w, greyPicture());
    arm(w, MouseMode::RectArmed);
    clickImage(w, {10, 10});
    moveToImage(w, {30, 25});
    QVERIFY(view(w).pixelColor(canvasPoint(w, {20, 10})) != QColor(128, 128, 128));
    clickImage(w, {30, 25});
    QCOMPARE(entry.contours.size(), size_t(1));
    QCOMPARE(entry.contours[0].points, (std::vector<cv::Point>{{10, 10}, {10, 24}, {29, 24}, {29, 10}}));
    // The extent goes into the contour tab's size edits.
    QCOMPARE(w.at<QLineEdit>("CONTDLG", 1012)->text(), QString("20"));
    QCOMPARE(w.at<QLineEdit>("CONTDLG", 1013)->text(), QString("15"));
    QCOMPARE(w->gesture().mode, MouseMode::None);
}

void CanvasTest::cropOfFiveByFiveGivesFourByFour()
{
    CanvasWindow w;
    const cv::Mat picture = positionPicture(100, 80);
    ImageEntry& entry = openAtZoomTwo(w, picture);
    w.click("BMPDLG", 1023);
    QCOMPARE(w->gesture().mode, MouseMode::CropArmed);
    QCOMPARE(canvasCursor(w), Qt::CrossCursor);
    clickImage(w, {10, 12});
    moveToImage(w, {15, 17});
    clickImage(w, {15, 17});
    QVERIFY(sameRaster(entry.raster, picture(cv::Rect(10, 12, 4, 4))));
    QVERIFY(w.app().batchText.empty());
    QCOMPARE(w->gesture().mode, MouseMode::None);
    // The view follows the new raster: 8 x 8 centred.
    QCOMPARE(view(w).pixelColor(396, 236), colourAt(picture, 10, 12));
}

void CanvasTest::deleteRemovesTheNearestContourAndStays()
{
    CanvasWindow w;
    ImageEntry& entry = openAtZoomTwo(w, greyPicture());
    entry.contours = {squareContour(10, 10, 20), squareContour(60, 40, 20)};
    w->refreshView();
    QPoint onFirst = canvasPoint(w, {10, 20});
    QVERIFY(view(w).pixelColor(onFirst) != QColor(128, 128, 128));
    arm(w, MouseMode::DeletePick);
    clickImage(w, {12, 21});
    QCOMPARE(entry.contours.size(), size_t(1));
    QCOMPARE(entry.contours[0].points[0], cv::Point(60, 40));
    QCOMPARE(view(w).pixelColor(onFirst), QColor(128, 128, 128));
    QCOMPARE(w->gesture().mode, MouseMode::DeletePick);
    clickImage(w, {0, 0});
    QVERIFY(entry.contours.empty());
    clickImage(w, {0, 0});  // nothing left to delete
    QVERIFY(entry.contours.empty());
}

void CanvasTest::selectShowsLengthAndArea()
{
    CanvasWindow w;
    ImageEntry& entry = openAtZoomTwo(w, greyPicture());
    entry.contours = {squareContour(60, 40, 10), squareContour(10, 10, 20)};
    w->refreshView();
    w.at<QLineEdit>("STATDLG", 1008)->setText("1");
    w->setAppCursor(AppCursor::Ref);
    arm(w, MouseMode::SelectPick);
    clickImage(w, {31, 15});
    QCOMPARE(entry.selectedContour, 2);
    // Three sides of 19 (the outline is not closed) and 19 x 19, at a pixel length of 1.
    QCOMPARE(statusText(w, 1052), QString("#2, L:57, S:361"));
    QCOMPARE(w->gesture().mode, MouseMode::None);
    QCOMPARE(canvasCursor(w), Qt::ArrowCursor);
    // The selected contour of a non-zero colour is drawn in black.
    QCOMPARE(view(w).pixelColor(canvasPoint(w, {10, 20})), QColor(Qt::black));
}

void CanvasTest::moveAndRotateFollowTheMouse()
{
    CanvasWindow w;
    ImageEntry& entry = openAtZoomTwo(w, greyPicture());
    entry.contours = {squareContour(10, 10, 20)};
    w->refreshView();

    arm(w, MouseMode::MovePick);
    clickImage(w, {10, 15});
    QCOMPARE(w->gesture().mode, MouseMode::Moving);
    moveToImage(w, {60, 50});
    // The box outline is drawn round the mouse point: its left side runs at x = 60 - 9.5.
    QVERIFY(view(w).pixelColor(canvasPoint(w, {50, 50})) != QColor(128, 128, 128));
    clickImage(w, {60, 50});
    // Centre (19.5, 19.5) to (60, 50): moved by (40, 30).
    QCOMPARE(entry.contours[0].points, (std::vector<cv::Point>{{50, 40}, {50, 59}, {69, 59}, {69, 40}}));
    QCOMPARE(w->gesture().mode, MouseMode::None);

    // A 30 x 10 bar turned by a quarter: the mouse is put a quarter turn from the box's angle.
    entry.contours = {{{{20, 40}, {20, 49}, {49, 49}, {49, 40}}, kInitialContourColour}};
    w->refreshView();
    cv::RotatedRect start = normalizedBox(entry.contours[0]);
    arm(w, MouseMode::RotatePick);
    clickImage(w, {20, 45});
    QCOMPARE(w->gesture().mode, MouseMode::Rotating);
    double a = (start.angle + 90) * CV_PI / 180;
    cv::Point mouse(static_cast<int>(std::lround(start.center.x + 30 * std::cos(a))),
                    static_cast<int>(std::lround(start.center.y + 30 * std::sin(a))));
    moveToImage(w, mouse);
    clickImage(w, mouse);
    cv::Rect turned = cv::boundingRect(entry.contours[0].points);
    QVERIFY2(std::abs(turned.width - 10) <= 2 && std::abs(turned.height - 30) <= 2,
             qPrintable(QString("%1 x %2").arg(turned.width).arg(turned.height)));
    QVERIFY(std::abs(turned.x + turned.width / 2.0 - 34.5) <= 1.5);
    QVERIFY(std::abs(turned.y + turned.height / 2.0 - 44.5) <= 1.5);
}

void CanvasTest::nothingHappensWithoutAnImage()
{
    CanvasWindow w;
    w->refreshView();
    QImage shown = view(w);
    QCOMPARE(shown.pixelColor(0, 0), kBackground);
    QCOMPARE(shown.pixelColor(799, 479), kBackground);
    w->gesture().mode = MouseMode::LineArmed;
    QTest::mouseClick(w->canvas()->viewport(), Qt::LeftButton, {}, QPoint(400, 240));
    QTest::mouseMove(w->canvas()->viewport(), QPoint(420, 250));
    QTest::mouseClick(w->canvas()->viewport(), Qt::RightButton, {}, QPoint(400, 240));
    QCOMPARE(w->gesture().mode, MouseMode::LineArmed);
    QVERIFY(statusText(w, 1052).isEmpty());
    QVERIFY(!w->canvas()->verticalScrollBar()->isEnabled());
}

QTEST_MAIN(CanvasTest)
#include "canvas_qtest.moc"
