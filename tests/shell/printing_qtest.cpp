// Printing the canvas: where the picture lands on the page, a real page printed to PDF and read
// back with pdftoppm, and the "Abort" box.
#include <QDir>
#include <QPageLayout>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <QSettings>

#include "../common/canvas_fixture.h"
#include "annotation/ui/printing.h"

using namespace tarkel;
using namespace tarkel::test;

namespace {

// Dark left half, light right half, with a mid-grey bar across the top quarter.
cv::Mat halvesPicture()
{
    cv::Mat m(480, 800, CV_8UC3, cv::Scalar(250, 250, 250));
    m.colRange(0, 400).setTo(cv::Scalar(10, 10, 10));
    m.rowRange(0, 120).setTo(cv::Scalar(128, 128, 128));
    return m;
}

// The first page of a PDF file at 30 dpi; a null image when pdftoppm fails.
QImage renderPage(const QString& pdf, const QString& folder)
{
    QProcess pdftoppm;
    pdftoppm.start("pdftoppm", {"-r", "30", "-png", "-singlefile", pdf, folder + "/page"});
    if (!pdftoppm.waitForFinished(30000) || pdftoppm.exitCode() != 0)
        return {};
    return QImage(folder + "/page.png").convertToFormat(QImage::Format_RGB32);
}

struct PdfPage {
    QImage image;
    QRectF band;       // where printPlacement puts the picture, in the page image's pixels
    QRectF printable;  // the printable area of the page, likewise
};

// Prints the workstation's canvas to a PDF page at 300 dpi and renders it back at 30 dpi.
PdfPage printToPdf(TestWindow& w, const QString& folder)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setResolution(300);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(folder + "/page.pdf");
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageMargins(QMarginsF(10, 15, 10, 15), QPageLayout::Millimeter);
    PdfPage page;
    if (!printCanvasOn(*w, printer))
        return page;
    QSize client = w->canvas()->viewport()->size();
    QRect placement = printPlacement(printer.width(), printer.height(), client.width(), client.height());
    QRect paint = printer.pageLayout().paintRectPixels(printer.resolution());
    double scale = 30.0 / printer.resolution();
    page.band = QRectF(placement.translated(paint.topLeft()).topLeft() * scale, QSizeF(placement.size()) * scale);
    page.printable = QRectF(QPointF(paint.topLeft()) * scale, QSizeF(paint.size()) * scale);
    page.image = renderPage(folder + "/page.pdf", folder);
    return page;
}

int grey(const QImage& image, QPointF p) { return qGray(image.pixel(p.toPoint())); }

}  // namespace

class PrintingTest : public QObject {
    Q_OBJECT
private slots:
    void init() { QSettings(QStringLiteral("Tarkel"), QStringLiteral("Tarkel")).clear(); }

    void placement_data();
    void placement();
    void pageShowsTheCanvasAcrossTheWidth();
    void abortLeavesThePageWithoutThePicture();
    void printButtonGoesThroughThePrintDialog_data();
    void printButtonGoesThroughThePrintDialog();
};

void PrintingTest::placement_data()
{
    QTest::addColumn<QSize>("page");
    QTest::addColumn<QSize>("canvas");
    QTest::addColumn<QRect>("expected");
    QTest::newRow("800 x 600 on 4800 x 6600") << QSize(4800, 6600) << QSize(800, 600) << QRect(0, 1500, 4795, 3600);
    QTest::newRow("a wide canvas is a band in the middle")
        << QSize(1000, 1400) << QSize(500, 100) << QRect(0, 600, 995, 200);
    // The height follows the width: a tall canvas is cut equally at top and bottom.
    QTest::newRow("a tall canvas") << QSize(1000, 1400) << QSize(100, 200) << QRect(0, -300, 995, 2000);
    QTest::newRow("integer arithmetic") << QSize(1001, 1000) << QSize(3, 1) << QRect(0, 333, 996, 333);
    QTest::newRow("a canvas without width prints nothing") << QSize(4800, 6600) << QSize(0, 600) << QRect();
}

void PrintingTest::placement()
{
    QFETCH(QSize, page);
    QFETCH(QSize, canvas);
    QFETCH(QRect, expected);
    QCOMPARE(printPlacement(page.width(), page.height(), canvas.width(), canvas.height()), expected);
}

void PrintingTest::pageShowsTheCanvasAcrossTheWidth()
{
    QTemporaryDir folder;
    TestWindow w;
    setCanvasClientSize(w, QSize(800, 480));
    showImage(w, halvesPicture());
    PdfPage page = printToPdf(w, folder.path());
    QVERIFY(!page.image.isNull());
    QVERIFY(w->isVisible());
    const QRectF b = page.band;
    // Across the printable width (less 5 printer pixels), centred on the printable height, as
    // high as the canvas's proportions make it.
    QVERIFY(std::abs(b.left() - page.printable.left()) < 0.5);
    QVERIFY(std::abs(b.width() - page.printable.width()) < 1);
    QVERIFY(std::abs(b.center().y() - page.printable.center().y()) < 0.5);
    QVERIFY(std::abs(b.height() - b.width() * 480 / 800) < 1);
    auto at = [&](double fx, double fy) {
        return grey(page.image, {b.left() + fx * b.width(), b.top() + fy * b.height()});
    };
    // Inside the band: the dark and light halves under the grey bar.
    QVERIFY(at(0.25, 0.6) < 40);
    QVERIFY(at(0.75, 0.6) > 220);
    QVERIFY(std::abs(at(0.25, 0.1) - 128) < 20);
    QVERIFY(std::abs(at(0.75, 0.1) - 128) < 20);
    // Paper above and below it, a few page pixels away.
    QCOMPARE(grey(page.image, {b.left() + 0.25 * b.width(), b.top() - 3}), 255);
    QCOMPARE(grey(page.image, {b.left() + 0.25 * b.width(), b.bottom() + 3}), 255);
    // The band starts at the left margin and spans the printable width.
    QVERIFY(grey(page.image, {b.left() + 2, b.top() + 0.6 * b.height()}) < 40);
    QCOMPARE(grey(page.image, {b.left() - 3, b.top() + 0.6 * b.height()}), 255);
    QVERIFY(grey(page.image, {b.right() - 2, b.top() + 0.6 * b.height()}) > 220);
}

void PrintingTest::abortLeavesThePageWithoutThePicture()
{
    QTemporaryDir folder;
    TestWindow w;
    setCanvasClientSize(w, QSize(800, 480));
    showImage(w, halvesPicture());
    bool mainWindowHidden = false;
    bool boxFound = false;
    QTimer::singleShot(0, [&] {
        mainWindowHidden = !w->isVisible();
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() != "PRINTDLG" || !w->isVisible())
                continue;
            boxFound = true;
            QTest::mouseClick(w->findChild<QPushButton*>("1000"), Qt::LeftButton);
        }
    });
    PdfPage page = printToPdf(w, folder.path());
    QVERIFY(boxFound);
    QVERIFY(mainWindowHidden);
    QVERIFY(w->isVisible());
    for (QWidget* w : QApplication::topLevelWidgets())
        QVERIFY(w->objectName() != "PRINTDLG" || !w->isVisible());
    // Aborted before the picture was drawn: a PDF printer cannot cancel, so the page is there,
    // blank.
    QVERIFY(!page.image.isNull());
    const QRectF b = page.band;
    QCOMPARE(grey(page.image, {b.left() + 0.25 * b.width(), b.top() + 0.6 * b.height()}), 255);
}

void PrintingTest::printButtonGoesThroughThePrintDialog_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("printed to a file") << true;
    QTest::newRow("cancelled") << false;
}

void PrintingTest::printButtonGoesThroughThePrintDialog()
{
    QFETCH(bool, accept);
    QTemporaryDir folder;
    const QString pdf = folder.filePath("button.pdf");
    TestWindow w;
    ImageEntry& entry = showImage(w, halvesPicture());
    entry.contours = {{{{10, 10}, {10, 50}, {50, 50}}, 0}};  // "Print" needs an outline
    w->refreshView();
    bool asked = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QPrintDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        asked = dialog->minPage() == 1 && dialog->maxPage() == 1 && dialog->printer()->copyCount() == 1;
        if (!accept)
            return dialog->reject();
        // Without a print server the dialog prints to a file, named in its own edit.
        dialog->findChild<QLineEdit*>("filename")->setText(pdf);
        dialog->accept();
    });
    w.click("VIEWDLG", 1006);
    QVERIFY(asked);
    QVERIFY(w->isVisible());
    QCOMPARE(QFile::exists(pdf), accept);
    if (accept) {
        QImage page = renderPage(pdf, folder.path());
        int dark = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                dark += qGray(page.pixel(x, y)) < 40;
        QVERIFY(dark > 100);
    }
}

QTEST_MAIN(PrintingTest)
#include "printing_qtest.moc"
