// A user's whole road through the window, with the mouse only: open the sample stack, threshold
// it with the tracker, trace, smooth, measure, save the annotation and the Batch, undo, print.
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPrinter>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QTabBar>
#include <QTemporaryDir>

#include <fstream>
#include <sstream>

#include "document/batch.h"
#include "annotation/ui/printing.h"
#include "workstation_fixture.h"

namespace tarkel::test {
namespace {

std::string readText(const QString& path)
{
    std::ifstream in(path.toStdString());
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

class UserRoadTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QSettings(QStringLiteral("Tarkel"), QStringLiteral("Tarkel")).clear(); }

    void openTraceSmoothMeasureSaveUndoPrint()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        TestWindow w;
        AppState& app = w.app();

        // Open: every page of the stack, the last one current.
        w.files.opened.push_back({QDir::cleanPath(TARKEL_TEST_DATA "/../../samples/cells.tif").toStdString()});
        w.click("MAINDLG", 1010);
        QCOMPARE(app.images.size(), size_t(3));
        QVERIFY(app.current == app.images.back().get());
        QVERIFY(w.at<QLineEdit>("MAINDLG", 1051)->text().startsWith(QStringLiteral("Size:120-90, gray, #0, Tot:3")));

        // Mask through the tracker: the popup opens at the tab tracker's value and a click
        // commits that value.
        w.at<QSlider>("BMPDLG", 1016)->setValue(150);
        w.click("BMPDLG", 1014);
        QWidget* popup = QApplication::activePopupWidget();
        QVERIFY(popup);
        QTest::mouseClick(popup, Qt::LeftButton, {}, popup->mapFromGlobal(QCursor::pos()));
        QVERIFY(!QApplication::activePopupWidget());
        QVERIFY(!app.current->mask.empty());

        // Trace: outlines over the image as loaded.
        QVERIFY(w.at<QPushButton>("BMPDLG", 1017)->isEnabled());
        w.click("BMPDLG", 1017);
        const size_t traced = app.current->contours.size();
        QVERIFY(traced >= 3);
        QCOMPARE(cv::norm(app.current->raster, app.current->loadedCopy, cv::NORM_INF), 0.0);
        const std::vector<Contour> tracedContours = app.current->contours;

        // Smooth from the Contours tab.
        w.at<QTabBar>("MAINDLG", 1061)->setCurrentIndex(1);
        QVERIFY(w.dialog("CONTDLG")->isVisible());
        w.at<QSlider>("CONTDLG", 1009)->setValue(30);
        w.click("CONTDLG", 1015);
        const std::vector<std::string> recorded = splitBatchLines(app.batchText, app.batchIndex);
        QCOMPARE(recorded.size(), size_t(3));
        QCOMPARE(recorded[0], std::string("150 _mask"));
        QCOMPARE(recorded[1], std::string("150 0 _trace"));
        QCOMPARE(recorded[2], std::string("30 _smooth"));
        bool moved = false;
        for (size_t i = 0; i < traced; ++i)
            moved = moved || app.current->contours[i].points != tracedContours[i].points;
        QVERIFY(moved);

        // Measure: the objects of all three pages.
        QVERIFY(w.at<QPushButton>("STATDLG", 1001)->isEnabled());
        w.click("STATDLG", 1001);
        QCOMPARE(w.at<QLineEdit>("STATDLG", 1002)->text().toInt(), static_cast<int>(traced));
        QVERIFY(w.at<QLineEdit>("STATDLG", 1006)->text().toDouble() < 0);  // log10(fg / bg): dark objects, light ground

        // Save the annotation and the Batch.
        const QString yml = folder.filePath("cells.yml"), batch = folder.filePath("cells.atl");
        w.files.saved.push_back(yml.toStdString());
        w.click("MAINDLG", 1021);
        QVERIFY(readText(yml).rfind("%YAML:1.0", 0) == 0);
        QVERIFY(readText(yml).find("vtx") != std::string::npos);
        w.files.saved.push_back(batch.toStdString());
        w.click("MAINDLG", 1041);
        QCOMPARE(readText(batch), std::string("150 _mask\n150 0 _trace\n30 _smooth\n"));

        // Undo: the Batch without its last line, replayed on the image as loaded.
        QVERIFY(w.at<QPushButton>("MAINDLG", 1030)->isEnabled());
        w.click("MAINDLG", 1030);
        QCOMPARE(splitBatchLines(app.batchText, app.batchIndex).size(), size_t(2));
        QCOMPARE(app.current->contours.size(), traced);
        for (size_t i = 0; i < traced; ++i)
            QVERIFY(app.current->contours[i].points == tracedContours[i].points);
        QVERIFY(w.ui.warnings.empty());

        // Print what the canvas shows to a PDF page; the page is not blank.
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(folder.filePath("page.pdf"));
        QVERIFY(printCanvasOn(*w, printer));
        QProcess pdftoppm;
        pdftoppm.start("pdftoppm",
                       {"-r", "20", "-png", "-singlefile", folder.filePath("page.pdf"), folder.filePath("page")});
        QVERIFY(pdftoppm.waitForFinished(30000));
        QCOMPARE(pdftoppm.exitCode(), 0);
        QImage page(folder.filePath("page.png"));
        QVERIFY(!page.isNull());
        int darkest = 255;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                darkest = std::min(darkest, qGray(page.pixel(x, y)));
        QVERIFY(darkest < 128);  // the cells, or the outlines round them
    }
};

}  // namespace tarkel::test

QTEST_MAIN(tarkel::test::UserRoadTest)
#include "user_road_qtest.moc"
