// The main window driven through its real controls: the console, Undo, the tab strips, the image
// group and its spinner, the status line, the enabling, the script folder, the start-up argument,
// the density tab, the annotation group and the label edit.
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include <fstream>

#include "annotation/gesture.h"
#include "annotation/ui/canvas_widget.h"
#include "shell/ui/console_widget.h"
#include "document/ui/up_down_control.h"
#include "workstation_fixture.h"

namespace tarkel::test {
namespace {

// Builds a four-corner Contour running top-left, top-right, bottom-right, bottom-left from the two
// opposite corners, for tests that need an outline without drawing it.
Contour rectangle(int x0, int y0, int x1, int y1) { return Contour{{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}, 0}; }

// The temporary stream is closed at the end of the statement, so the file is complete before the
// next line uses it.
void writeText(const QString& path, const std::string& content) { std::ofstream(path.toStdString()) << content; }

// Types the text, then presses Return, because the console and the label edit act only on Enter.
void typeLine(QWidget* edit, const QString& line)
{
    QTest::keyClicks(edit, line);
    QTest::keyClick(edit, Qt::Key_Return);
}

}  // namespace

// Drives a real main window through TestWindow: controls are found by dialog name and numeric id,
// and file dialogs are answered from queues set up in advance.
class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Every test starts without stored settings and in a folder of its own.
    void init()
    {
        // Removes stored settings such as the "Script" folder set by the start-up test, so one
        // test's settings cannot move the next test's current directory.
        QSettings(QStringLiteral("Tarkel"), QStringLiteral("Tarkel")).clear();
        QVERIFY(folder_.isValid());
    }

    // Console lines are evaluated on Enter, but unlike button commands they are not added to the
    // recorded batch.
    void consoleEnterEvaluatesTheLastLineWithoutRecording()
    {
        TestWindow w;
        auto* console = w.at<ConsoleWidget>("MAINDLG", 1070);
        typeLine(console, QStringLiteral("2 3 + ."));
        // The output lands at the end of the line, then Enter's line break follows.
        QCOMPARE(console->toPlainText(), QStringLiteral("2 3 + .5 \n"));
        // A failing line prints the error and then echoes the line it could not run.
        typeLine(console, QStringLiteral("1 0 /"));
        QVERIFY(console->toPlainText().contains(QStringLiteral("Divide by zero.")));
        QVERIFY(console->toPlainText().contains(QStringLiteral("Unable to 1 0 /")));
        // With nothing recorded, console lines can't be undone or replayed.
        QVERIFY(w.app().batchText.empty());
        QVERIFY(w.app().batchIndex.empty());
    }

    void escapeStopsAnEndlessLine()
    {
        TestWindow w;
        auto* console = w.at<ConsoleWidget>("MAINDLG", 1070);
        // Defines L as a loop with no exit, so calling it runs until interrupted.
        typeLine(console, QStringLiteral(": L BEGIN AGAIN ;"));
        QTest::keyClicks(console, QStringLiteral("L"));
        // The Esc press is timed to arrive while the line is running, so it reaches the console
        // only if the running line still lets Qt events through.
        QTimer::singleShot(300, console, [console] { QTest::keyClick(console, Qt::Key_Escape); });
        // Should Esc not get through, the line is stopped anyway, so the test fails, not hangs.
        QTimer fallback;
        bool escapeLost = false;
        fallback.setSingleShot(true);
        connect(&fallback, &QTimer::timeout, [&] {
            escapeLost = true;
            w.app().interp->interruptRequested.store(true);
        });
        // Ten seconds is far beyond the 300 ms Esc timer, so the fallback fires only when Esc was
        // lost.
        fallback.start(10000);
        QTest::keyClick(console, Qt::Key_Return);  // returns only once the line has stopped
        QVERIFY(!escapeLost);
        QVERIFY(console->toPlainText().contains(QStringLiteral("Interrupted.")));
        // Once interrupted, the window must no longer report itself busy, or later input would be
        // refused.
        QVERIFY(!MainWindow::busy());
        // The interpreter still evaluates normally after an interrupt.
        typeLine(console, QStringLiteral("7 ."));
        QVERIFY(console->toPlainText().endsWith(QStringLiteral("7 .7 \n")));
    }

    void undoNeedsTwoRecordedCommands()
    {
        TestWindow w({QString::fromStdString(writeGreyImage(folder_.filePath("a.bmp"), 20, 10, 100))});
        // The contour is set directly, not through a command, so it is not in the recording that
        // Undo replays.
        w.app().current->contours = {rectangle(2, 2, 8, 6)};
        w->refreshView();
        auto* undo = w.at<QPushButton>("MAINDLG", 1030);
        auto* console = w.at<ConsoleWidget>("MAINDLG", 1070);
        // Enter in an edit other than the console and the label edit reaches nothing.
        typeLine(w.at<QLineEdit>("CONTDLG", 1013), QStringLiteral("100"));
        // The typed 100 stays in its edit and is used by the next button click.
        QVERIFY(console->toPlainText().isEmpty());

        w.click("CONTDLG", 1011);
        // The button records and echoes a command built from the edit, with 0 as the first
        // argument.
        QCOMPARE(console->toPlainText(), QStringLiteral("0 100 _range \n"));
        QCOMPARE(w.app().batchIndex.size(), size_t(1));
        // With one recorded command, Undo stays disabled; it enables from the second command
        // onward.
        QVERIFY(!undo->isEnabled());
        w.click("CONTDLG", 1011);
        QCOMPARE(w.app().batchIndex.size(), size_t(2));
        QVERIFY(undo->isEnabled());

        // Undo drops the last recorded command and rebuilds the image by replaying the rest.
        QTest::mouseClick(undo, Qt::LeftButton);
        QCOMPARE(w.app().batchIndex.size(), size_t(1));
        QVERIFY(!undo->isEnabled());
        // Undo rebuilds from the image as loaded: the contour made by hand is gone.
        QVERIFY(w.app().current->contours.empty());
    }

    // Strip 1060 switches VIEWDLG, VIDEODLG and DBDLG (tabs 0 to 2); strip 1061 switches BMPDLG
    // and CONTDLG; choosing on one strip leaves the other strip's page as it was.
    void tabStripsSwitchOnlyTheirOwnPages()
    {
        TestWindow w;
        auto visible = [&](const char* page) { return w.dialog(page)->isVisible(); };
        auto choose = [&](int strip, int tab) {
            auto* bar = w.at<QTabBar>("MAINDLG", strip);
            // Clicks the middle of the tab's rectangle, as a user would.
            QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(tab).center());
            QCOMPARE(bar->currentIndex(), tab);
        };
        QVERIFY(visible("VIEWDLG") && visible("BMPDLG") && visible("STATDLG"));
        QVERIFY(!visible("VIDEODLG") && !visible("DBDLG") && !visible("CONTDLG") && !visible("HAARDLG"));

        choose(1060, 2);
        QVERIFY(visible("DBDLG") && !visible("VIEWDLG") && !visible("VIDEODLG"));
        QVERIFY(visible("BMPDLG") && visible("STATDLG"));
        choose(1061, 1);
        QVERIFY(visible("CONTDLG") && !visible("BMPDLG") && visible("DBDLG"));
        choose(1060, 0);
        QVERIFY(visible("VIEWDLG") && !visible("DBDLG") && !visible("VIDEODLG") && visible("CONTDLG"));
    }

    // The tooltips show always, also while another window is the active one.
    void tooltipsShowWhileAnotherWindowIsActive()
    {
        // Showing another widget and making it active puts the main window in the background
        // before hovering.
        TestWindow w;
        QWidget other;
        other.show();
        QApplication::setActiveWindow(&other);
        QVERIFY(!w->isActiveWindow());
        QWidget* open = w.at<QWidget>("MAINDLG", 1010);
        QTest::mouseMove(open, QPoint(5, 5));
        // Two moves over the button give a hover, which is what starts a tooltip.
        QTest::mouseMove(open, QPoint(6, 5));
        // Tooltips appear after a delay, so the check polls until the tip is shown.
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), QStringLiteral("Open bitmap file (Ctrl+O)"));
        // Hides the tooltip so it does not carry over into the next test.
        QToolTip::hideText();
    }

    void imageSpinnerClampsAndCloseKeepsTheCurrentImage()
    {
        QStringList names;
        for (int width : {20, 30, 40})
            names << QString::fromStdString(
                writeGreyImage(folder_.filePath(QStringLiteral("i%1.bmp").arg(width)), width, 10, 50));
        TestWindow w(names);
        QCOMPARE(w.app().images.size(), size_t(3));
        auto* spin = w.at<UpDownControl>("MAINDLG", 1014);
        auto* index = w.at<QLineEdit>("MAINDLG", 1013);
        auto* status = w.at<QLineEdit>("MAINDLG", 1050);
        auto press = [&](const char* arrow, int times) {
            for (int i = 0; i < times; ++i)
                QTest::mouseClick(spin->findChild<QToolButton*>(QLatin1String(arrow)), Qt::LeftButton);
        };
        // The last image opened becomes the current one, so the index starts at 2.
        QCOMPARE(index->text(), QStringLiteral("2"));
        press("up", 1);  // beyond the last: the last stays
        QCOMPARE(indexOf(w.app(), w.app().current), 2);
        // Four steps down from 2 would go to -2; the spinner clamps at 0.
        press("down", 4);  // below the first: the first
        QCOMPARE(indexOf(w.app(), w.app().current), 0);
        QCOMPARE(index->text(), QStringLiteral("0"));
        QCOMPARE(status->text(), names[0]);
        QTest::keyClick(index, Qt::Key_Up);  // the arrow keys of the number edit step too
        QCOMPARE(status->text(), names[1]);

        // Close removes every image except the current one, here the 30-wide image reached with
        // the arrow key.
        w.click("MAINDLG", 1012);
        QCOMPARE(w.app().images.size(), size_t(1));
        QCOMPARE(w.app().current->path, names[1].toStdString());
        QCOMPARE(w.app().current->raster.cols, 30);
        QCOMPARE(w.at<QLineEdit>("MAINDLG", 1051)->text(), QStringLiteral("Size:30-10, gray, #0, Tot:1"));
        // With a single image left, both Close and the spinner are disabled.
        QVERIFY(!w.at<QPushButton>("MAINDLG", 1012)->isEnabled());
        QVERIFY(!spin->isEnabled());
    }

    void openShowsTheImageInTheStatusFields()
    {
        TestWindow w;
        std::string grey = writeGreyImage(folder_.filePath("g.bmp"), 20, 10, 80);
        w.files.opened.push_back({grey});
        w.click("MAINDLG", 1010);
        // The open dialog is offered a filter list that begins with "All".
        QCOMPARE(w.files.lastFilters.front().name, QStringLiteral("All"));
        QCOMPARE(w.at<QLineEdit>("MAINDLG", 1050)->text(), QString::fromStdString(grey));
        QCOMPARE(w.at<QLineEdit>("MAINDLG", 1051)->text(), QStringLiteral("Size:20-10, gray, #0, Tot:1"));
        QCOMPARE(w.at<QComboBox>("MAINDLG", 1015)->itemText(0), QString::fromStdString(grey));

        std::string colour = folder_.filePath("c.bmp").toStdString();
        QVERIFY(saveImageFile(colour, cv::Mat(6, 8, CV_8UC3, cv::Scalar(1, 2, 3))));
        // "Close current image ?" is answered No: the first image stays.
        w.files.opened.push_back({colour});
        w.click("MAINDLG", 1010);
        // The second open adds an image and makes it current: 8 by 6, colour, 2 in total.
        QCOMPARE(w.at<QLineEdit>("MAINDLG", 1051)->text(), QStringLiteral("Size:8-6, Rgb, #0, Tot:2"));
        w.click("MAINDLG", 1010);  // a cancelled dialog opens nothing
        QCOMPARE(w.app().images.size(), size_t(2));
        QVERIFY(w.ui.warnings.empty());
    }

    // Each row gives the expected enabled state of one control with no image, with an image, and
    // with an image that has contours.
    void enablingFollowsTheDocument()
    {
        TestWindow w;
        struct Row {
            const char* dialog;
            int id;
            bool empty, image, outline;
        } rows[] = {
            {"MAINDLG", 1010, true, true, true},    {"MAINDLG", 1011, false, true, true},
            {"MAINDLG", 1032, false, true, true},   {"MAINDLG", 1022, false, false, true},
            {"MAINDLG", 1024, false, false, true},  {"MAINDLG", 1041, false, false, false},
            {"VIEWDLG", 1004, false, true, true},   {"VIEWDLG", 1005, false, false, true},
            {"VIEWDLG", 1003, false, false, false}, {"BMPDLG", 1016, false, true, true},
            {"CONTDLG", 1001, false, true, true},   {"CONTDLG", 1005, false, false, true},
            {"CONTDLG", 1021, false, false, true},  {"STATDLG", 1001, false, false, true},
            {"STATDLG", 1008, false, false, true},  {"HAARDLG", 1011, false, false, true},
            {"HAARDLG", 1007, false, true, true},  {"DBDLG", 1004, false, true, true},
            {"DBDLG", 1000, true, true, true},   {"VIDEODLG", 1005, false, false, false},
        };
        // The member pointer picks one column of the table; a mismatch fails with the dialog, the
        // id and the state, naming the row that failed.
        auto check = [&](bool Row::*state, const char* when) {
            for (const Row& row : rows)
                if (w.at<QWidget>(row.dialog, row.id)->isEnabled() != row.*state)
                    QFAIL(qPrintable(QStringLiteral("%1 %2 %3")
                                         .arg(QLatin1String(row.dialog))
                                         .arg(row.id)
                                         .arg(QLatin1String(when))));
        };
        check(&Row::empty, "without an image");
        w.files.opened.push_back({writeGreyImage(folder_.filePath("e.bmp"), 20, 10, 90)});
        w.click("MAINDLG", 1010);
        check(&Row::image, "with an image");
        // Two contours, one of them a single point, give the image an outline.
        w.app().current->contours = {Contour{{{1, 1}}, 0}, rectangle(2, 2, 6, 6)};
        w->refreshView();
        check(&Row::outline, "with an outline");
    }

    void scriptFolderListsAndRunsScripts()
    {
        QTemporaryDir scripts;
        writeText(scripts.filePath("b.atl"), "0 100 _range\n");
        writeText(scripts.filePath("a.atl"), "7 .\n");
        writeText(scripts.filePath("c.txt"), "8 .\n");
        writeText(scripts.filePath("d.ATL"), "9 .\n");
        TestWindow w({QString::fromStdString(writeGreyImage(folder_.filePath("s.bmp"), 20, 10, 90))});
        auto* combo = w.at<QComboBox>("MAINDLG", 1042);
        // The list stays disabled until a script folder is chosen.
        QVERIFY(!combo->isEnabled());
        w.files.folders.push_back(scripts.path().toStdString());
        w.click("MAINDLG", 1040);
        // Only .atl files are listed, matched without regard to case and sorted by name; c.txt is
        // left out.
        QCOMPARE(combo->count(), 3);
        QCOMPARE(combo->itemText(0), QStringLiteral("a.atl"));
        QCOMPARE(combo->itemText(2), QStringLiteral("d.ATL"));
        QVERIFY(combo->isEnabled());

        emit combo->activated(1);
        // Choosing b.atl runs it and records its text, with the line break turned into a blank.
        QCOMPARE(w.app().batchText, std::string("0 100 _range "));
        QCOMPARE(combo->currentIndex(), -1);  // the same script can be chosen again

        // A cancelled "Home" empties the folder but keeps the names, which still run from the
        // folder they were listed from.
        w.click("MAINDLG", 1040);
        QVERIFY(w.app().scriptFolder.empty());
        QCOMPARE(combo->count(), 3);
        emit combo->activated(0);
        // Scripts are recorded like buttons, so a second run gives two recorded commands.
        QCOMPARE(w.app().batchIndex.size(), size_t(2));
        QVERIFY(w.at<ConsoleWidget>("MAINDLG", 1070)->toPlainText().contains(QStringLiteral("7 . \n7 ")));
    }

    void startUpArgumentLoadsAScriptOrOpensImages()
    {
        // The relative start-up names below are taken against this folder.
        QDir::setCurrent(folder_.path());
        writeText(folder_.filePath("X.ATL"), ": HELLO 42 . ;\n");
        // The "Script" setting moves the current directory before the argument is taken.
        QTemporaryDir elsewhere;
        QSettings(QStringLiteral("Tarkel"), QStringLiteral("Tarkel"))
            .setValue(QStringLiteral("Script"), elsewhere.path());
        {
            TestWindow w({QStringLiteral("X.ATL")});
            // The argument is kept as given, not made absolute.
            QCOMPARE(w.app().startupArgument, std::string("X.ATL"));
            QCOMPARE(QDir::currentPath(), elsewhere.path());
            auto* console = w.at<ConsoleWidget>("MAINDLG", 1070);
            typeLine(console, QStringLiteral("HELLO"));
            // HELLO is defined, so the script was read even though the current directory is now
            // the settings folder.
            QCOMPARE(console->toPlainText(), QStringLiteral("HELLO42 \n"));
            // A script argument opens no image.
            QVERIFY(w.app().images.empty());
        }
        {
            // A blank in the start folder's own path does not cut the name.
            QDir(folder_.path()).mkdir(QStringLiteral("my lab"));
            const QString lab = folder_.filePath(QStringLiteral("my lab"));
            writeText(lab + QStringLiteral("/start.atl"), ": LAB 7 . ;\n");
            QDir::setCurrent(lab);
            TestWindow w({QStringLiteral("start.atl")});
            auto* console = w.at<ConsoleWidget>("MAINDLG", 1070);
            typeLine(console, QStringLiteral("LAB"));
            QCOMPARE(console->toPlainText(), QStringLiteral("LAB7 \n"));
            // Returns to the test folder so that later relative paths and the removal of "my lab"
            // are not affected.
            QDir::setCurrent(folder_.path());
        }
        QString image = QString::fromStdString(writeGreyImage(folder_.filePath("p.bmp"), 12, 8, 70));
        {
            TestWindow w({image});
            QCOMPARE(w.app().images.size(), size_t(1));
            QCOMPARE(w.at<QLineEdit>("MAINDLG", 1051)->text(), QStringLiteral("Size:12-8, gray, #0, Tot:1"));
        }
        {
            writeText(folder_.filePath("y.atl2"), ": NOPE ;\n");
            TestWindow w({folder_.filePath("y.atl2")});
            // Only the .atl extension marks a script, so this file is tried as an image and gives
            // one warning.
            QCOMPARE(w.ui.warnings.size(), size_t(1));  // not a script: an image that cannot be read
            QVERIFY(w.app().images.empty());
        }
    }

    void calcFillsTheDensityFields()
    {
        // A 10 by 10 field of 200 with a 4 by 4 block of 50 at (2,2), inside the rectangle contour
        // set below.
        cv::Mat raster(10, 10, CV_8UC1, cv::Scalar(200));
        raster(cv::Rect(2, 2, 4, 4)) = 50;
        std::string path = folder_.filePath("d.bmp").toStdString();
        QVERIFY(saveImageFile(path, raster));
        TestWindow w({QString::fromStdString(path)});
        w.app().current->contours = {rectangle(2, 2, 5, 5)};
        w->refreshView();
        QTest::keyClicks(w.at<QLineEdit>("STATDLG", 1008), QStringLiteral("0.5"));
        w.click("STATDLG", 1001);
        const char* expected[] = {"1", "0.160", "200.0", " 50.0", "-0.602", "4.5"};  // length 3 + 3 + 3, halved
        // Checks the six result fields 1002 to 1007 in order against the expected values.
        for (int i = 0; i < 6; ++i)
            QCOMPARE(w.at<QLineEdit>("STATDLG", 1002 + i)->text(), QLatin1String(expected[i]));
    }

    void annotationGroupAndContourNumbers()
    {
        TestWindow w({QString::fromStdString(writeGreyImage(folder_.filePath("n.bmp"), 30, 20, 120))});
        ImageEntry& entry = *w.app().current;
        entry.contours = {rectangle(2, 2, 8, 8), rectangle(12, 4, 20, 12)};
        entry.mask = cv::Mat(20, 30, CV_8UC1, cv::Scalar(255));
        w->refreshView();
        auto* spin = w.at<UpDownControl>("MAINDLG", 1024);
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(spin->findChild<QToolButton*>(QStringLiteral("up")), Qt::LeftButton);
        // Three up presses on two contours stop at 2.
        QCOMPARE(entry.selectedContour, 2);  // the number of contours at most
        QCOMPARE(w.at<QLineEdit>("MAINDLG", 1023)->text(), QStringLiteral("2"));

        w.click("VIEWDLG", 1005);
        // The label button adds one label per contour, listed by contour number.
        QCOMPARE(entry.labels.size(), size_t(2));
        QCOMPARE(w.at<QComboBox>("VIEWDLG", 1002)->itemText(1), QStringLiteral("2"));
        entry.labels.push_back(Label{1, 1, "by hand"});
        w.click("VIEWDLG", 1005);  // cleared: the labels go, those made by hand too
        QVERIFY(entry.labels.empty());

        w.click("MAINDLG", 1022);
        // Clearing removes both the contours and the mask and resets the selection to 0.
        QVERIFY(entry.contours.empty() && entry.mask.empty());
        QCOMPARE(entry.selectedContour, 0);
        QVERIFY(!w.at<QPushButton>("MAINDLG", 1021)->isEnabled());
        QVERIFY(!w.at<QPushButton>("MAINDLG", 1022)->isEnabled());
    }

    void enterInTheLabelEditPostsTheLabel()
    {
        TestWindow w({QString::fromStdString(writeGreyImage(folder_.filePath("l.bmp"), 30, 20, 120))});
        w.click("VIEWDLG", 1004);
        // The label button puts the canvas into label-placing mode, shown with an I-beam cursor.
        QCOMPARE(w->gesture().mode, MouseMode::LabelPlace);
        QCOMPARE(w->canvas()->viewport()->cursor().shape(), Qt::IBeamCursor);
        // What the canvas does on the click: place the label, hand the edit the focus.
        gestureClick(w.app(), w->gesture(), {5, 9}, 0);
        w->focusLabelEdit();
        auto* edit = w.at<QLineEdit>("VIEWDLG", 1003);
        QVERIFY(edit->isEnabled());
        typeLine(edit, QStringLiteral("cell"));
        // Enter in the label edit gives the placed label its text and ends the mode.
        QCOMPARE(w.app().current->labels.back().text, std::string("cell"));
        QCOMPARE(w->gesture().mode, MouseMode::None);
        QVERIFY(!edit->isEnabled());
        QCOMPARE(w.at<QComboBox>("VIEWDLG", 1002)->itemText(0), QStringLiteral("cell"));
        // Posting a label leaves the console empty.
        QVERIFY(w.at<ConsoleWidget>("MAINDLG", 1070)->toPlainText().isEmpty());
    }

private:
    // One temporary folder for the test object, removed with it when the object is destroyed;
    // tests give their files distinct names inside it.
    QTemporaryDir folder_;
};

}  // namespace tarkel::test

// Generates main, which creates the application and runs every private slot of the test object.
QTEST_MAIN(tarkel::test::MainWindowTest)
#include "main_window_qtest.moc"
