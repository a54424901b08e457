// Recorded video files as a capture source: clips made by ffmpeg in the test, decoded again by
// ffmpeg as the second opinion, grabbed frame for frame.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "capture/file_source.h"
#include "capture_fixture.h"
#include "ffmpeg_clips.h"
#include "../common/atl_process.h"

namespace tarkel::test {
namespace {

// A clip of ffmpeg's test pattern in the scratch folder.
std::string clipIn(const ScratchFolder& folder, const std::string& name, cv::Size size, int frames)
{
    const std::string path = folder.file(name);
    EXPECT_TRUE(makeClip(path, size, frames)) << "ffmpeg could not make " << path;
    return path;
}

SourceOpener unpacedFile(const std::string& path)
{
    return [path](int depth, std::string& error) { return openVideoFile(path, depth, error, false); };
}

TEST(VideoFile, GrabsTakeTheClipFrameForFrameFromItsStart)
{
    ScratchFolder folder;
    // An odd width as well: its 24-bit rows are not a multiple of four bytes.
    for (cv::Size size : {cv::Size(320, 240), cv::Size(161, 67)}) {
        const std::string clip = clipIn(folder, "clip.mkv", size, 12);
        std::vector<cv::Mat> frames = ffmpegFrames(clip, size, folder.file("frames.bgr"));
        ASSERT_EQ(frames.size(), 12u);
        CaptureDocument d;
        std::string error;
        ASSERT_TRUE(startPreview(d.vc, unpacedFile(clip), VideoInput::Camera, 0, error)) << error;
        EXPECT_EQ(d.vc.frameSize, size);
        EXPECT_EQ(d.vc.maxChannel, 1000);
        // Two grabs in a row: each starts again at the first frame.
        for (int grab = 0; grab < 2; ++grab) {
            const size_t before = d.app.images.size();
            ASSERT_TRUE(grabFrames(d.vc, 10, d.app, untilCountMoves(d.vc)));
            ASSERT_EQ(d.app.images.size(), before + 10);
            for (int i = 0; i < 10; ++i)
                EXPECT_TRUE(sameImage(d.app.images[before + i]->raster, expectedGreyImage(frames[i])))
                    << size << " grab " << grab << " frame " << i;
        }
        EXPECT_FALSE(d.vc.streamEnded.load());
    }
}

TEST(VideoFile, AGrabLongerThanTheClipEndsWithItsFramesAndAReason)
{
    ScratchFolder folder;
    const std::string clip = clipIn(folder, "short.mkv", {64, 48}, 4);
    CaptureDocument d;
    std::string error;
    ASSERT_TRUE(startPreview(d.vc, unpacedFile(clip), VideoInput::Camera, 0, error)) << error;
    EXPECT_FALSE(grabFrames(d.vc, 6, d.app, untilCountMoves(d.vc)));
    EXPECT_EQ(d.app.images.size(), 4u);
    EXPECT_TRUE(d.vc.streamEnded.load());
    EXPECT_NE(d.vc.endReason.find("4 of 6"), std::string::npos) << d.vc.endReason;
}

TEST(VideoFile, FilesThatAreNoVideoAreRefusedWithAMessage)
{
    ScratchFolder folder;
    const std::string text = folder.file("notes.mkv");
    std::ofstream(text) << "not a video at all\n";
    const std::string image = folder.file("still.avi");
    std::ofstream(image, std::ios::binary) << std::string(4096, '\0');
    for (const std::string& path : {text, image, folder.file("missing.mp4")}) {
        CaptureDocument d;
        std::string error;
        EXPECT_FALSE(startPreview(d.vc, unpacedFile(path), VideoInput::Camera, 0, error)) << path;
        EXPECT_FALSE(d.vc.device);
        EXPECT_NE(error.find(path), std::string::npos) << error;
    }
}

TEST(VideoFile, AtlGrabsAClipIntoGreyImages)
{
    ScratchFolder folder;
    const std::string clip = clipIn(folder, "clip.mkv", {320, 240}, 30);
    AtlRun r = atl({"--video", clip, "--grab", "10", "--info"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines;
    std::string line;
    for (std::istringstream in(r.out); std::getline(in, line);)
        lines.push_back(line);
    ASSERT_EQ(lines.size(), 10u) << r.out;
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], std::to_string(i) + "\t" + (i == 9 ? "*" : "") + "\t\t320\t240\t1\t0\t0\t0");

    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {{"--grab", "3"}, 1, "no video preview"},
        {{"--video", folder.file("none.mkv"), "--grab", "3"}, 1, "Unable to read"},
        {{"--video", clip, "--grab", "40"}, 1, "30 of 40"},
        {{"--video", clip, "--grab", "ten"}, 2, "needs a number"},
    };
    for (const Case& k : cases) {
        AtlRun bad = atl(k.args);
        EXPECT_EQ(bad.status, k.status) << k.args.back();
        EXPECT_NE(bad.err.find(k.message), std::string::npos) << bad.err;
    }
}

}  // namespace
}  // namespace tarkel::test
