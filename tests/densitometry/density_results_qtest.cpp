// The density tab's "Results" window's "Save...": both tables saved after the save dialog, the
// same as atl writes them, and Esc stopping long work without writing anything.
#include <QComboBox>
#include <QLineEdit>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <opencv2/imgproc.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../shell/workstation_fixture.h"
#include "document/image_io.h"
#include "document/tiff_codec.h"

namespace tarkel::test {

namespace {

std::string readAll(const std::string& path)
{
    // The file is read in binary mode so that line endings compare byte for byte. A file that
    // cannot be opened reads as empty text.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Pages of dark discs on a light ground, a different number on each.
std::string writeDiscStack(const std::string& path, int pages)
{
    std::vector<cv::Mat> stack;
    for (int p = 0; p < pages; ++p) {
        cv::Mat page(80, 120, CV_8UC1, cv::Scalar(200));
        // Page p gets p % 3 + 1 discs of radius 9, with grey levels 30, 50 and 70. Three pages
        // therefore hold 1 + 2 + 3 = 6 discs.
        for (int i = 0; i <= p % 3; ++i)
            cv::circle(page, {20 + 35 * i, 40}, 9, cv::Scalar(30 + 20 * i), cv::FILLED);
        stack.push_back(page);
    }
    // qFatal aborts the run, since no test can proceed without the stack.
    if (!writeTiffFile(path, stack))
        qFatal("cannot write %s", path.c_str());
    return path;
}

}  // namespace

class DensityResultsTest : public QObject {
    Q_OBJECT

private:
    // The window with a stack open and the mask-and-trace script run on every page.
    void traceEveryPage(TestWindow& w)
    {
        // This adds the folder where initTestCase wrote count.atl. Clicking 1040 and activating
        // the first entry of combo 1042 then runs that script.
        w.files.folders.push_back(scripts_.path().toStdString());
        w.click("MAINDLG", 1040);
        // The signal is emitted directly with index 0, standing in for a user's choice without
        // opening the combo's popup.
        emit w.at<QComboBox>("MAINDLG", 1042)->activated(0);
    }

    // "Results" opens the results window; its "Save..." runs the save dialog.
    void saveResults(TestWindow& w)
    {
        // The results window stays open between calls, so Results is clicked only the first time;
        // later calls reuse the same window.
        if (!w->findChild<QWidget*>(QStringLiteral("RESULTSDLG")))
            w.click("STATDLG", 1010);
        auto* window = w->findChild<QWidget*>(QStringLiteral("RESULTSDLG"));
        QVERIFY(window);
        // The save dialog takes the next path queued in w.files.saved. With none queued, as in the
        // second call of the first test, it acts as cancelled.
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("save")), Qt::LeftButton);
    }

private slots:
    // The script is written once before all the tests. Both the window and the atl process run
    // this same file, so their outputs can be compared.
    void initTestCase() { std::ofstream(scripts_.filePath("count.atl").toStdString()) << "125 _mask\n50 0 _trace\n"; }

    void resultsSavesBothTablesAsAtlDoes()
    {
        std::string stack = writeDiscStack(folder_.filePath("stack.tif").toStdString(), 3);
        TestWindow w({QString::fromStdString(stack)});
        auto* results = w.at<QPushButton>("STATDLG", 1010);
        QCOMPARE(results->text(), QStringLiteral("Results"));
        QVERIFY(!results->isEnabled());  // like "Calc": nothing to measure yet
        traceEveryPage(w);
        QVERIFY(results->isEnabled());

        std::string chosen = folder_.filePath("r.csv").toStdString();
        w.files.saved.push_back(chosen);
        saveResults(w);
        QCOMPARE(w.files.lastFilters.front().patterns, QStringLiteral("*.csv"));
        QVERIFY(w.ui.warnings.empty());

        // This is a base name without extension; atl is given separate paths for the results table
        // and the summary.
        std::string fromAtl = folder_.filePath("atl").toStdString();
        QProcess atl;
        atl.start(
            QStringLiteral(TARKEL_ATL_PATH),
            {QStringLiteral("--open"), QString::fromStdString(stack), QStringLiteral("--script"),
             scripts_.filePath("count.atl"), QStringLiteral("--results"), QString::fromStdString(fromAtl + ".csv"),
             QStringLiteral("--summary"), QString::fromStdString(fromAtl + "_summary.csv")});
        // The wait allows up to 60 seconds for the atl process to finish.
        QVERIFY(atl.waitForFinished(60000));
        QCOMPARE(atl.exitCode(), 0);
        std::string table = readAll(chosen);
        // Seven lines are expected: one header line plus one row per disc, for the 1, 2 and 3
        // discs of the three pages.
        QCOMPARE(std::count(table.begin(), table.end(), '\n'), std::ptrdiff_t(1 + 1 + 2 + 3));
        QCOMPARE(table, readAll(fromAtl + ".csv"));
        // The window saves the summary beside the chosen file, named with "_summary" before the
        // extension, so r.csv gives r_summary.csv.
        QCOMPARE(readAll(folder_.filePath("r_summary.csv").toStdString()), readAll(fromAtl + "_summary.csv"));

        // A cancelled dialog writes nothing; a folder that does not exist is reported.
        std::filesystem::remove(chosen);
        saveResults(w);
        QVERIFY(!std::filesystem::exists(chosen));
        std::string nowhere = folder_.filePath("no/such/r.txt").toStdString();
        w.files.saved.push_back(nowhere);
        saveResults(w);
        // The one failed save adds two warnings, the first being the chosen path, a bar, and the
        // message.
        QCOMPARE(w.ui.warnings.size(), size_t(2));
        QCOMPARE(w.ui.warnings.front(), nowhere + "|Unable to save!");
    }

    // "Measure on" beside "Results": the grey levels of another stack's pages for "Calc" and
    // "Results"; a stack that does not fit is refused at Calc; a cancelled choice measures the
    // images themselves again.
    void measureOnChoosesWhereTheGreyLevelsComeFrom()
    {
        std::string stack = writeDiscStack(folder_.filePath("own.tif").toStdString(), 2);
        std::vector<cv::Mat> pages = loadImagePages(stack);
        for (cv::Mat& page : pages)
            page = 255 - page;
        const std::string inverted = folder_.filePath("inverted.tif").toStdString();
        QVERIFY(writeTiffFile(inverted, pages));
        // A single page does not match the two open images, so this stack is refused when Calc is
        // clicked.
        const std::string single = writeDiscStack(folder_.filePath("single.tif").toStdString(), 1);
        TestWindow w({QString::fromStdString(stack)});
        auto* measureOn = w.at<QPushButton>("STATDLG", 1011);
        QCOMPARE(measureOn->text(), QStringLiteral("Measure on"));
        QVERIFY(!measureOn->isEnabled());
        traceEveryPage(w);
        QVERIFY(measureOn->isEnabled());
        // The lambda clicks Calc (1001) and reads the foreground mean from field 1005.
        auto foreground = [&] {
            w.click("STATDLG", 1001);
            return w.at<QLineEdit>("STATDLG", 1005)->text().toDouble();
        };
        const double own = foreground();

        w.files.opened.push_back({inverted});
        w.click("STATDLG", 1011);
        QCOMPARE(w.at<QLineEdit>("STATDLG", 1012)->text(), QString::fromStdString(inverted));
        // Both texts are rounded to one decimal, so they may differ by up to 0.1; the 1e-9 allows
        // for floating-point error.
        QVERIFY(std::abs(foreground() - (255 - own)) <= 0.1 + 1e-9);
        std::string chosen = folder_.filePath("inverted.csv").toStdString();
        w.files.saved.push_back(chosen);
        saveResults(w);
        QVERIFY(std::filesystem::exists(chosen));

        w.files.opened.push_back({single});
        w.click("STATDLG", 1011);
        w.click("STATDLG", 1001);
        // This is the first warning in this window, so Measure on accepted the file and only Calc
        // reported the mismatch.
        QCOMPARE(w.ui.warnings.size(), size_t(1));
        QCOMPARE(w.ui.warnings.front(),
                 single + "|The pages of this file do not match the open images in number and size.");

        w.click("STATDLG", 1011);  // cancelled
        QVERIFY(w.at<QLineEdit>("STATDLG", 1012)->text().isEmpty());
        // Once the choice is cleared, the images' own grey levels give exactly the first value
        // again.
        QCOMPARE(foreground(), own);
    }

    void escStopsLongWorkWithoutWriting()
    {
        // Forty pages make the measuring long enough for a progress dialog to appear.
        std::string stack = writeDiscStack(folder_.filePath("long.tif").toStdString(), 40);
        TestWindow w({QString::fromStdString(stack)});
        traceEveryPage(w);
        std::string chosen = folder_.filePath("long.txt").toStdString();
        w.files.saved.push_back(chosen);
        bool shown = false;
        // The zero-delay timer fires once the event loop runs, which is while the progress dialog
        // is up. It records whether the dialog was visible and presses Esc on it.
        auto escapeProgress = [&] {
            shown = false;
            QTimer::singleShot(0, [&] {
                auto* progress = w->findChild<QProgressDialog*>();
                shown = progress && progress->isVisible();
                if (progress)
                    QTest::keyClick(progress, Qt::Key_Escape);
            });
        };
        // The timer must be set before the click, because the click does not return until the
        // measuring ends or is cancelled.
        escapeProgress();  // opening the window measures too
        w.click("STATDLG", 1010);
        QVERIFY(shown);
        escapeProgress();
        saveResults(w);
        QVERIFY(shown);
        QVERIFY(!std::filesystem::exists(chosen));
        QVERIFY(!std::filesystem::exists(folder_.filePath("long_summary.txt").toStdString()));
        // After the cancel, no progress dialog is left among the window's children.
        QVERIFY(w->findChild<QProgressDialog*>() == nullptr);
    }

private:
    // Each QTemporaryDir deletes its folder and contents when the test object is destroyed.
    QTemporaryDir folder_, scripts_;
};

}  // namespace tarkel::test

QTEST_MAIN(tarkel::test::DensityResultsTest)
#include "density_results_qtest.moc"
