// On a real X server, what the wheel does shows in the screen's own pixels: three notches over
// the canvas make the image larger on screen.
#include <QApplication>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>

#include "annotation/ui/canvas_widget.h"
#include "workstation_fixture.h"

namespace tarkel::test {
namespace {

constexpr int kImageGrey = 40;  // no control of the window is painted in it

// The width and height of the image's pixels that the screen shows inside the canvas.
QSize shownImageSize(CanvasWidget* canvas)
{
    QWidget* viewport = canvas->viewport();
    const QPoint corner = viewport->mapToGlobal(QPoint(0, 0));
    const QImage screen = QGuiApplication::primaryScreen()
                              ->grabWindow(0, corner.x(), corner.y(), viewport->width(), viewport->height())
                              .toImage();
    QRect found;
    for (int y = 0; y < screen.height(); ++y)
        for (int x = 0; x < screen.width(); ++x)
            if (screen.pixel(x, y) == qRgb(kImageGrey, kImageGrey, kImageGrey))
                found |= QRect(x, y, 1, 1);
    return found.size();
}

}  // namespace

class WheelOnXTest : public QObject {
    Q_OBJECT

private slots:
    void threeNotchesMakeTheImageLargerOnScreen()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
        QSettings(QStringLiteral("Tarkel"), QStringLiteral("Tarkel")).clear();
        QTemporaryDir folder;
        TestWindow w;
        QVERIFY(QTest::qWaitForWindowExposed(w.window.get()));
        w.files.opened.push_back({writeGreyImage(folder.filePath("grey.bmp"), 200, 150, kImageGrey)});
        w.click("MAINDLG", 1010);
        CanvasWidget* canvas = w->canvas();
        QTest::qWait(200);
        const QSize before = shownImageSize(canvas);
        QCOMPARE(before, QSize(200, 150));

        QWidget* viewport = canvas->viewport();
        const QPoint middle(viewport->width() / 2, viewport->height() / 2);
        for (int notch = 0; notch < 3; ++notch) {
            QWheelEvent wheel(middle, viewport->mapToGlobal(middle), QPoint(), QPoint(0, 120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(viewport, &wheel);
        }
        QTest::qWait(200);
        QCOMPARE(shownImageSize(canvas), QSize(224, 168));  // 1.12 times
    }
};

}  // namespace tarkel::test

QTEST_MAIN(tarkel::test::WheelOnXTest)
#include "wheel_on_x_xtest.moc"
