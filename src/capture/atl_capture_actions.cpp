/*
 * Provides two atl command-line actions that share one file-scope capture, g_video. --video starts
 * its preview from a device or a file, and --grab then copies frames from it into the image list.
 * --grab faults when g_video has no device, so --video must come first.
 */
#include "capture/atl_capture_actions.h"

#include <cstdio>

#include "capture/video_capture.h"
#include "capture/video_sources.h"

namespace tarkel {

namespace {

// Shared by both actions across one atl run; --grab reads the device that --video opened.
VideoCapture g_video;

// The preview of the video tab's "Set" with the camera input; atl has no screen, so frames come
// in the 24-bit layout.
int videoAction(AtlContext& context, const AtlArguments& arguments)
{
    // Closing an image from now on stops the capture, as in the window.
    context.app.releaseVideoCapture = [] { releaseVideoCapture(g_video); };
    closeCurrentImage(context.app);
    // Frames come as B, G, R bytes, the 24-bit layout of CapturedFrame.
    g_video.displayDepth = 24;
    std::string error;
    if (startPreview(g_video, sourceOpener(arguments[0]), VideoInput::Camera, 0, error))
        return 0;
    // A failure with no reason still gets a message, the generic one.
    atlFault(context, ": " + (error.empty() ? std::string("unable to start the preview") : error));
    return 1;
}

int grabAction(AtlContext& context, const AtlArguments& arguments)
{
    int count = 0;
    // The result is ignored here: count stays 0 for text that is no number, and checkFrameCount is
    // this action's check for that text.
    readAtlCount(arguments[0], count);
    if (!g_video.device) {
        atlFault(context, ": no video preview runs (give --video first)");
        return 1;
    }
    AppState& app = context.app;
    const size_t before = app.images.size();
    // done is false when fewer than count frames reached the image list.
    bool done = grabFrames(g_video, count, app, sleepGrabStep);
    // An ended stream, such as a file holding too few frames, is reported with its reason and its
    // capture released.
    if (g_video.streamEnded.load()) {
        atlFault(context, ": " + g_video.endReason);
        releaseVideoCapture(g_video);
    }
    if (done)
        return 0;
    // The count is the growth of the image list, so 3 new images of a grab of 10 give "3 of 10
    // frames grabbed".
    atlFault(context, ": " + std::to_string(app.images.size() - before) + " of " + std::to_string(count) +
                          " frames grabbed");
    return 1;
}

std::string checkFrameCount(const std::string& text)
{
    int count;
    // An empty string accepts the text; otherwise the text is quoted back in the message.
    return readAtlCount(text, count) ? "" : " needs a number of frames, not '" + text + "'";
}

const AtlAction kActions[] = {
    {.name = "--video",
     .arguments = "DEVICE|FILE",
     .help = "start the video preview of a capture device (a V4L2 node such as /dev/video0, its camera input) or "
             "of a video file (.avi, .mkv, .mp4); closes the current image first, as the Video tab's \"Set\"",
     .run = videoAction},
    {.name = "--grab",
     .arguments = "N",
     .help = "grab N frames of the video as grey images into the image list, at most ten a second (the Video "
             "tab's \"Start\"); a file is grabbed from its first frame; the last image becomes current",
     .run = grabAction,
     .check = checkFrameCount},
};

}  // namespace

AtlActionGroup captureActions()
{
    return {.actions = kActions};
}

}  // namespace tarkel
