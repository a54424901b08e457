// What the user sees of the main window: no control lies on another, every caption fits its
// control, the Bitmap tab's groups hold their own buttons, the resize rule, and the console
// keeping the last line in view.
#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QSplitter>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyleOptionGroupBox>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTextBlock>

#include "annotation/ui/canvas_widget.h"
#include "shell/ui/console_widget.h"
#include "document/ui/dialog_controls.h"
#include "workstation_fixture.h"

namespace tarkel::test {
namespace {

const char* const kPages[] = {"VIEWDLG", "VIDEODLG", "DBDLG", "BMPDLG", "CONTDLG", "STATDLG", "HAARDLG"};

bool isPage(const QWidget* w) { return w->objectName().endsWith(QLatin1String("DLG")); }

// The controls a dialog places at template positions: its direct children, without group
// boxes; in the main window the pages count as controls, while the canvas, the status fields and
// the console follow the resize rule instead.
std::vector<QWidget*> placedControls(QWidget* dialog)
{
    static const QStringList kResized = {QStringLiteral("1050"), QStringLiteral("1051"), QStringLiteral("1052"),
                                         QStringLiteral("1070")};
    std::vector<QWidget*> placed;
    for (QWidget* w : dialog->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        const bool placedByTemplate = !w->isWindow() && !qobject_cast<QGroupBox*>(w) && !w->objectName().isEmpty();
        if (placedByTemplate && !kResized.contains(w->objectName()))
            placed.push_back(w);
    }
    return placed;
}

// The main window and its pages.
std::vector<QWidget*> dialogsOf(TestWindow& w)
{
    std::vector<QWidget*> dialogs = {w.window.get()};
    for (const char* page : kPages)
        dialogs.push_back(w.dialog(page));
    return dialogs;
}

QString describe(const QWidget* w)
{
    return QStringLiteral("%1 in %2 at %3,%4 %5x%6")
        .arg(w->objectName(), w->parentWidget()->objectName())
        .arg(w->x())
        .arg(w->y())
        .arg(w->width())
        .arg(w->height());
}

// The rectangle in which the style draws a button's caption.
QRect captionRect(QAbstractButton* button)
{
    QStyleOptionButton option;
    option.initFrom(button);
    const bool box = qobject_cast<QCheckBox*>(button);
    return button->style()->subElementRect(box ? QStyle::SE_CheckBoxContents : QStyle::SE_PushButtonContents, &option,
                                           button);
}

}  // namespace

class WindowLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QSettings(QStringLiteral("Tarkel"), QStringLiteral("Tarkel")).clear(); }

    void noControlLiesOnAnother()
    {
        TestWindow w;
        for (QWidget* dialog : dialogsOf(w)) {
            std::vector<QWidget*> placed = placedControls(dialog);
            QVERIFY2(!placed.empty(), qPrintable(dialog->objectName()));
            for (size_t i = 0; i < placed.size(); ++i) {
                if (dialog != w.window.get())
                    QVERIFY2(dialog->rect().contains(placed[i]->geometry()), qPrintable(describe(placed[i])));
                for (size_t j = i + 1; j < placed.size(); ++j) {
                    if (isPage(placed[i]) && isPage(placed[j]))
                        continue;  // the pages of one strip share their rectangle
                    QVERIFY2(!placed[i]->geometry().intersects(placed[j]->geometry()),
                             qPrintable(describe(placed[i]) + " / " + describe(placed[j])));
                }
            }
        }
    }

    void everyCaptionFitsItsControl()
    {
        TestWindow w;
        int captions = 0;
        for (QAbstractButton* button : w.window->findChildren<QAbstractButton*>()) {
            if (button->text().isEmpty())
                continue;
            const QFontMetrics metrics = button->fontMetrics();
            const QRect room = captionRect(button);
            QVERIFY2(metrics.horizontalAdvance(button->text()) <= room.width() && metrics.height() <= room.height(),
                     qPrintable(button->text() + ": " + describe(button)));
            ++captions;
        }
        QVERIFY(captions > 0);

        for (QGroupBox* group : w.window->findChildren<QGroupBox*>()) {
            QStyleOptionGroupBox option;
            option.initFrom(group);
            option.text = group->title();
            option.subControls = QStyle::SC_GroupBoxLabel;
            const QRect label =
                group->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, group);
            QVERIFY2(group->fontMetrics().horizontalAdvance(group->title()) <= label.width() &&
                         label.right() <= group->rect().right(),
                     qPrintable(group->title()));
            // The letters above their baseline stay clear of the controls the group frames.
            const QSize above(label.width(), group->fontMetrics().ascent());
            const QRect letters(group->mapToParent(label.topLeft()), above);
            for (QWidget* sibling : placedControls(group->parentWidget()))
                QVERIFY2(!letters.intersects(sibling->geometry()),
                         qPrintable(group->title() + " / " + describe(sibling)));
        }

        for (QTabBar* strip : w.window->findChildren<QTabBar*>()) {
            for (int i = 0; i < strip->count(); ++i) {
                const QRect tab = strip->tabRect(i);
                QVERIFY2(strip->rect().contains(tab), qPrintable(strip->tabText(i)));
                QVERIFY2(strip->fontMetrics().horizontalAdvance(strip->tabText(i)) < tab.width(),
                         qPrintable(strip->tabText(i)));
            }
        }

        for (QWidget* dialog : dialogsOf(w)) {
            for (QWidget* field : dialog->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
                if (qobject_cast<QLineEdit*>(field) || qobject_cast<QComboBox*>(field))
                    QVERIFY2(field->fontMetrics().height() + 2 <= field->height(), qPrintable(describe(field)));
            }
        }
    }

    // The values the fields show, each the widest it meets in use, fit at the window's first
    // size; so do the fixed items of the combo boxes. Status fields show a long text from its
    // start, where a selection's contour number stands.
    void everyValueFitsItsField()
    {
        TestWindow w;
        const struct {
            const char* dialog;
            int id;
            const char* text;
        } values[] = {
            {"MAINDLG", 1051, "Size:4096-3072, Rgb, #999, Tot:99"},
            {"MAINDLG", 1052, "#999, L:1234.56, S:123456"},
            {"MAINDLG", 1052, "(4095,3071) 255,255,255"},
            {"MAINDLG", 1013, "99"},
            {"MAINDLG", 1023, "999"},
            {"VIEWDLG", 1000, "4.00"},
            {"STATDLG", 1002, "99999"},
            {"STATDLG", 1003, "0.339"},
            {"STATDLG", 1004, "255.0"},
            {"STATDLG", 1005, "255.0"},
            {"STATDLG", 1006, "-2.407"},
            {"STATDLG", 1007, "1234.56"},
            {"STATDLG", 1008, "0.125"},
        };
        for (const auto& v : values) {
            auto* field = w.at<QLineEdit>(v.dialog, v.id);
            QStyleOptionFrame option;
            option.initFrom(field);
            option.lineWidth = field->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, field);
            // The edit keeps 2 pixels free on either side of its text.
            const int room = field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field).width() - 4;
            QVERIFY2(field->fontMetrics().horizontalAdvance(QLatin1String(v.text)) <= room,
                     qPrintable(QLatin1String(v.text) + ": " + describe(field)));
        }

        int items = 0;
        for (QComboBox* combo : w.window->findChildren<QComboBox*>()) {
            // Connection strings are the user's own and as long as a server's address makes them.
            if (combo == w.at<QComboBox>("DBDLG", 1000))
                continue;
            QStyleOptionComboBox option;
            option.initFrom(combo);
            option.frame = true;
            const QRect room =
                combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo);
            for (int i = 0; i < combo->count(); ++i, ++items)
                QVERIFY2(combo->fontMetrics().horizontalAdvance(combo->itemText(i)) <= room.width(),
                         qPrintable(combo->itemText(i) + ": " + describe(combo)));
        }
        QVERIFY(items > 0);

        auto* selection = w.at<QLineEdit>("MAINDLG", 1052);
        w->setStatus(1052, QStringLiteral("#12, L:14.0741, S:24.7524 and more than the field holds"));
        QCOMPARE(selection->cursorPosition(), 0);
    }

    // Each group of the Bitmap tab frames exactly its own controls; the tracker lies below them.
    void bitmapGroupsFrameTheirControls()
    {
        TestWindow w;
        QWidget* page = w.dialog("BMPDLG");
        const struct {
            const char* title;
            std::vector<int> ids;
        } groups[] = {
            {"Shading", {1001, 1002}},   {"Convert", {1003, 1004}},    {"Blur", {1005, 1006}},
            {"Adjust", {1007, 1011}},    {"Morphology", {1009, 1010}}, {"Fill", {1008, 1012}},
            {"Threshold", {1013, 1014}}, {"Contouring", {1015, 1017}}, {"Image", {1018, 1019, 1021, 1023}},
        };
        const QList<QGroupBox*> boxes = page->findChildren<QGroupBox*>(QString(), Qt::FindDirectChildrenOnly);
        QCOMPARE(boxes.size(), qsizetype(std::size(groups)));
        const std::vector<QWidget*> placed = placedControls(page);
        for (const auto& group : groups) {
            auto box = std::find_if(boxes.begin(), boxes.end(),
                                    [&](QGroupBox* b) { return b->title() == QLatin1String(group.title); });
            QVERIFY2(box != boxes.end(), group.title);
            std::vector<int> inside;
            for (QWidget* c : placed)
                if ((*box)->geometry().contains(c->geometry()))
                    inside.push_back(c->objectName().toInt());
            std::sort(inside.begin(), inside.end());
            QVERIFY2(inside == group.ids, group.title);
        }
        // The popup reads 200 pixels as 1 .. 255; the tracker it covers has just that width.
        auto* tracker = control<QSlider>(page, 1016);
        QCOMPARE(tracker->width(), 200);
        for (QGroupBox* box : boxes)
            QVERIFY2(!box->geometry().intersects(tracker->geometry()), qPrintable(box->title()));
    }

    void resizeFollowsTheRule_data()
    {
        QTest::addColumn<QSize>("client");
        QTest::newRow("template size") << dialogRect(Units::Main, 0, 0, 342, 232).size();
        QTest::newRow("large") << QSize(1280, 900);
        QTest::newRow("wide and low") << QSize(1600, 560);
    }

    void resizeFollowsTheRule()
    {
        QFETCH(QSize, client);
        TestWindow w;
        const QRect bitmapPage = w.dialog("BMPDLG")->geometry();
        w->resize(client);
        QApplication::processEvents();
        const int width = client.width(), height = client.height();
        const int u = w.at<QWidget>("MAINDLG", 1010)->width();
        const int x0 = std::max(4 * u + 12, bitmapPage.width() + 3);  // right of the left column
        // The canvas and the console below it share the canvas's place of the dialog.
        QCOMPARE(w->findChild<QSplitter*>()->geometry(), QRect(x0, 56, width - x0, height - 89));
        const QRect canvas = w->findChild<CanvasWidget*>()->geometry();
        const QRect console = w.at<QWidget>("MAINDLG", 1070)->geometry();
        QCOMPARE(canvas.width(), width - x0);
        QCOMPARE(console.width(), width - x0);
        QVERIFY(canvas.bottom() < console.top());
        QCOMPARE(w.at<QWidget>("MAINDLG", 1050)->geometry(), QRect(x0, height - 30, 370, 16));
        QCOMPARE(w.at<QWidget>("MAINDLG", 1051)->geometry(), QRect(x0, height - 15, 210, 15));
        QCOMPARE(w.at<QWidget>("MAINDLG", 1052)->geometry(), QRect(x0 + 209, height - 15, 161, 15));
        // The pages fill the left column and stay where they are.
        QCOMPARE(w.dialog("BMPDLG")->geometry(), bitmapPage);
        QVERIFY(bitmapPage.right() < x0);
    }

    // The left column, the pages and the top strip keep their places, so the window never gets
    // smaller than they need; the canvas keeps room to work in beside eight lines of console.
    void windowKeepsItsControlsAndAUsableCanvas()
    {
        TestWindow w;
        const QSize least = dialogRect(Units::Main, 0, 0, 342, 232).size();
        w->resize(least.width() / 2, least.height() / 2);
        QApplication::processEvents();
        QCOMPARE(w->size(), least);
        for (QWidget* placed : placedControls(w.window.get()))
            QVERIFY2(w->rect().contains(placed->geometry()), qPrintable(describe(placed)));
        const QSize canvas = w->findChild<CanvasWidget*>()->viewport()->size();
        QVERIFY2(canvas.width() >= 560 && canvas.height() >= 250,
                 qPrintable(QStringLiteral("%1 x %2").arg(canvas.width()).arg(canvas.height())));
        auto* console = w.at<ConsoleWidget>("MAINDLG", 1070);
        QVERIFY(console->viewport()->height() >= 8 * console->fontMetrics().lineSpacing());
    }

    // After a command runs, the console shows its line above the empty one typed into next.
    void consoleShowsTheLastLineRun()
    {
        QTemporaryDir folder;
        TestWindow w;
        w.files.opened.push_back({writeGreyImage(folder.filePath("g.bmp"), 20, 10, 80)});
        w.click("MAINDLG", 1010);
        auto* console = w.at<ConsoleWidget>("MAINDLG", 1070);
        for (int i = 0; i < 12; ++i)                 // more lines than the console shows
            w.click("BMPDLG", i % 2 ? 1004 : 1003);  // Invert, ToGray
        const QTextBlock below = console->cursorForPosition(QPoint(4, console->viewport()->height() - 2)).block();
        QCOMPARE(below.text(), QString());
        QVERIFY(!below.next().isValid());
        QCOMPARE(below.previous().text(), QStringLiteral("_togray "));
    }
};

}  // namespace tarkel::test

QTEST_MAIN(tarkel::test::WindowLayoutTest)
#include "window_layout_qtest.moc"
