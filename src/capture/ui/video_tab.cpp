#include "capture/ui/video_tab.h"

#include <QComboBox>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLineEdit>
#include <QCoreApplication>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

#include <cstdlib>

#include "annotation/ui/canvas_widget.h"
#include "document/app_state.h"
#include "document/user_interface.h"
#include "document/ui/dialog_controls.h"
#include "document/ui/enable_state.h"
#include "document/ui/up_down_control.h"
#include "document/ui/workstation.h"

namespace tarkel {

namespace {

// List position p selects the analogue standard flag 1 << p; two positions have no name.
const char* const kTvStandards[] = {
    "NTSC(USA)",
    "NTSC(Japan)",
    "NTSC433",
    "",
    "PalB(Germany)",
    "PalD(China)",
    "",
    "PalH",
    "PalI(UK)",
    "PalM(Brazil)",
    "PalN(Argentina)",
    "Pal60",
    "SecamB(Saudi Arabia)",
    "SecamD(Russia)",
    "SecamG(Monaco)",
    "SecamH",
    "SecamK(Martinique)",
    "SecamK1",
    "SecamL(France)",
    "SecamL1",
    "PalNCombo",
};

const char* const kVideoInputs[] = {"S-video", "TVAntenna", "Camera", "TVCable"};

const std::vector<FileFilter> kVideoOpenFilters = {{"Video", "*.avi;*.mkv;*.mp4"}};

QComboBox* filled(QComboBox* combo, const auto& items)
{
    for (const char* item : items)
        combo->addItem(QString::fromLatin1(item));
    combo->setCurrentIndex(-1);
    return combo;
}

// The screen's bits per pixel; the frames of every preview follow it.
int screenDepth()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->depth() : 24;
}

// A copy of the frame, upright, in the layout the tap delivered it in.
QImage frameImage(const CapturedFrame& frame)
{
    const QImage::Format format = frame.depth == 16   ? QImage::Format_RGB555
                                  : frame.depth == 24 ? QImage::Format_BGR888
                                                      : QImage::Format_RGB32;
    const qsizetype rowBytes = static_cast<qsizetype>(frame.width) * (frame.depth / 8);
    return QImage(frame.data, frame.width, frame.height, rowBytes, format).mirrored(false, true);
}

// Swallows the window's close request while a grab waits: the capture it would release is in use.
// Ten seconds without a frame end a grab: the source has stopped sending.
constexpr int kGrabQuietSteps = 10000 / kGrabStepMilliseconds;

class CloseBlocker : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::Close)
            return false;
        event->ignore();
        return true;
    }
};

}  // namespace

VideoTab::VideoTab(Workstation& workstation, QWidget* parent) : QWidget(parent), ws_(workstation)
{
    setObjectName(QStringLiteral("VIDEODLG"));
    const Units u = Units::Page;
    addGroup(this, QStringLiteral("Setup"), dialogRect(u, 1, 0, 186, 18));
    device_ = addCombo(this, 1000, dialogRect(u, 1, 7, 70, 9), QStringLiteral("Select video device"));
    input_ =
        filled(addCombo(this, 1001, dialogRect(u, 71, 7, 39, 9), QStringLiteral("Select video pin")), kVideoInputs);
    standard_ =
        filled(addCombo(this, 1002, dialogRect(u, 110, 7, 56, 9), QStringLiteral("TV standards")), kTvStandards);
    set_ = addButton(this, 1003, QStringLiteral("Set"), dialogRect(u, 167, 7, 20, 9),
                     QStringLiteral("Start video preview"));
    addGroup(this, QStringLiteral("*"), dialogRect(u, 189, 0, 11, 18));
    channel_ = addUpDown(this, 1004, dialogRect(u, 190, 7, 8, 9), 1, 1000, nullptr, QStringLiteral("Tune TV channels"));
    channel_->setPosition(1);
    addGroup(this, QStringLiteral("Capture"), dialogRect(u, 202, 0, 41, 17));
    start_ = addButton(this, 1005, QStringLiteral("Start"), dialogRect(u, 202, 7, 20, 9),
                       QStringLiteral("Grab video frames"));
    frames_ =
        addEdit(this, 1006, dialogRect(u, 223, 7, 20, 9), EditKind::ReadOnly, QStringLiteral("Grab frames number"));
    frames_->setText(QStringLiteral("10"));
    setDevices(listVideoDevices());

    vc_.preview = [this](const CapturedFrame& frame) { showFrame(frame); };
    vc_.streamEnd = [this](const std::string&) {
        QMetaObject::invokeMethod(this, &VideoTab::streamEnded, Qt::QueuedConnection);
    };
    ws_.app().releaseVideoCapture = [this] { releaseVideo(); };
    connect(set_, &QPushButton::clicked, this, &VideoTab::startVideo);
    connect(start_, &QPushButton::clicked, this, &VideoTab::grab);
    connect(channel_, &UpDownControl::deltaPosition, this, [this](int, int delta) { stepChannel(delta); });
}

VideoTab::~VideoTab()
{
    ws_.app().releaseVideoCapture = nullptr;
    releaseVideoCapture(vc_);
}

void VideoTab::setDevices(std::vector<VideoSource> devices)
{
    devices_ = std::move(devices);
    device_->clear();
    for (const VideoSource& source : devices_)
        device_->addItem(QString::fromLocal8Bit(source.name));
}

bool VideoTab::hasDevices() const { return device_->count() > 0; }

void VideoTab::applyEnabling(const EnableState& s)
{
    for (QWidget* w : std::initializer_list<QWidget*>{device_, input_, standard_, set_})
        w->setEnabled(s.videoDevices);
    channel_->setEnabled(s.videoDevices && s.tuner);
    start_->setEnabled(s.videoDevices && s.preview);
    frames_->setEnabled(s.videoDevices && s.preview);
}

// "Set": the current image is closed (and with it the preview that ran), then the chosen
// device starts with the chosen input and standard. The file entry asks for its file first; a
// cancelled choice changes nothing.
void VideoTab::startVideo()
{
    const int device = device_->currentIndex() >= 0 ? device_->currentIndex() : 0;
    if (device >= static_cast<int>(devices_.size()))
        return;
    const VideoSource& source = devices_[device];
    std::string name = source.node;
    if (name.empty()) {
        std::vector<std::string> chosen = ws_.fileChooser().openFiles(kVideoOpenFilters, fileFilter_, false);
        if (chosen.empty())
            return;
        name = chosen.front();
    }
    startPreviewOf(sourceOpener(name));
}

void VideoTab::startPreviewOf(const SourceOpener& open)
{
    AppState& app = ws_.app();
    closeCurrentImage(app);
    const int standard = std::max(0, standard_->currentIndex());
    const int input = std::max(0, input_->currentIndex());
    if (!vc_.displayDepth)
        vc_.displayDepth = screenDepth();
    ws_.setAppCursor(AppCursor::Wait);  // scanning the channels of a tuner takes a while
    std::string error;
    bool started = tarkel::startPreview(vc_, open, static_cast<VideoInput>(input), standard, error);
    ws_.setAppCursor(AppCursor::Arrow);
    if (!started && !error.empty() && app.ui)
        app.ui->warn(kProductCaption, error);
    ws_.refreshView();
    channel_->setRange(1, vc_.maxChannel);
}

void VideoTab::stepChannel(int delta)
{
    if (vc_.device)
        tarkel::stepChannel(vc_, delta > 0);
}

// "Start": the GUI thread waits in steps of 100 ms while the frames arrive; the window stays
// painted and shows how many have come, and input waits until the grab is over. The progress
// box's Cancel (or Esc) ends the grab, and so does a source that sends no frame for ten
// seconds; the frames grabbed until then stay.
void VideoTab::grab()
{
    if (!vc_.device || grabbing_)
        return;
    AppState& app = ws_.app();
    const int count = static_cast<int>(std::strtoul(frames_->text().toLatin1().constData(), nullptr, 10));
    QProgressDialog progress(QStringLiteral("Grabbing video frames"), QStringLiteral("Cancel"), 0, std::max(count, 1),
                             ws_.mainWindow());
    progress.setWindowModality(Qt::WindowModal);
    connect(&progress, &QProgressDialog::rejected, &progress, &QProgressDialog::cancel);  // Esc
    progress.setMinimumDuration(0);
    progress.setValue(0);
    CloseBlocker blocker;
    ws_.mainWindow()->installEventFilter(&blocker);
    grabbing_ = true;
    ws_.setAppCursor(AppCursor::Wait);
    WorkNotice notice(ws_, QStringLiteral("Grabbing video frames"));
    int grabbed = 0, quietSteps = 0;
    bool quiet = false;
    grabFrames(vc_, count, app, [&] {
        QEventLoop wait;
        QTimer::singleShot(kGrabStepMilliseconds, &wait, &QEventLoop::quit);
        wait.exec(QEventLoop::ExcludeUserInputEvents);
        QCoreApplication::processEvents();  // the Cancel button and Esc of the progress box
        const int now = count - std::max(0, static_cast<int>(vc_.framesLeft.load()));
        quietSteps = now == grabbed ? quietSteps + 1 : 0;
        grabbed = now;
        quiet = quietSteps >= kGrabQuietSteps;
        if (quiet || progress.wasCanceled())
            vc_.grabStopAsked.store(true);
        progress.setLabelText(QStringLiteral("Grabbing video frames: %1 of %2").arg(grabbed).arg(count));
        progress.setValue(grabbed);
    });
    grabbing_ = false;
    ws_.mainWindow()->removeEventFilter(&blocker);
    progress.reset();
    ws_.setAppCursor(AppCursor::Arrow);
    if (vc_.streamEnded.load())
        streamEnded();
    else if (quiet && app.ui)
        app.ui->warn(kProductCaption, QStringLiteral("No frame came from the video source for ten seconds: the grab "
                                              "ended after %1 of %2 frames.")
                                   .arg(grabbed)
                                   .arg(count)
                                   .toStdString());
    ws_.refreshView();
}

void VideoTab::showFrame(const CapturedFrame& frame)
{
    if (framePending_.exchange(true))
        return;  // the GUI thread has not shown the last one yet
    const int generation = generation_.load();
    QImage image = frameImage(frame);
    QMetaObject::invokeMethod(
        this,
        [this, image, generation] {
            framePending_.store(false);
            if (generation == generation_.load() && vc_.device)
                ws_.canvas()->showVideoFrame(image);
        },
        Qt::QueuedConnection);
}

// A device that went away or a file that ended: the preview ends with the reason; what was
// grabbed stays. During a grab the grab ends first and then comes here.
void VideoTab::streamEnded()
{
    if (grabbing_ || !vc_.device || !vc_.streamEnded.load())
        return;
    const std::string reason = vc_.endReason;
    releaseVideo();
    if (ws_.app().ui)
        ws_.app().ui->warn(kProductCaption, reason);
    ws_.refreshView();
}

void VideoTab::releaseVideo()
{
    releaseVideoCapture(vc_);
    ++generation_;
    if (ws_.canvas())
        ws_.canvas()->endVideo();
}

}  // namespace tarkel
