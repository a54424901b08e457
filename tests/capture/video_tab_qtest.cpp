// The Video tab in the real window: the device list and its enabling, a recorded clip made by
// ffmpeg previewed in the canvas and grabbed with "Start", and a file that is no video.
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <QLineEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <fstream>

#include "annotation/ui/canvas_widget.h"
#include "capture/synthetic_source.h"
#include "capture/ui/video_tab.h"
#include "../shell/workstation_fixture.h"
#include "document/ui/up_down_control.h"
#include "ffmpeg_clips.h"
#include "grey_oracle.h"

namespace tarkel::test {

// Each private slot builds a fresh TestWindow and drives the Video tab by widget id. folder_ holds
// the files one run makes and is removed with the object.
class VideoTabTest : public QObject {
    Q_OBJECT

    QTemporaryDir folder_;

    // Absolute path of name inside the temporary folder.
    std::string path(const char* name) { return folder_.filePath(QLatin1String(name)).toStdString(); }

    // The Video tab is the dialog named VIDEODLG; qobject_cast gives null if that widget is of
    // another type.
    static VideoTab* tab(TestWindow& w) { return qobject_cast<VideoTab*>(w.dialog("VIDEODLG")); }

    // Selects the last entry of device combo 1000, which must be the file entry. A failing QVERIFY
    // here returns from this helper only, not from the calling slot.
    static void chooseFileEntry(TestWindow& w)
    {
        auto* devices = w.at<QComboBox>("VIDEODLG", 1000);
        QVERIFY(devices->count() > 0);
        QCOMPARE(devices->itemText(devices->count() - 1), QString::fromLatin1(kVideoFileEntry));
        devices->setCurrentIndex(devices->count() - 1);
    }

    static bool enabled(TestWindow& w, int id) { return w.at<QWidget>("VIDEODLG", id)->isEnabled(); }

private slots:
    // With no devices, all controls 1000 to 1006 are off. With only the file entry, 1000 to 1003
    // come on. 1004 (the channel control), 1005 (Start) and 1006 (the frame count) stay off until
    // a preview runs, as the later slots use them.
    void withoutDevicesTheWholeTabIsDisabled()
    {
        TestWindow w;
        tab(w)->setDevices({});
        w->refreshView();
        for (int id = 1000; id <= 1006; ++id)
            QVERIFY2(!enabled(w, id), qPrintable(QString::number(id)));
        // The file entry alone makes the setup usable; grab and channels wait for a preview.
        tab(w)->setDevices({{kVideoFileEntry, {}}});
        w->refreshView();
        for (int id : {1000, 1001, 1002, 1003})
            QVERIFY(enabled(w, id));
        for (int id : {1004, 1005, 1006})
            QVERIFY(!enabled(w, id));
    }

    // A 20-frame 64x48 clip, with ffmpeg's own decoding as the reference frames. One image is
    // opened first so the test can see Set close it.
    void aClipPreviewsInTheCanvasAndStartGrabsItsFrames()
    {
        const std::string clip = path("clip.mkv");
        QVERIFY(makeClip(clip, {64, 48}, 20));
        std::vector<cv::Mat> frames = ffmpegFrames(clip, {64, 48}, path("frames.bgr"));
        QCOMPARE(frames.size(), size_t(20));
        TestWindow w;
        w.files.opened.push_back({writeGreyImage(folder_.filePath("open.bmp"), 8, 6, 90)});
        // 1010 on the main dialog opens the path queued in w.files.opened.
        w.click("MAINDLG", 1010);
        QCOMPARE(w.app().images.size(), size_t(1));

        chooseFileEntry(w);
        w.click("VIDEODLG", 1003);  // the file dialog is cancelled: nothing changes
        QCOMPARE(w.app().images.size(), size_t(1));
        QVERIFY(!tab(w)->previewing());

        // With the clip queued, Set starts a preview and closes the current image. Start and the
        // count come on, while the channel control stays off with the camera maximum of 1000.
        w.files.opened.push_back({clip});
        w.click("VIDEODLG", 1003);
        QVERIFY(w.ui.warnings.empty());
        QVERIFY(tab(w)->previewing());
        QVERIFY(w.app().images.empty());  // "Set" closed the current image
        QVERIFY(enabled(w, 1005) && enabled(w, 1006));
        QVERIFY(!enabled(w, 1004));  // no tuner
        QCOMPARE(w.at<UpDownControl>("VIDEODLG", 1004)->maximum(), 1000);

        CanvasWidget* canvas = w->canvas();
        // Frames reach the canvas asynchronously, so the check polls.
        QTRY_VERIFY(canvas->showsVideo());
        // The canvas shows one of the clip's frames, upright, from its top-left corner.
        const QImage shown = canvas->renderView();
        // Compares each pixel of a frame with the rendered view at the same point, from BGR to
        // qRgb order. Any decoded frame may match, since the preview keeps running.
        auto showsFrame = [&](const cv::Mat& bgr) {
            for (int y = 0; y < bgr.rows; ++y)
                for (int x = 0; x < bgr.cols; ++x) {
                    cv::Vec3b p = bgr.at<cv::Vec3b>(y, x);
                    if (shown.pixel(x, y) != qRgb(p[2], p[1], p[0]))
                        return false;
                }
            return true;
        };
        QVERIFY(std::any_of(frames.begin(), frames.end(), showsFrame));

        // Start grabs three frames, expected as the grey forms of the clip's first three, with no
        // path. Status field 1051 shows the size and a total of 3.
        w.at<QLineEdit>("VIDEODLG", 1006)->setText(QStringLiteral("3"));
        w.click("VIDEODLG", 1005);
        QCOMPARE(w.app().images.size(), size_t(3));
        for (int i = 0; i < 3; ++i) {
            QVERIFY(w.app().images[i]->path.empty());
            QVERIFY2(sameImage(w.app().images[i]->raster, expectedGreyImage(frames[i])),
                     qPrintable(QString::number(i)));
        }
        QCOMPARE(w.app().current, w.app().images.back().get());
        QCOMPARE(w.at<QLineEdit>("MAINDLG", 1051)->text(), QStringLiteral("Size:64-48, gray, #0, Tot:3"));
        QVERIFY(tab(w)->previewing());

        w.click("MAINDLG", 1032);  // "X" closes the current image and the preview with it
        QVERIFY(!tab(w)->previewing());
        QVERIFY(!canvas->showsVideo());
        QVERIFY(!enabled(w, 1005));
        QCOMPARE(w.app().images.size(), size_t(2));
    }

    // The antenna input (combo 1001, index 1) is chosen before startPreviewOf builds a tuner
    // source. The channel maximum then becomes 12, and both the arrows and Start are enabled.
    void aTunerEnablesTheChannelArrowsAndAnUnplugEndsThePreview()
    {
        TestWindow w;
        SyntheticSetup tv;
        tv.tuner = true;
        tv.minChannel = 2;
        tv.maxChannel = 12;
        tv.signalChannels = {3, 7};
        SyntheticSource* source = nullptr;
        w.at<QComboBox>("VIDEODLG", 1001)->setCurrentIndex(1);  // "TVAntenna"
        tab(w)->startPreviewOf([&](int depth, std::string&) {
            auto made = std::make_unique<SyntheticSource>(tv, depth);
            source = made.get();
            return made;
        });
        QVERIFY(tab(w)->previewing());
        QVERIFY(enabled(w, 1004) && enabled(w, 1005));
        auto* channel = w.at<UpDownControl>("VIDEODLG", 1004);
        QCOMPARE(channel->maximum(), 12);
        // The arrows are the UpDownControl's children named "up" and "down".
        auto* up = channel->findChild<QWidget*>(QStringLiteral("up"));
        auto* down = channel->findChild<QWidget*>(QStringLiteral("down"));
        // From channel 1: up gives 3, up gives 7, up wraps to 3, and down wraps to 7.
        for (auto [arrow, expected] : {std::pair{up, 3}, {up, 7}, {up, 3}, {down, 7}}) {
            QTest::mouseClick(arrow, Qt::LeftButton);
            QCOMPARE(source->tuned.back(), expected);
        }

        source->step();  // a frame reaches the canvas
        QTRY_VERIFY(w->canvas()->showsVideo());
        source->unplug();
        // The tab learns of the unplug from the source, so the check polls until the preview has
        // stopped, with one warning and the controls disabled.
        QTRY_VERIFY(!tab(w)->previewing());
        QCOMPARE(w.ui.warnings, std::vector<std::string>{"Tarkel|The video device was unplugged."});
        QVERIFY(!w->canvas()->showsVideo());
        QVERIFY(!enabled(w, 1004) && !enabled(w, 1005));
    }

    // A source that stops sending ends the grab after ten seconds of quiet with a message, and
    // the progress box's Cancel ends it at once; the frames that came stay, the preview runs on.
    void aQuietSourceOrCancelEndsTheGrab()
    {
        TestWindow w;
        SyntheticSource* source = nullptr;
        tab(w)->startPreviewOf([&](int depth, std::string&) {
            auto made = std::make_unique<SyntheticSource>(SyntheticSetup{}, depth);
            source = made.get();
            return made;
        });
        QVERIFY(tab(w)->previewing());
        w.at<QLineEdit>("VIDEODLG", 1006)->setText(QStringLiteral("3"));
        // The timer can fire only while the Start click is being handled, so the grab must keep
        // processing events. It delivers one of the three frames wanted.
        QTimer::singleShot(300, [&] { source->step(); });  // one frame, then nothing
        QElapsedTimer clock;
        clock.start();
        w.click("VIDEODLG", 1005);
        // Ten seconds of 100 ms steps; the limit before was a hundred seconds.
        QVERIFY2(clock.elapsed() >= 10000 && clock.elapsed() < 40000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(w.ui.warnings, std::vector<std::string>{"Tarkel|No frame came from the video source for ten "
                                                         "seconds: the grab ended after 1 of 3 frames."});
        QCOMPARE(w.app().images.size(), size_t(1));
        QVERIFY(tab(w)->previewing());

        // Once the second grab's progress box is up, this finds its visible Cancel button by text
        // and clicks it.
        QTimer::singleShot(300, [&] {
            for (QPushButton* button : w->findChildren<QPushButton*>())
                if (button->text() == QLatin1String("Cancel") && button->isVisible())
                    QTest::mouseClick(button, Qt::LeftButton);
        });
        clock.restart();
        w.click("VIDEODLG", 1005);
        // Cancel ends the grab far inside the ten-second limit and adds no warning and no image.
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(w.ui.warnings.size(), size_t(1));
        QCOMPARE(w.app().images.size(), size_t(1));
    }

    // A text file with a video extension must be refused by Set with one warning naming its path.
    // No preview starts, and Start stays off.
    void aFileThatIsNoVideoIsRefusedWithAMessage()
    {
        const std::string text = path("notes.mp4");
        std::ofstream(text) << "no video here\n";
        TestWindow w;
        chooseFileEntry(w);
        w.files.opened.push_back({text});
        w.click("VIDEODLG", 1003);
        QCOMPARE(w.ui.warnings.size(), size_t(1));
        QCOMPARE(QString::fromStdString(w.ui.warnings[0]),
                 QStringLiteral("Tarkel|Unable to read %1 as a video.").arg(QString::fromStdString(text)));
        QVERIFY(!tab(w)->previewing());
        QVERIFY(!enabled(w, 1005));
    }
};

}  // namespace tarkel::test

// QTEST_MAIN supplies main, which creates the QApplication and runs each private slot. The moc
// include is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(tarkel::test::VideoTabTest)
#include "video_tab_qtest.moc"
