// A careless user: random presses of whatever is enabled, random clicks and drags on the canvas,
// spinner steps and tab switches, with every dialog and popup answered at random. Whatever the
// order, the window must not crash and the document must stay consistent.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QSettings>
#include <QSlider>
#include <QTabBar>
#include <QTimer>

#include <random>

#include "annotation/annotation.h"
#include "document/batch.h"
#include "annotation/ui/canvas_widget.h"
#include "shell/ui/console_widget.h"
#include "document/ui/up_down_control.h"
#include "workstation_fixture.h"

namespace tarkel::test {
namespace {

const char* const kPages[] = {"MAINDLG", "VIEWDLG", "BMPDLG", "CONTDLG", "STATDLG"};

// What a document and its view must always be, whatever was done to them.
void checkDocument(const AppState& app, const ViewState& view)
{
    QVERIFY(app.current == nullptr || indexOf(app, app.current) >= 0);
    if (!app.current)
        return;
    const ImageEntry& e = *app.current;
    QVERIFY(!e.raster.empty());
    QVERIFY(e.raster.type() == CV_8UC1 || e.raster.type() == CV_8UC3);
    QVERIFY(e.mask.empty() || (e.mask.size() == e.raster.size() && e.mask.type() == CV_8UC1));
    QVERIFY(e.selectedContour >= 0 && e.selectedContour <= static_cast<int>(e.contours.size()));
    QVERIFY(view.display.empty() || view.display.size() == e.raster.size());
    QCOMPARE(app.batchIndex.size(), splitBatchLines(app.batchText, app.batchIndex).size());
}

}  // namespace

class RandomUseTest : public QObject {
    Q_OBJECT

private slots:
    void anyOrderKeepsTheWindowUsable_data()
    {
        QTest::addColumn<unsigned>("seed");
        for (unsigned seed : {11u, 17u, 25u, 1u, 2u})
            QTest::newRow(qPrintable(QStringLiteral("seed %1").arg(seed))) << seed;
    }

    void anyOrderKeepsTheWindowUsable()
    {
        QFETCH(unsigned, seed);
        QSettings(QStringLiteral("Tarkel"), QStringLiteral("Tarkel")).clear();
        std::mt19937 random(seed);
        auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };

        TestWindow w;
        const std::string stack = QDir::cleanPath(TARKEL_TEST_DATA "/../../samples/cells.tif").toStdString();
        w.files.opened.push_back({stack});
        w.click("MAINDLG", 1010);
        QCOMPARE(w.app().images.size(), size_t(3));

        // Modal dialogs (Sample Size, print) are answered at random as soon as they show.
        QTimer answerer;
        connect(&answerer, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                pick(2) ? dialog->accept() : dialog->reject();
        });
        answerer.start(5);

        QWidget* viewport = w->canvas()->viewport();
        for (int step = 0; step < 1000; ++step) {
            switch (pick(6)) {
            case 0: {  // a button or check box of a visible page
                std::vector<QAbstractButton*> buttons;
                for (const char* page : kPages)
                    for (QAbstractButton* b : w.dialog(page)->findChildren<QAbstractButton*>())
                        if (b->isEnabled() && b->isVisible() && !b->objectName().isEmpty() &&
                            !(b->objectName() == "1006" && b->parent() == w.dialog("VIEWDLG")))  // Print
                            buttons.push_back(b);
                if (!buttons.empty()) {
                    QAbstractButton* b = buttons[static_cast<size_t>(pick(static_cast<int>(buttons.size())))];
                    // Each open needs an answer: sometimes the stack again, sometimes nothing.
                    if (pick(3) == 0)
                        w.files.opened.push_back({stack});
                    QTest::mouseClick(b, Qt::LeftButton);
                }
                break;
            }
            case 1:
            case 2: {  // a click on the canvas, left or right
                QPoint p(pick(viewport->width()), pick(viewport->height()));
                QTest::mouseMove(viewport, p);
                QTest::mouseClick(viewport, pick(4) ? Qt::LeftButton : Qt::RightButton, {}, p);
                break;
            }
            case 3:  // a slider moved
                for (const char* page : {"BMPDLG", "CONTDLG"})
                    if (auto* slider = w.dialog(page)->findChild<QSlider*>())
                        slider->setValue(slider->minimum() + pick(slider->maximum() - slider->minimum() + 1));
                break;
            case 4:  // a spinner step or a tab switch
                if (pick(2))
                    w.at<UpDownControl>("MAINDLG", pick(2) ? 1014 : 1024)->step(pick(2) ? 1 : -1);
                else
                    w.at<QTabBar>("MAINDLG", 1061)->setCurrentIndex(pick(2));
                break;
            default: {  // the transform mode, or the image combo chosen again
                auto* transforms = w.at<QComboBox>("CONTDLG", 1007);
                transforms->setCurrentIndex(pick(transforms->count()));
                break;
            }
            }
            // A popup (tracker, zoom strip) ends with a click of either button or a key.
            for (int tries = 0; QApplication::activePopupWidget() && tries < 3; ++tries) {
                QWidget* popup = QApplication::activePopupWidget();
                QTest::mouseMove(popup, QPoint(pick(popup->width()), popup->height() / 2));
                if (pick(3) == 0)
                    QTest::keyClick(popup, Qt::Key_Escape);
                else
                    QTest::mouseClick(popup, pick(2) ? Qt::LeftButton : Qt::RightButton, {},
                                      QPoint(pick(popup->width()), popup->height() / 2));
            }
            checkDocument(w.app(), w->viewState());
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("inconsistent after step %1").arg(step)));
        }
        answerer.stop();

        // Still usable: the console answers.
        auto* console = w.at<ConsoleWidget>("MAINDLG", 1070);
        console->clear();
        QTest::keyClicks(console, QStringLiteral("2 3 + ."));
        QTest::keyClick(console, Qt::Key_Return);
        QVERIFY(console->toPlainText().contains(QStringLiteral("5 ")));
    }
};

}  // namespace tarkel::test

QTEST_MAIN(tarkel::test::RandomUseTest)
#include "random_use_qtest.moc"
