// The Database tab driven offscreen: Save and Load on a fresh machine through the embedded SQLite
// database, typed connection strings kept without their password.
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>

#include <opencv2/core.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../shell/workstation_fixture.h"
#include "database/connection_string.h"
#include "database/ui/database_tab.h"

namespace tarkel::test {

namespace {

// Fills a grey image with uniform noise from a seeded generator. The same seed always gives the
// same bytes, so a loaded raster can be checked against a freshly made pattern; the upper bound
// 256 is exclusive, so every byte value 0 to 255 can occur.
cv::Mat pattern(int width, int height, int seed)
{
    cv::Mat m(height, width, CV_8UC1);
    cv::RNG(seed).fill(m, cv::RNG::UNIFORM, 0, 256);
    return m;
}

// Puts each warning on its own line, so a failing QVERIFY2 prints all of them; an empty list gives
// an empty message.
std::string joined(const std::vector<std::string>& warnings)
{
    std::string s;
    for (const std::string& w : warnings)
        s += w + "\n";
    return s;
}

// Reads the whole file as raw bytes, so the settings file can be searched for the password text
// wherever it might appear.
std::string readAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

// Drives the Database tab through a TestWindow. It uses control 1000 for the connection, 1001 for
// the table, 1002 for the record, 1003 for Load and 1004 for Save.
class DatabaseTabTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before every test slot, so each test starts with its own data directory
    // and empty settings.
    void init()
    {
        // Replacing the pointer deletes the previous test's directory and everything in it.
        data_ = std::make_unique<QTemporaryDir>();
        // Points the XDG data location at the temporary directory.
        qputenv("XDG_DATA_HOME", data_->path().toLocal8Bit());
        // Removes connection strings kept by earlier tests or runs; the connection counts checked
        // below depend on this.
        QSettings(QStringLiteral("Tarkel"), QStringLiteral("Tarkel")).clear();
    }

    // Nothing set up: the embedded database is offered, Save stores every open image under its
    // file name, and Load brings them back with their annotation.
    void saveAndLoadWithoutSetUp()
    {
        // The extensions differ, but the tags are "a" and "b": the file names without their
        // extensions.
        const std::string a = data_->filePath("a.tif").toStdString(), b = data_->filePath("b.bmp").toStdString();
        QVERIFY(saveImageFile(a, pattern(100, 70, 1)));
        QVERIFY(saveImageFile(b, pattern(40, 33, 2)));
        {
            TestWindow w({QString::fromStdString(a), QString::fromStdString(b)});
            auto* connection = w.at<QComboBox>("DBDLG", 1000);
            QCOMPARE(connection->count(), 1);
            QCOMPARE(connection->itemText(0), QString::fromStdString(defaultConnectionString()));
            QCOMPARE(w.app().images.size(), size_t{2});
            // Gives image a one contour, with colour 9, and image b one label, so both kinds of
            // annotation make the round trip.
            w.app().images[0]->contours = {{{{1, 2}, {30, 2}, {30, 40}}, 9}};
            w.app().images[1]->labels = {{5, 6, "it's b"}};

            // Save with no table name is refused, and this warning is its only one.
            w.click("DBDLG", 1004);
            QCOMPARE(w.ui.warnings, std::vector<std::string>{"Tarkel|Select master table first!"});
            w.ui.warnings.clear();
            w.at<QComboBox>("DBDLG", 1001)->setEditText(QStringLiteral("cells"));
            w.click("DBDLG", 1004);
            QVERIFY2(w.ui.warnings.empty(), joined(w.ui.warnings).c_str());
            // The block ends here so the first window is destroyed before a fresh one reads the
            // stored data.
            QVERIFY(std::filesystem::exists(defaultDatabasePath()));
        }

        TestWindow w;
        auto* table = w.at<QComboBox>("DBDLG", 1001);
        auto* record = w.at<QComboBox>("DBDLG", 1002);
        // Emitting activated stands in for the user choosing the default connection, which fills
        // the table list.
        emit w.at<QComboBox>("DBDLG", 1000)->activated(0);
        QCOMPARE(table->count(), 1);
        QCOMPARE(table->itemText(0), QStringLiteral("cells"));
        // Choosing the table lists its tags in the order they were saved.
        emit table->activated(0);
        QCOMPARE(record->count(), 2);
        QCOMPARE(record->itemText(0), QStringLiteral("a"));
        QCOMPARE(record->itemText(1), QStringLiteral("b"));

        // With the record field empty every listed tag is loaded; the last becomes current.
        record->setEditText(QString());
        w.click("DBDLG", 1003);
        QVERIFY(w.ui.warnings.empty());
        QCOMPARE(w.app().images.size(), size_t{2});
        QCOMPARE(w.app().current, w.app().images[1].get());
        // A NORM_INF of zero means that every pixel matches exactly.
        QCOMPARE(cv::norm(w.app().images[0]->raster, pattern(100, 70, 1), cv::NORM_INF), 0.0);
        QCOMPARE(cv::norm(w.app().images[1]->raster, pattern(40, 33, 2), cv::NORM_INF), 0.0);
        QCOMPARE(w.app().images[0]->contours.size(), size_t{1});
        QCOMPARE(w.app().images[0]->contours[0].points, (std::vector<cv::Point>{{1, 2}, {30, 2}, {30, 40}}));
        QCOMPARE(w.app().images[1]->labels.size(), size_t{1});
        QCOMPARE(QString::fromStdString(w.app().images[1]->labels[0].text), QStringLiteral("it's b"));

        // One tag: the current image is closed first, then that record is appended.
        record->setEditText(QStringLiteral("a"));
        // Image b is current, so it is closed and "a" is appended: the list becomes a, a, and the
        // count stays 2.
        w.click("DBDLG", 1003);
        QCOMPARE(w.app().images.size(), size_t{2});
        QCOMPARE(w.app().current->path, std::string("a"));
        // A load that fails closes nothing.
        record->setEditText(QStringLiteral("nosuch"));
        w.click("DBDLG", 1003);
        // Warnings read "title|text"; a failed load names the tag as its title.
        QCOMPARE(w.ui.warnings, std::vector<std::string>{"nosuch|Unable to read!"});
        QCOMPARE(w.app().images.size(), size_t{2});
        QCOMPARE(w.app().current->path, std::string("a"));
        w.ui.warnings.clear();
        // An unknown table with an empty record loads nothing and closes nothing.
        table->setEditText(QStringLiteral("nosuch"));
        record->setEditText(QString());
        w.click("DBDLG", 1003);
        QCOMPARE(w.app().images.size(), size_t{2});
        QCOMPARE(w.app().current->path, std::string("a"));
    }

    // Two images whose names give one tag: Save refuses before anything is written, naming both.
    void saveRefusesTwoImagesWithOneTag()
    {
        // Both files are named x.tif, so both would get the tag x.
        QVERIFY(QDir(data_->path()).mkpath(QStringLiteral("a")) && QDir(data_->path()).mkpath(QStringLiteral("b")));
        const std::string a = data_->filePath("a/x.tif").toStdString(), b = data_->filePath("b/x.tif").toStdString();
        QVERIFY(saveImageFile(a, pattern(40, 30, 1)));
        QVERIFY(saveImageFile(b, pattern(40, 30, 2)));
        TestWindow w({QString::fromStdString(a), QString::fromStdString(b)});
        w.at<QComboBox>("DBDLG", 1001)->setEditText(QStringLiteral("cells"));
        w.click("DBDLG", 1004);
        QCOMPARE(w.ui.warnings,
                 std::vector<std::string>{"Tarkel|" + a + " and " + b + " would both be stored under the tag x!"});
        // The table list is empty after reconnecting, which shows the refused Save wrote nothing.
        emit w.at<QComboBox>("DBDLG", 1000)->activated(0);
        QCOMPARE(w.at<QComboBox>("DBDLG", 1001)->count(), 0);
    }

    // A typed string becomes the first item without its password, connects, and the last few
    // are kept in the settings; the password never reaches them.
    void typedConnectionsAreKeptWithoutPassword()
    {
        const std::string other = data_->filePath("other.db").toStdString();
        {
            TestWindow w;
            auto* connection = w.at<QComboBox>("DBDLG", 1000);
            // Two more strings are typed than the tab keeps, so the two oldest must drop off the
            // list.
            for (int i = 0; i < DatabaseTab::kKeptConnections + 2; ++i) {
                connection->setEditText(QStringLiteral("Driver=SQLite3;Database=%1%2;PWD=secret")
                                            .arg(QString::fromStdString(other))
                                            .arg(i));
                // Return in the line edit commits the typed string and connects to it; each string
                // names its own SQLite file.
                QTest::keyClick(connection->lineEdit(), Qt::Key_Return);
                QVERIFY2(w.ui.warnings.empty(), joined(w.ui.warnings).c_str());
                QCOMPARE(connection->itemText(0),
                         QStringLiteral("Driver=SQLite3;Database=%1%2").arg(QString::fromStdString(other)).arg(i));
                QVERIFY(std::filesystem::exists(other + std::to_string(i)));
            }
            // The kept strings come first, and the default string stays at the end, past the
            // limit.
            QCOMPARE(connection->count(), DatabaseTab::kKeptConnections + 1);
            QCOMPARE(connection->itemText(DatabaseTab::kKeptConnections),
                     QString::fromStdString(defaultConnectionString()));
            // The window is closed before the settings file is read below.
            w->close();
        }
        const std::string stored =
            readAll(QSettings(QStringLiteral("Tarkel"), QStringLiteral("Tarkel")).fileName().toStdString());
        QVERIFY(stored.find("secret") == std::string::npos);

        TestWindow w;
        auto* connection = w.at<QComboBox>("DBDLG", 1000);
        // A new window restores the kept list from the settings, newest first: index
        // kKeptConnections + 1 was typed last.
        QCOMPARE(connection->count(), DatabaseTab::kKeptConnections + 1);
        const QString newest = QStringLiteral("Driver=SQLite3;Database=%1%2")
                                   .arg(QString::fromStdString(other))
                                   .arg(DatabaseTab::kKeptConnections + 1);
        QCOMPARE(connection->itemText(0), newest);
        QCOMPARE(connection->currentIndex(), -1);  // nothing is connected until a string is chosen
    }

private:
    // Holds the test images and serves as the data home; it is recreated by init for each test.
    std::unique_ptr<QTemporaryDir> data_;
};

}  // namespace tarkel::test

// Creates the application and runs each private slot in turn; the moc include is needed because
// Q_OBJECT is declared in this .cpp file.
QTEST_MAIN(tarkel::test::DatabaseTabTest)
#include "database_tab_qtest.moc"
