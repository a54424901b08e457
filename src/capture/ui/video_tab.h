// The "Video" tab (VIDEODLG): device, input and TV standard, "Set" to start the preview, the
// channel spin and "Start" to grab frames. The live picture goes to the canvas: the streaming
// thread posts each frame to the GUI thread and drops frames while one is still waiting there.
// The last device entry opens a recorded video file. Without a device in its list every control
// stays disabled.
#pragma once

#include <QWidget>

#include <atomic>
#include <vector>

#include "capture/video_capture.h"
#include "capture/video_sources.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace tarkel {

struct EnableState;
class UpDownControl;
class Workstation;

class VideoTab : public QWidget {
    Q_OBJECT
public:
    VideoTab(Workstation& workstation, QWidget* parent);
    ~VideoTab() override;

    // Fills the device list (at start from the system's devices).
    void setDevices(std::vector<VideoSource> devices);
    bool hasDevices() const;
    bool previewing() const { return static_cast<bool>(vc_.device); }
    bool hasTuner() const { return vc_.tuner; }
    const VideoCapture& capture() const { return vc_; }
    void applyEnabling(const EnableState& state);

    // What "Set" and "Start" do.
    void startVideo();
    void grab();
    // "Set" once the source is known: closes the current image and starts its preview.
    void startPreviewOf(const SourceOpener& open);

private:
    void showFrame(const CapturedFrame& frame);
    void streamEnded();
    void releaseVideo();
    void stepChannel(int delta);

    Workstation& ws_;
    VideoCapture vc_;
    std::vector<VideoSource> devices_;
    std::atomic<bool> framePending_{false};
    std::atomic<int> generation_{0};  // of the preview; frames of an ended one are dropped
    bool grabbing_ = false;
    int fileFilter_ = 0;  // of the video file dialog, kept for the run

    QComboBox* device_;
    QComboBox* input_;
    QComboBox* standard_;
    QPushButton* set_;
    UpDownControl* channel_;
    QPushButton* start_;
    QLineEdit* frames_;
};

}  // namespace tarkel
