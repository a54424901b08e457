// The settings: written when the main window closes, read back into the controls and the view
// at the next start; strings only when not empty; stored values out of range or unreadable.
#include <QAbstractSlider>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>

#include <bit>
#include <fstream>

#include "document/ui/up_down_control.h"
#include "workstation_fixture.h"

namespace tarkel::test {

// Each test slot opens its own TestWindow, so the settings are read when a window is constructed
// and written when it closes; stored() returns a fresh QSettings by value, relying on guaranteed
// elision since QSettings cannot be copied.
class SettingsTest : public QObject {
    Q_OBJECT

    static QSettings stored() { return QSettings(QStringLiteral("Tarkel"), QStringLiteral("Tarkel")); }

private slots:
    // Clears the stored settings before every test, so no slot sees values left by an earlier one.
    void init() { stored().clear(); }

    // The inner scope destroys the first window after close, so what it wrote is on record before
    // it is read and before the second window starts.
    void writtenOnCloseAndReadAtTheNextStart()
    {
        {
            TestWindow w;
            w->viewState().zoom = 2.5;
            w->viewState().hScrollPos = 7;
            w.at<QLineEdit>("STATDLG", 1008)->setText(QStringLiteral("0.125"));
            w.at<QAbstractSlider>("CONTDLG", 1009)->setValue(37);
            w.at<QComboBox>("CONTDLG", 1007)->setCurrentIndex(2);
            w.at<QLineEdit>("CONTDLG", 1012)->setText(QStringLiteral("15"));
            w.at<QLineEdit>("HAARDLG", 1011)->setText(QStringLiteral("24x"));  // not a number: 0
            w.at<UpDownControl>("VIDEODLG", 1004)->setPosition(12);
            w->close();
        }
        QSettings s = stored();
        // A zoom of 2.5 is kept in steps of 0.04: 2.5 / 0.04 = 62.5 is stored as 62, which reads
        // back as 2.48.
        QCOMPARE(s.value("Zoom").toInt(), 62);
        // The length scale is stored as the bit pattern of the float 0.125, not as its decimal
        // value.
        QCOMPARE(s.value("LengthScale").toUInt(), std::bit_cast<uint32_t>(0.125f));
        QCOMPARE(s.value("BoostType").toInt(), 0);  // nothing selected
        QCOMPARE(s.value("ContProcVal").toInt(), 37);
        QCOMPARE(s.value("Transform").toInt(), 2);
        QCOMPARE(s.value("SampleMin").toUInt(), 15u);
        QCOMPARE(s.value("SampleMax").toUInt(), 0u);  // an empty edit
        QCOMPARE(s.value("SampleWidth").toUInt(), 0u);
        QCOMPARE(s.value("XPos").toInt(), 7);
        QCOMPARE(s.value("VideoChannel").toInt(), 12);
        // Empty strings are not written at all, so a window that never had files, a script folder
        // or a connection leaves none of these keys.
        QVERIFY(!s.contains("Files") && !s.contains("Script") && !s.contains("DbConnect"));

        TestWindow w;
        QCOMPARE(w->viewState().zoom, 62 * 0.04);
        QCOMPARE(w.at<QLineEdit>("VIEWDLG", 1000)->text(), QStringLiteral("2.48"));
        QCOMPARE(w.at<QLineEdit>("STATDLG", 1008)->text(), QStringLiteral("0.125"));
        // The stored BoostType of 0 selects "Gentle" at the next start.
        QCOMPARE(w.at<QComboBox>("HAARDLG", 1013)->currentText(), QStringLiteral("Gentle"));
        QCOMPARE(w.at<QAbstractSlider>("CONTDLG", 1009)->value(), 37);
        QCOMPARE(w.at<QComboBox>("CONTDLG", 1007)->currentIndex(), 2);
        QCOMPARE(w.at<QLineEdit>("CONTDLG", 1012)->text(), QStringLiteral("15"));
        // The empty edit was stored as 0 and comes back as the text "0", not empty.
        QCOMPARE(w.at<QLineEdit>("CONTDLG", 1013)->text(), QStringLiteral("0"));
        QCOMPARE(w->viewState().hScrollPos, 7);
        QCOMPARE(w.at<UpDownControl>("VIDEODLG", 1004)->position(), 12);
    }

    // The value is written while the window is open, after it read the settings; because its
    // recent-files combo is empty, its close leaves the value alone.
    void emptyCombosKeepTheStringsStoredEarlier()
    {
        {
            TestWindow w;
            // Stored by an earlier run after this one read the settings: nothing overwrites it.
            stored().setValue("Files", "/earlier.tif");
            w->close();
        }
        QCOMPARE(stored().value("Files").toString(), QStringLiteral("/earlier.tif"));

        QTemporaryDir folder;
        std::string image = writeGreyImage(folder.filePath("f.bmp"), 10, 10, 1);
        {
            TestWindow w;
            auto* recent = w.at<QComboBox>("MAINDLG", 1015);
            QCOMPARE(recent->itemText(0), QStringLiteral("/earlier.tif"));
            // The remembered file is only listed in the combo; no image is loaded at start.
            QVERIFY(w.app().images.empty());  // offered, not opened
            w.files.opened.push_back({image});
            w.click("MAINDLG", 1010);
            w->close();
        }
        // Opening a file makes the combo non-empty, so this close replaces the earlier string with
        // the opened path.
        QCOMPARE(stored().value("Files").toString(), QString::fromStdString(image));
    }

    void storedValuesOutOfRangeOrUnreadable()
    {
        struct Case {
            const char* what;
            QVariant zoom;
            double expected;
        } cases[] = {
            {"a stored 0 reads as 1.0", 0, 1.0},
            {"beyond the strip's end: 4.0", 100000, 4.0},
            {"not a number: the zoom stays", QStringLiteral("big"), 1.0},
        };
        for (const Case& c : cases) {
            // Cleared for each case, so one case's zoom cannot carry into the next.
            stored().clear();
            stored().setValue("Zoom", c.zoom);
            stored().setValue("ContProcVal", QStringLiteral("abc"));
            stored().setValue("Files", QString(300, QLatin1Char('a')));  // longer than a value can be
            stored().setValue("Transform", 9);                           // no such entry
            TestWindow w;
            QVERIFY2(qFuzzyCompare(w->viewState().zoom, c.expected), c.what);
            // An unreadable slider value falls back to 1, a 300-character file name leaves the
            // combo empty, and a transform index past the list selects nothing.
            QCOMPARE(w.at<QAbstractSlider>("CONTDLG", 1009)->value(), 1);
            QCOMPARE(w.at<QComboBox>("MAINDLG", 1015)->count(), 0);
            QCOMPARE(w.at<QComboBox>("CONTDLG", 1007)->currentIndex(), -1);
        }
    }

    void scriptFolderFillsTheScriptCombo()
    {
        QTemporaryDir folder;
        // The temporary stream is closed at the end of the statement, so both files are complete
        // before the window reads the folder.
        std::ofstream(folder.filePath("one.atl").toStdString()) << "1 .\n";
        std::ofstream(folder.filePath("two.txt").toStdString()) << "2 .\n";
        stored().setValue("Script", folder.path());
        TestWindow w;
        auto* scripts = w.at<QComboBox>("MAINDLG", 1042);
        // Only the .atl file is listed; the .txt file is skipped.
        QCOMPARE(scripts->count(), 1);
        QCOMPARE(scripts->itemText(0), QStringLiteral("one.atl"));
        QVERIFY(scripts->isEnabled());
        // Reading the script folder also makes it the process's working directory.
        QCOMPARE(QDir::currentPath(), folder.path());
        w->close();
        QCOMPARE(stored().value("Script").toString(), folder.path());
    }
};

}  // namespace tarkel::test

QTEST_MAIN(tarkel::test::SettingsTest)
#include "settings_qtest.moc"
