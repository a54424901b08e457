// Every control's tooltip, as the user reads it when the pointer rests on the control.
#include <QSettings>

#include "workstation_fixture.h"

namespace tarkel::test {

// One expected tooltip: the dialog name is looked up with TestWindow::dialog, the id with
// findControl inside that dialog, and the text must match the control's tooltip character for
// character.
struct Tip {
    // Dialog name as TestWindow::dialog knows it; also the failure message when that dialog is not
    // found.
    const char* dialog;
    // Control id, unique only within its dialog: 1000 to 1006, for example, occur in VIEWDLG,
    // VIDEODLG and DBDLG alike.
    int id;
    // Exact expected text, spelling and spacing included; any change to a control's tooltip needs
    // the same change here.
    const char* text;
};

// Entries are grouped by dialog, and the order has no meaning to the test beyond which mismatch is
// reported first. Ids are not consecutive (BMPDLG jumps from 1018 to 1023, MAINDLG mixes 1010 to
// 1070), so each pair must name a control that really exists.
const Tip kTips[] = {
    {"MAINDLG", 1070, "ATL command console"},
    {"MAINDLG", 1010, "Open bitmap file (Ctrl+O)"},
    {"MAINDLG", 1015, "Recent image file"},
    {"MAINDLG", 1011, "Save bitmap file (Ctrl+S)"},
    {"MAINDLG", 1012, "Close image sequence"},
    {"MAINDLG", 1014, "Next/prev image (Page Up, Page Down)"},
    {"MAINDLG", 1013, "Current image index"},
    {"MAINDLG", 1020, "Load contours,labels or mask"},
    {"MAINDLG", 1021, "Save contours,labels or mask"},
    {"MAINDLG", 1022, "Close current annotation"},
    {"MAINDLG", 1030, "Undo last command (Ctrl+Z)"},
    {"MAINDLG", 1025, "Recent contours file"},
    {"MAINDLG", 1032, "Close (Ctrl+W)"},
    {"MAINDLG", 1040, "ATL script home dir"},
    {"MAINDLG", 1042, "Execute ATL script"},
    {"MAINDLG", 1041, "Save ATL script"},
    {"MAINDLG", 1060, "View/Video tab"},
    {"MAINDLG", 1061, "Bitmap/Contour tab"},
    {"MAINDLG", 1062, "Densitometry/Haar Detector tab"},
    {"VIEWDLG", 1000, "Zoom factor (+, -, 0 fit, 1 100 %, mouse wheel)"},
    {"VIEWDLG", 1001, "Zoom tracking"},
    {"VIEWDLG", 1002, "Find label"},
    {"VIEWDLG", 1003, "Input label-press ENTER when finish"},
    {"VIEWDLG", 1004, "Point label position"},
    {"VIEWDLG", 1005, "Add/Remove contour numbers"},
    {"VIEWDLG", 1006, "Print canvas (Ctrl+P)"},
    {"VIDEODLG", 1000, "Select video device"},
    {"VIDEODLG", 1001, "Select video pin"},
    {"VIDEODLG", 1002, "TV standards"},
    {"VIDEODLG", 1003, "Start video preview"},
    {"VIDEODLG", 1004, "Tune TV channels"},
    {"VIDEODLG", 1005, "Grab video frames"},
    {"VIDEODLG", 1006, "Grab frames number"},
    {"DBDLG", 1000, "Select connection"},
    {"DBDLG", 1001, "Select master table"},
    {"DBDLG", 1002, "Select master record"},
    {"DBDLG", 1003, "Load db"},
    {"DBDLG", 1004, "Save into db"},
    {"BMPDLG", 1001, "Linear correction. Set start-end points for the angle and the tracker)"},
    {"BMPDLG", 1002, "Radial correction. Set the tracker for gradient strength"},
    {"BMPDLG", 1003, "Invert pixel value. No params"},
    {"BMPDLG", 1004, "Convert to gray scale. No params"},
    {"BMPDLG", 1005, "Median blur. Set the tracker for neighborhood size"},
    {"BMPDLG", 1006, "Pyramid filtering. Set the tracker for spatial window radius"},
    {"BMPDLG", 1007, "Adjust brightness. Set the tracker for brightness bias"},
    {"BMPDLG", 1008, "Flood fill. Set image point for the seed and the tracker for connected range"},
    {"BMPDLG", 1009, "Morphological close. Set the tracker for iteration number"},
    {"BMPDLG", 1010, "Erosion. Set the tracker for iteration number"},
    {"BMPDLG", 1011, "Distance map. Set the tracker to fit extent"},
    {"BMPDLG", 1012, "Posterize. Set the tracker for the number of grades"},
    {"BMPDLG", 1013, "Threshold. Set the tracker for min gray level"},
    {"BMPDLG", 1014, "Threshold. Set the tracker for max gray level"},
    {"BMPDLG", 1015, "Select all or only external outer contours"},
    {"BMPDLG", 1016, "Bitmap operation strength"},
    {"BMPDLG", 1017, "Edge detection tracing. Set the tracker to find initial edge"},
    {"BMPDLG", 1018, "Resize a bitmap"},
    {"BMPDLG", 1023, "Crop a bitmap. Set the rectangle"},
    {"CONTDLG", 1001, "Draw line"},
    {"CONTDLG", 1002, "Draw rectangle"},
    {"CONTDLG", 1003, "Drop sample size oval"},
    {"CONTDLG", 1004, "Pen drawing"},
    {"CONTDLG", 1005, "Delete a curve"},
    {"CONTDLG", 1006, "Select curve to transform"},
    {"CONTDLG", 1007, "Set transformation mode"},
    {"CONTDLG", 1008, "Select a contour"},
    {"CONTDLG", 1009, "Contour operation strength"},
    {"CONTDLG", 1010, "Remove duplicate of all contours"},
    {"CONTDLG", 1011, "Accepted size range"},
    {"CONTDLG", 1012, "Min size or with of fixed size ellipse"},
    {"CONTDLG", 1013, "Max size or height of fixed size ellipse"},
    {"CONTDLG", 1014, "Coarse contours"},
    {"CONTDLG", 1015, "Smooth contours"},
    {"CONTDLG", 1016, "Put samples into sequence"},
    {"CONTDLG", 1017, "For Haar training"},
    {"CONTDLG", 1018, "Blob separation,select track as eccentricity, Min-max Size and Min-max convexity defect"},
    {"CONTDLG", 1019, "Min convexity defect"},
    {"CONTDLG", 1020, "Max convexity defect"},
    {"CONTDLG", 1021, "Select current color"},
    {"STATDLG", 1001, "Calculate Optical Density"},
    {"STATDLG", 1002, "Objects processed"},
    {"STATDLG", 1003, "Objects area ratio"},
    {"STATDLG", 1004, "Background mean gray level"},
    {"STATDLG", 1005, "Foreground mean gray level"},
    {"STATDLG", 1006, "Optical density(log10(Fg/Bg)"},
    {"STATDLG", 1007, "Curve length in au"},
    {"STATDLG", 1008, "Pixel length in au"},
    {"STATDLG", 1009, "Histogram of intensity"},
    {"HAARDLG", 1001, "Train Haar classifier"},
    {"HAARDLG", 1004, "Min hit rate (x1000)"},
    {"HAARDLG", 1005, "Max false alarm (x100)"},
    {"HAARDLG", 1006, "Number of stages"},
    {"HAARDLG", 1007, "Detect objects"},
    {"HAARDLG", 1008, "Scale factor (x100)"},
    {"HAARDLG", 1009, "Min neighbors"},
    {"HAARDLG", 1010, "Min size"},
    {"HAARDLG", 1011, "Width"},
    {"HAARDLG", 1012, "Height"},
    {"HAARDLG", 1013, "Boosting algorithm"},
    {"HAARDLG", 1014, "Number of splits"},
};

// Qt Test runs every private slot as a test function; there is one here.
class TooltipsTest : public QObject {
    Q_OBJECT

private slots:
    // Checks the whole table on a single window, one entry after another.
    void everyControlShowsItsText()
    {
        // Empties the "Tarkel" settings store first, so the window is built from empty settings
        // whatever an earlier run left behind.
        QSettings(QStringLiteral("Tarkel"), QStringLiteral("Tarkel")).clear();
        // Built once for all entries; the check only reads tooltips, so no entry changes what a
        // later one sees.
        TestWindow w;
        // QVERIFY2 and QCOMPARE return from the slot on failure, so the first bad entry ends the
        // loop and later entries go unchecked in that run.
        for (const Tip& tip : kTips) {
            QWidget* dialog = w.dialog(tip.dialog);
            // A missing dialog fails with just its name, such as "STATDLG", as the message.
            QVERIFY2(dialog, tip.dialog);
            QWidget* control = findControl(dialog, tip.id);
            // A missing control fails with the dialog name and id, such as "BMPDLG 1023", so the
            // row of the table is easy to find.
            QVERIFY2(control, qPrintable(QStringLiteral("%1 %2").arg(tip.dialog).arg(tip.id)));
            // The table's texts are decoded as UTF-8 and compared with the control's toolTip()
            // exactly, with no trimming and no case folding.
            QCOMPARE(control->toolTip(), QString::fromUtf8(tip.text));
        }
    }
};

}  // namespace tarkel::test

// Generates main(), which creates the application object and runs the slots of TooltipsTest; the
// .moc include after it is needed because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(tarkel::test::TooltipsTest)
#include "tooltips_qtest.moc"
