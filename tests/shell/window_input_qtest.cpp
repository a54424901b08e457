// The window as a user of image programs drives it: the keys (one table of key and effect), the
// wheel and the drags on the canvas, files dropped on the window, the console's history and
// line limit, and the place, size and console height kept between runs.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMimeData>
#include <QPrintDialog>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QSplitter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>
#include <QUrl>

#include <fstream>
#include <functional>

#include <opencv2/imgproc.hpp>

#include "annotation/canvas_view.h"
#include "annotation/display_render.h"
#include "annotation/ui/canvas_widget.h"
#include "document/batch.h"
#include "shell/ui/console_widget.h"
#include "workstation_fixture.h"

namespace tarkel::test {
namespace {

// Writes the content byte for byte and replaces any file of that name; the temporary stream
// flushes and closes at the end of the statement, before the file is read.
void writeText(const QString& path, const std::string& content) { std::ofstream(path.toStdString()) << content; }

// Sends each character as its own key event and then Return, so the widget handles the line
// exactly as it handles typing.
void typeLine(QWidget* edit, const QString& line)
{
    QTest::keyClicks(edit, line);
    QTest::keyClick(edit, Qt::Key_Return);
}

// The file where the console is expected to keep its history; init removes it so that a history
// exists only where a test writes one.
QString historyPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Tarkel/console_history");
}

// Key sequences are sent to widgets of this window, so the window is made active and the helper
// waits for that.
void activate(TestWindow& w)
{
    QApplication::setActiveWindow(w.window.get());
    // On a timeout QVERIFY returns only from this helper: the failure is recorded, but the calling
    // test goes on.
    QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
}

// Sends `notches` notches of the wheel over `at`, a point of the canvas's viewport.
void turnWheel(CanvasWidget* canvas, QPoint at, int notches)
{
    // One event per notch with an angle delta of 120 or -120, the sign giving the direction; zero
    // notches sends nothing.
    QWidget* viewport = canvas->viewport();
    for (int i = 0; i < std::abs(notches); ++i) {
        QWheelEvent wheel(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, notches > 0 ? 120 : -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(viewport, &wheel);
    }
}

// The image point under a viewport point, as the canvas converts it (unclamped, in reals).
QPointF imagePointUnder(TestWindow& w, QPoint at)
{
    // Repeats the canvas's conversion from the current raster size, zoom, viewport size and scroll
    // positions.
    const ViewState& view = w->viewState();
    const QSize client = w->canvas()->viewport()->size();
    const cv::Point origin = canvasOrigin(w.app().current->raster.size(), view.zoom, {client.width(), client.height()},
                                          {view.hScrollPos, view.vScrollPos});
    // The ints are divided by a double zoom, so the result is fractional and not clamped: with
    // origin (10, 20), zoom 2 and at (30, 40) it gives (10, 10).
    return QPointF((at.x() - origin.x) / view.zoom, (at.y() - origin.y) / view.zoom);
}

}  // namespace

// folder_ lives as long as the test object, so every slot writes into the same temporary folder
// and files of the same name are overwritten.
class WindowInputTest : public QObject {
    Q_OBJECT

private slots:
    // Runs before every slot, so each slot begins with empty settings and no console history.
    void init()
    {
        QSettings(QStringLiteral("Tarkel"), QStringLiteral("Tarkel")).clear();
        QFile::remove(historyPath());
        // Each later file write assumes the folder was created.
        QVERIFY(folder_.isValid());
    }

    // One table: each key on a window with two images open (the second current) and two
    // commands recorded.
    void keysDoWhatTheirButtonsDo()
    {
        // name is the failure message, before an optional extra setup run after the common one,
        // and effect the check made after the key.
        struct KeyCase {
            const char* name;
            QKeySequence key;
            std::function<void(TestWindow&)> before;
            std::function<bool(TestWindow&)> effect;
        };
        // Written once for the whole table; only the Ctrl+O case opens it.
        const std::string third = writeGreyImage(path("c.bmp"), 40, 30, 200);
        const std::string saved = path("saved.tif").toStdString();  // two images: a stack
        // Position of the current image in app().images.
        auto index = [](TestWindow& w) { return indexOf(w.app(), w.app().current); };
        // Both the zoom value, within 1e-9, and the zoom field's text as zoomText formats it, so
        // the key must also update the view dialog.
        auto zoomIs = [](TestWindow& w, double zoom) {
            return std::abs(w->viewState().zoom - zoom) < 1e-9 &&
                   w.at<QLineEdit>("VIEWDLG", 1000)->text() == QString::fromStdString(zoomText(zoom));
        };
        // Expected values follow from the common start of two images with index 1 current and two
        // recorded commands: Ctrl+W and Ctrl+Z each leave one, Page Up reaches index 0, and + and
        // - move a zoom of 1.0 by one step of 0.04.
        const KeyCase cases[] = {
            {"Ctrl+O opens images, appended", QKeySequence(QStringLiteral("Ctrl+O")),
             [&](TestWindow& w) { w.files.opened.push_back({third}); },
             [](TestWindow& w) { return w.app().images.size() == 3; }},
            {"Ctrl+S saves the image", QKeySequence(QStringLiteral("Ctrl+S")),
             [&](TestWindow& w) { w.files.saved.push_back(saved); },
             [&](TestWindow&) { return QFileInfo::exists(QString::fromStdString(saved)); }},
            {"Ctrl+W closes the current image", QKeySequence(QStringLiteral("Ctrl+W")), nullptr,
             [](TestWindow& w) { return w.app().images.size() == 1; }},
            {"Ctrl+Z undoes the last command", QKeySequence(QStringLiteral("Ctrl+Z")), nullptr,
             [](TestWindow& w) { return w.app().batchIndex.size() == 1; }},
            {"Page Up selects the previous image", QKeySequence(Qt::Key_PageUp), nullptr,
             [&](TestWindow& w) { return index(w) == 0; }},
            {"Page Down selects the next image", QKeySequence(Qt::Key_PageDown),
             [](TestWindow& w) {
                 // From the common start Page Down would have no next image, so the first image is
                 // selected, and the view refreshed to show it, before the key is sent.
                 selectImage(w.app(), 0);
                 w->refreshView();
             },
             [&](TestWindow& w) { return index(w) == 1; }},
            {"+ zooms in a step", QKeySequence(Qt::Key_Plus), nullptr, [&](TestWindow& w) { return zoomIs(w, 1.04); }},
            {"- zooms out a step", QKeySequence(Qt::Key_Minus), nullptr,
             [&](TestWindow& w) { return zoomIs(w, 0.96); }},
            {"1 zooms to 100 %", QKeySequence(Qt::Key_1), [](TestWindow& w) { w->canvas()->stepZoom(12); },
             [&](TestWindow& w) { return zoomIs(w, 1.0); }},
            {"0 fits the image (40 x 30: the largest zoom, 4.00)", QKeySequence(Qt::Key_0), nullptr,
             [&](TestWindow& w) { return zoomIs(w, 4.0); }},
        };
        // Each case gets a fresh window, so no case sees the images, commands or zoom another case
        // left behind.
        for (const KeyCase& c : cases) {
            TestWindow w;
            activate(w);
            w.files.opened.push_back(
                {writeGreyImage(path("a.bmp"), 40, 30, 80), writeGreyImage(path("b.bmp"), 40, 30, 160)});
            w.click("MAINDLG", 1010);
            // Two Inverts record the two commands the Ctrl+Z case counts from; the next check
            // makes sure that starting state holds.
            w.click("BMPDLG", 1003);  // Invert
            w.click("BMPDLG", 1003);
            QCOMPARE(w.app().batchIndex.size(), size_t(2));
            if (c.before)
                c.before(w);
            // Every key goes to the canvas, so each case tests the same target widget.
            w->canvas()->setFocus();
            QTest::keySequence(w->canvas(), c.key);
            // A failing case ends the slot, so the cases after it are not run.
            QVERIFY2(c.effect(w), c.name);
        }
    }

    // Ctrl+P opens the print dialog, once Print can print (a contour is there).
    void ctrlPOpensThePrintDialog()
    {
        TestWindow w;
        activate(w);
        w.files.opened.push_back({writeGreyImage(path("a.bmp"), 40, 30, 80)});
        w.click("MAINDLG", 1010);
        // A contour is pushed straight into the current image and the view refreshed, the
        // condition under which Print can print.
        w.app().current->contours.push_back(Contour{{{2, 2}, {20, 2}, {20, 20}}, 0});
        w->refreshView();
        QString seen;
        // The print dialog's exec blocks inside keySequence, so this timer fires inside the
        // dialog's event loop; if no modal widget is up, seen stays empty and the check fails.
        QTimer::singleShot(100, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                seen = QString::fromLatin1(modal->metaObject()->className());
                // Queued, so reject runs after this lambda has returned, inside the dialog's own
                // loop, and lets exec, and with it keySequence, return.
                QMetaObject::invokeMethod(modal, "reject", Qt::QueuedConnection);
            }
        });
        QTest::keySequence(w.window.get(), QKeySequence(QStringLiteral("Ctrl+P")));
        QCOMPARE(seen, QStringLiteral("QPrintDialog"));
    }

    // Typed into the console, the zoom keys are text and Page Up pages the output.
    void theConsoleKeepsItsKeys()
    {
        TestWindow w;
        activate(w);
        w.files.opened.push_back(
            {writeGreyImage(path("a.bmp"), 40, 30, 80), writeGreyImage(path("b.bmp"), 40, 30, 160)});
        w.click("MAINDLG", 1010);
        auto* console = w.at<ConsoleWidget>("MAINDLG", 1070);
        console->setFocus();
        // The console echoes the typed line and prints the result after ".": 10 1 - gives 9,
        // adding 0 keeps 9, so "9 " follows the line.
        typeLine(console, QStringLiteral("10 1 - 0 + ."));
        QVERIFY2(console->toPlainText().contains(QStringLiteral("10 1 - 0 + .9 ")), qPrintable(console->toPlainText()));
        QTest::keyClick(console, Qt::Key_PageUp);
        // The "-", "0" and "+" keys went into the console as text, so the zoom is still 1.0.
        QCOMPARE(w->viewState().zoom, 1.0);
        // Page Up in the console did not select the previous image: the second is still current.
        QCOMPARE(indexOf(w.app(), w.app().current), 1);
    }

    // Three notches zoom three steps about the pointer: the image point under it stays there.
    void wheelZoomsAboutThePointer()
    {
        TestWindow w;
        // An image larger than the viewport, so the view can scroll and zooming about the pointer
        // can move the origin.
        w.files.opened.push_back({writeGreyImage(path("big.bmp"), 1600, 1200, 90)});
        w.click("MAINDLG", 1010);
        CanvasWidget* canvas = w->canvas();
        // A point away from the centre, where a zoom about the centre would move the image point
        // under it.
        const QPoint at(canvas->viewport()->width() / 3, canvas->viewport()->height() / 4);
        const QPointF under = imagePointUnder(w, at);
        turnWheel(canvas, at, 3);
        // Three steps of 0.04 from 1.0 give 1.12; QCOMPARE on doubles compares fuzzily.
        QCOMPARE(w->viewState().zoom, 1.12);
        QCOMPARE(w.at<QLineEdit>("VIEWDLG", 1000)->text(), QStringLiteral("1.12"));
        const QPointF after = imagePointUnder(w, at);
        // The image point under the pointer may drift by less than one image pixel in each axis.
        QVERIFY2(
            std::abs(after.x() - under.x()) < 1 && std::abs(after.y() - under.y()) < 1,
            qPrintable(QStringLiteral("%1,%2 -> %3,%4").arg(under.x()).arg(under.y()).arg(after.x()).arg(after.y())));
        // One notch back gives 1.12 - 0.04 = 1.08.
        turnWheel(canvas, at, -1);
        QCOMPARE(w.at<QLineEdit>("VIEWDLG", 1000)->text(), QStringLiteral("1.08"));
        // Half notches of a fine wheel add up.
        QWheelEvent half(at, canvas->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 60), Qt::NoButton, Qt::NoModifier,
                         Qt::NoScrollPhase, false);
        QApplication::sendEvent(canvas->viewport(), &half);
        // A delta of 60 is half a notch: alone it leaves the zoom as it is.
        QCOMPARE(w.at<QLineEdit>("VIEWDLG", 1000)->text(), QStringLiteral("1.08"));
        QApplication::sendEvent(canvas->viewport(), &half);
        // The second half completes a notch of 120 and steps to 1.12.
        QCOMPARE(w.at<QLineEdit>("VIEWDLG", 1000)->text(), QStringLiteral("1.12"));
    }

    // The middle button, and the left one with Space held, drag the image; the left one alone
    // still starts the tab's gesture.
    void dragsMoveTheImage()
    {
        TestWindow w;
        // Large enough that a drag of 30 by 20 pixels has room to scroll in both directions.
        w.files.opened.push_back({writeGreyImage(path("big.bmp"), 1600, 1200, 90)});
        w.click("MAINDLG", 1010);
        CanvasWidget* canvas = w->canvas();
        QWidget* viewport = canvas->viewport();
        const QPoint from(200, 150), to(170, 130);
        // Returns how far the scroll positions moved during one press, move and release.
        auto drag = [&](Qt::MouseButton button) {
            const QPoint scroll(w->viewState().hScrollPos, w->viewState().vScrollPos);
            QTest::mousePress(viewport, button, {}, from);
            QTest::mouseMove(viewport, to);
            QTest::mouseRelease(viewport, button, {}, to);
            return QPoint(w->viewState().hScrollPos, w->viewState().vScrollPos) - scroll;
        };
        // Dragging from (200, 150) to (170, 130) scrolls by from - to = (30, 20): the scroll
        // positions rise as the image follows the pointer up and left.
        QCOMPARE(drag(Qt::MiddleButton), from - to);
        canvas->setFocus();
        // Space is held on the focused canvas while the left button drags, and released before the
        // last drag.
        QTest::keyPress(canvas, Qt::Key_Space);
        QCOMPARE(drag(Qt::LeftButton), from - to);
        QTest::keyRelease(canvas, Qt::Key_Space);
        // With Space released the left button starts the tab's gesture instead, so the scroll is
        // unchanged.
        QCOMPARE(drag(Qt::LeftButton), QPoint());
    }

    // Images are appended as Open appends them, one unreadable file warning as Open warns;
    // a .yml loads as annotation and an .atl as ATL source.
    void droppedFilesOpen()
    {
        TestWindow w;
        // One image is open before the drop, so dropped images must go after it.
        w.files.opened.push_back({writeGreyImage(path("first.bmp"), 40, 30, 80)});
        w.click("MAINDLG", 1010);
        const std::string tiff = writeGreyImage(path("dropped.tif"), 30, 20, 60);
        writeText(path("broken.bmp"), "not an image");
        const std::string bmp = writeGreyImage(path("dropped.bmp"), 30, 20, 120);
        // A list with one entry holding one contour of three vertices; the check below finds that
        // single contour on the first image.
        writeText(path("outline.yml"), "%YAML:1.0\n---\n-\n   cnt:\n      - { id:200, vtx:[ 2, 2, 20, 2, 20, 15 ] }\n");
        // Defines the ATL word DROPPED, which leaves 7; the console runs it at the end.
        writeText(path("words.atl"), ": DROPPED 7 ;\n");
        QMimeData data;
        // The order mixes the kinds on purpose: the images are appended in list order, and the
        // unreadable file between them is skipped with a warning.
        data.setUrls({QUrl::fromLocalFile(path("words.atl")), QUrl::fromLocalFile(path("dropped.tif")),
                      QUrl::fromLocalFile(path("broken.bmp")), QUrl::fromLocalFile(path("outline.yml")),
                      QUrl::fromLocalFile(path("dropped.bmp"))});
        const QPoint at(w->width() / 2, w->height() / 2);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.window.get(), &enter);
        // A drop reaches a widget only after it has accepted the drag enter, so the acceptance is
        // checked before the drop is sent.
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w.window.get(), &drop);

        // The first image, the dropped .tif and the dropped .bmp; broken.bmp adds none, and the
        // last image appended is current.
        QCOMPARE(w.app().images.size(), size_t(3));
        QCOMPARE(w.app().images[1]->path, tiff);
        QCOMPARE(w.app().current->path, bmp);
        QCOMPARE(w.ui.warnings.size(), size_t(1));
        QVERIFY2(w.ui.warnings[0].find("Unable to read!") != std::string::npos, w.ui.warnings[0].c_str());
        QCOMPARE(w.app().images[0]->contours.size(), size_t(1));
        auto* console = w.at<ConsoleWidget>("MAINDLG", 1070);
        // Emptied so that the comparison below covers the whole console text.
        console->clear();
        typeLine(console, QStringLiteral("DROPPED ."));
        QCOMPARE(console->toPlainText(), QStringLiteral("DROPPED .7 \n"));
    }

    // Up and Down walk through the lines entered, also those of an earlier run.
    void consoleHistorySurvivesARestart()
    {
        {
            // The first window lives only in this block, so its history has been written when the
            // second window is built.
            TestWindow w;
            auto* console = w.at<ConsoleWidget>("MAINDLG", 1070);
            typeLine(console, QStringLiteral("1 2 + ."));
            typeLine(console, QStringLiteral("3 ."));
            // Entered twice in a row, yet the history below holds it once.
            typeLine(console, QStringLiteral("3 ."));  // a repeat is kept once
        }
        TestWindow w;
        auto* console = w.at<ConsoleWidget>("MAINDLG", 1070);
        console->setFocus();
        QCOMPARE(console->history(), QStringList({QStringLiteral("1 2 + ."), QStringLiteral("3 .")}));
        auto lastLine = [&] { return QString::fromStdString(console->lastLine()); };
        // A partly typed line, which Down must bring back after walking the history.
        QTest::keyClicks(console, QStringLiteral("4"));
        QTest::keyClick(console, Qt::Key_Up);
        QCOMPARE(lastLine(), QStringLiteral("3 ."));
        QTest::keyClick(console, Qt::Key_Up);
        QCOMPARE(lastLine(), QStringLiteral("1 2 + ."));
        QTest::keyClick(console, Qt::Key_Up);  // the oldest stays
        QCOMPARE(lastLine(), QStringLiteral("1 2 + ."));
        QTest::keyClick(console, Qt::Key_Down);
        QTest::keyClick(console, Qt::Key_Down);
        QCOMPARE(lastLine(), QStringLiteral("4"));  // back to the line being typed
        QTest::keyClick(console, Qt::Key_Up);
        QTest::keyClick(console, Qt::Key_Up);
        // After two Ups the line is "1 2 + ." again; Return runs it, and the console prints 3
        // after it.
        QTest::keyClick(console, Qt::Key_Return);
        QVERIFY(console->toPlainText().endsWith(QStringLiteral("1 2 + .3 \n")));
    }

    // The newest 10,000 lines stay, scrolled to the last; the output can be selected and copied.
    void consoleKeepsTenThousandLines()
    {
        TestWindow w;
        auto* console = w.at<ConsoleWidget>("MAINDLG", 1070);
        std::string lines;
        for (int i = 1; i <= ConsoleWidget::kLinesKept + 50; ++i)
            lines += "line " + std::to_string(i) + "\n";
        console->print(lines);
        QCOMPARE(console->blockCount(), ConsoleWidget::kLinesKept);
        QCOMPARE(console->document()->firstBlock().text(), QStringLiteral("line 52"));
        // Lets the pending layout update the scroll bar before its value is read.
        QApplication::processEvents();
        QCOMPARE(console->verticalScrollBar()->value(), console->verticalScrollBar()->maximum());
        console->selectAll();
        // Copies the selection to the system clipboard, which is then read back.
        console->copy();
        QVERIFY(QApplication::clipboard()->text().startsWith(QStringLiteral("line 52\nline 53\n")));
    }

    // The first start takes most of the screen with eight lines of console; place, size and
    // console height come back at the next start, and so does the maximised state.
    void roomIsKeptBetweenRuns()
    {
        QRect placed;
        {
            TestWindow w;
            const QRect available = w->screen()->availableGeometry();
            // Nine tenths of the screen's available size in each dimension, but never below the
            // window's minimum size.
            const QSize expected = (QSizeF(available.size()) * 0.9).toSize().expandedTo(w->minimumSize());
            QCOMPARE(w->size(), expected);
            auto* console = w.at<ConsoleWidget>("MAINDLG", 1070);
            QVERIFY(console->viewport()->height() >= 8 * console->fontMetrics().lineSpacing());
            w->setGeometry(QRect(30, 40, 1100, 700));
            auto* splitter = w->findChild<QSplitter*>();
            // Gives the console the lower 250 pixels of the splitter and the rest to the upper
            // pane.
            splitter->setSizes({splitter->height() - 250, 250});
            QCOMPARE(console->height(), 250);
            placed = w->geometry();
            // Closed as a user ends a run, before the next start reads place and size back.
            w->close();
        }
        {
            TestWindow w;
            // The settings were cleared only by init, before this slot, so each start inside it
            // reads what the previous one kept.
            QCOMPARE(w->geometry(), placed);
            QCOMPARE(w.at<ConsoleWidget>("MAINDLG", 1070)->height(), 250);
            w->showMaximized();
            w->close();
        }
        TestWindow w;
        // The third start comes up maximised, because the second was closed while maximised.
        QVERIFY(w->isMaximized());
    }

    // Text beyond ASCII is drawn as written, one letter for one letter: "é" is as wide as "e"
    // (not two question marks) and reaches higher (its accent).
    void labelsInAnyLanguageAreDrawnAsWritten()
    {
        TestWindow w;
        auto inkOf = [&](const char* text) {
            ImageEntry entry;
            // A white 120 by 60 raster with one label at (20, 40), so every dark pixel comes from
            // the label's text.
            entry.raster = cv::Mat(60, 120, CV_8UC1, cv::Scalar(255));
            entry.labels.push_back(Label{20, 40, text});
            cv::Mat display;
            redrawDisplay(entry, display, 0);
            cv::Mat ink;
            // Pixels darker than 200 count as ink; their bounding box measures the drawn text.
            cv::compare(display, 200, ink, cv::CMP_LT);
            return cv::boundingRect(ink);
        };
        // UTF-8 byte strings; the third only has to leave some ink.
        const cv::Rect e = inkOf("e"), accented = inkOf("\xC3\xA9"), han = inkOf("\xE7\xB4\xB0\xE8\x83\x9E");
        QVERIFY(e.area() > 0 && han.area() > 0);
        // Two question marks would be about twice as wide as "e"; two pixels of slack are allowed.
        QVERIFY2(accented.width <= e.width + 2, qPrintable(QStringLiteral("%1 / %2").arg(accented.width).arg(e.width)));
        // A smaller y is higher in the image: the accent reaches above the top of the plain
        // letter.
        QVERIFY(accented.y < e.y);
    }

private:
    // Full path of a file in the shared temporary folder.
    QString path(const char* name) const { return folder_.filePath(QString::fromLatin1(name)); }
    QTemporaryDir folder_;
};

}  // namespace tarkel::test

// Generates main(), which runs each slot of WindowInputTest, with init before each one.
QTEST_MAIN(tarkel::test::WindowInputTest)
#include "window_input_qtest.moc"
