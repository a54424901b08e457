// The Haar tab driving the real window: "Start" writes the samples and trains through the
// recorded command line, a second "Start" continues the folder, "Detect" adds the objects as
// contours.
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

#include "../../bench/haar_data.h"
#include "../shell/workstation_fixture.h"
#include "detection/sample_file.h"
#include "detection/stage_files.h"
#include "document/ui/line_interrupt.h"
#include "document/batch.h"
#include "document/tiff_codec.h"

namespace tarkel::test {

class HaarTabTest : public QObject {
    Q_OBJECT

private:
    void setEdit(TestWindow& w, int id, const char* text)
    {
        auto* edit = w.at<QLineEdit>("HAARDLG", id);
        edit->clear();
        QTest::keyClicks(edit, QString::fromLatin1(text));
    }
    std::string path(const char* name) { return folder_.filePath(QString::fromLatin1(name)).toStdString(); }

private slots:
    void initTestCase()
    {
        QVERIFY(writeTiffFile(path("samples.tif"), haardata::positives({20, 20}, 40, 21)));
        QVERIFY(writeTiffFile(path("bg.tif"), haardata::backgrounds(12, 60, 60, 22)));
    }

    // A fresh tab holds the values atl trains and detects with when no option is given.
    void aFreshTabHoldsAtlsDefaults()
    {
        QSettings(QStringLiteral("Tarkel"), QStringLiteral("Tarkel")).clear();
        TestWindow w;
        const std::pair<int, const char*> edits[] = {{1011, "20"},  {1012, "20"}, {1006, "10"},
                                                     {1004, "995"}, {1005, "50"}, {1014, "1"},
                                                     {1008, "110"}, {1009, "3"},  {1010, "0"}};
        for (auto [id, text] : edits)
            QCOMPARE(w.at<QLineEdit>("HAARDLG", id)->text(), QString::fromLatin1(text));
        QCOMPARE(w.at<QComboBox>("HAARDLG", 1013)->currentText(), QStringLiteral("Gentle"));
    }

    void startTrainsStopsAndContinues()
    {
        TestWindow w({QString::fromStdString(path("samples.tif"))});
        auto console = [&] { return w.at<QPlainTextEdit>("MAINDLG", 1070); };
        QVERIFY(w.at<QWidget>("HAARDLG", 1001)->isEnabled());
        w->setHaarSampleSize({20, 20});  // as the contour tab's "Put" sets it
        setEdit(w, 1004, "995");
        setEdit(w, 1005, "50");
        setEdit(w, 1006, "3x");  // digits only
        QCOMPARE(w.at<QLineEdit>("HAARDLG", 1006)->text(), QStringLiteral("3"));
        setEdit(w, 1014, "1");
        w.at<QComboBox>("HAARDLG", 1013)->setCurrentIndex(1);  // "Logit"

        // Cancelling the background dialog, then the folder dialog, runs nothing.
        w.click("HAARDLG", 1001);
        w.files.opened.push_back({path("bg.tif")});
        w.click("HAARDLG", 1001);
        QVERIFY(w.app().batchText.empty());

        // A first run of one stage, then "Start" with three continues after it.
        const std::string folder = path("cells");
        setEdit(w, 1006, "1");
        w.files.opened.push_back({path("bg.tif")});
        w.files.folders.push_back(folder);
        w.click("HAARDLG", 1001);
        QVERIFY(std::filesystem::exists(path("cells.vec")));
        QCOMPARE(countStageFiles(folder), 1);
        setEdit(w, 1006, "3");
        w.app().batchText.clear();
        w.app().batchIndex.clear();
        w.files.opened.push_back({path("bg.tif")});
        w.files.folders.push_back(folder);
        w.click("HAARDLG", 1001);
        const std::string line = "\"" + folder + "\" \"" + path("cells.vec") + "\" \"" + path("bg.tif") +
                                 "\" 40 3 0 1 995 50 90 2 0 1 20 20 2 2 2 500 cvCreateTreeClassifier";
        QCOMPARE(QString::fromStdString(w.app().batchText), QString::fromStdString(line + " "));
        QVERIFY(console()->toPlainText().contains(QStringLiteral("Stage 0 loaded")));
        QVERIFY(console()->toPlainText().contains(QStringLiteral("Stage 2: ")));
        QCOMPARE(countStageFiles(folder), 3);
        QVERIFY(std::filesystem::exists(path("cells.xml")));
    }

    void detectAddsTheObjectsAsContours()
    {
        std::vector<cv::Rect> places;
        QVERIFY(writeTiffFile(path("scene.tif"), {haardata::scene({160, 120}, {20, 20}, 2, 23, places)}));
        const std::string folder = path("all");
        writeText(stageFilePath(folder, 0),
                  "1\n1\n2\n0 0 4 4 0 -1\n2 0 2 4 0 2\nhaar_x2\n0.000000e+00 0 -1\n"
                  "1.000000e+00 1.000000e+00 \n0.000000e+00\n\n-1\n-1\n");
        TestWindow w({QString::fromStdString(path("scene.tif"))});
        w->setHaarSampleSize({20, 20});
        setEdit(w, 1008, "150");
        setEdit(w, 1009, "0");
        setEdit(w, 1010, "40");
        w.click("HAARDLG", 1007);  // cancelled
        QVERIFY(w.app().batchText.empty());
        w.files.opened.push_back({folder});
        // While the line runs (its echo reaches the console), the status line names the work.
        auto* work = w->findChild<QLabel*>(QStringLiteral("workStatus"));
        QStringList shown;
        QObject::connect(w.at<QPlainTextEdit>("MAINDLG", 1070), &QPlainTextEdit::textChanged,
                         [&] { shown.append(work->text()); });
        w.click("HAARDLG", 1007);
        QVERIFY(shown.contains(QStringLiteral("Detecting objects \u2013 Esc stops it")));
        QCOMPARE(work->text(), QString());
        QCOMPARE(w.files.lastFilters.front().patterns, QStringLiteral("*.xml"));
        QCOMPARE(QString::fromStdString(w.app().batchText),
                 QString::fromStdString("\"" + folder + "\" 20 20 150 0 40 cvHaarDetectObjects "));
        QVERIFY(!w.app().current->contours.empty());
        QCOMPARE(w.app().current->contours.front().colour, 200);
    }

    // Esc reaches the running line in the same poll as another tick of the window's timer, as when
    // painting the console takes long: training stops before its next stage, detection before its
    // next scale, and the line ends interrupted. The events are queued before the line runs, so
    // the first poll delivers them in this order.
    void escapeStopsTrainingAndDetection()
    {
        std::vector<cv::Rect> places;
        QVERIFY(writeTiffFile(path("big.tif"), {haardata::scene({640, 480}, {20, 20}, 4, 24, places)}));
        const std::string accepting = path("accepting");
        writeText(stageFilePath(accepting, 0),
                  "1\n1\n2\n0 0 4 4 0 -1\n2 0 2 4 0 2\nhaar_x2\n0.000000e+00 0 -1\n"
                  "1.000000e+00 1.000000e+00 \n0.000000e+00\n\n-1\n-1\n");
        TestWindow w({QString::fromStdString(path("big.tif"))});
        const std::string stopped = path("stopped");
        const struct {
            const char* title;
            const char* word;
            std::string line;
        } cases[] = {
            {"training", "CVCREATETREECLASSIFIER",
             "\"" + stopped + "\" \"" + path("stopped.vec") + "\" \"" + path("bg.tif") +
                 "\" 40 3 0 1 995 50 90 2 0 1 20 20 3 2 2 500 cvCreateTreeClassifier"},
            {"detection", "CVHAARDETECTOBJECTS", "\"" + accepting + "\" 20 20 105 0 0 cvHaarDetectObjects"},
        };
        QVERIFY(writeSampleFile(path("stopped.vec"), haardata::positives({20, 20}, 40, 21), {20, 20}).empty());
        auto* console = w.at<QPlainTextEdit>("MAINDLG", 1070);
        TimerTick tick(*w.app().interp);
        for (const auto& c : cases) {
            InterruptibleLine running(*w.app().interp);
            tick.raise();  // the tick that asks for the first poll
            QCoreApplication::postEvent(w.window.get(),
                                        new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            QCoreApplication::postEvent(&tick, new QEvent(QEvent::User));
            QVERIFY2(!executeAndRecord(w.app(), c.line), c.title);
            QVERIFY2(console->toPlainText().endsWith(QStringLiteral("\nInterrupted.\nWalkback:\n   ") +
                                                     QString::fromLatin1(c.word) + QStringLiteral("\n")),
                     c.title);
        }
        QCOMPARE(countStageFiles(stopped), 0);
        QVERIFY(!std::filesystem::exists(path("stopped.xml")));
        QVERIFY(w.app().current->contours.empty());
        QVERIFY(w.app().batchText.empty());
    }

private:
    // Does what the window's poll timer does when it ticks: asks the running line for a poll.
    struct TimerTick : QObject {
        explicit TimerTick(InterpState& s) : st(s) {}
        void raise()
        {
            st.pollRequested.store(true);
            st.interruptRequested.store(true);
        }
        bool event(QEvent* e) override
        {
            if (e->type() != QEvent::User)
                return QObject::event(e);
            raise();
            return true;
        }
        InterpState& st;
    };
    static void writeText(const std::string& file, const std::string& text)
    {
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        std::ofstream(file, std::ios::binary) << text;
    }
    QTemporaryDir folder_;
};

}  // namespace tarkel::test

QTEST_MAIN(tarkel::test::HaarTabTest)
#include "haar_tab_qtest.moc"
