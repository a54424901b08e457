// What the capture tests share: a document with a started interpreter to grab into, the grey
// formula written out as the oracle, a scratch folder and a look that waits for the grab's
// count to move.
#pragma once

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "capture/video_capture.h"
#include "document/app_state.h"
#include "script/console.h"
#include "shell/startup.h"

namespace tarkel::test {

struct CaptureDocument {
    StringConsole console;
    InterpState st;
    AppState app;
    VideoCapture vc;

    CaptureDocument()
    {
        st.console = &console;
        startDocument(app, st);
        app.console = &console;
        app.releaseVideoCapture = [this] { releaseVideoCapture(vc); };
        vc.displayDepth = 24;
        vc.frameSleep = [] {};
    }
    ~CaptureDocument() { releaseVideoCapture(vc); }
};

// The grey level of a blue-green-red pixel: 0.299 R + 0.587 G + 0.114 B in 14-bit fixed point.
inline int expectedGrey(int b, int g, int r) { return (9617 * g + 4899 * r + 1868 * b + 8192) >> 14; }

inline cv::Mat expectedGreyImage(const cv::Mat& bgr)
{
    cv::Mat grey(bgr.size(), CV_8UC1);
    for (int y = 0; y < bgr.rows; ++y)
        for (int x = 0; x < bgr.cols; ++x) {
            cv::Vec3b p = bgr.at<cv::Vec3b>(y, x);
            grey.at<std::uint8_t>(y, x) = static_cast<std::uint8_t>(expectedGrey(p[0], p[1], p[2]));
        }
    return grey;
}

inline bool sameImage(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

// A wait step for free-running sources: returns once the count of frames still wanted has
// moved or the stream ended, so the number of steps does not depend on the machine's speed.
inline auto untilCountMoves(VideoCapture& vc)
{
    return [&vc] {
        const int before = vc.framesLeft.load();
        while (vc.framesLeft.load() == before && !vc.streamEnded.load())
            std::this_thread::yield();
    };
}

class ScratchFolder {
public:
    ScratchFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarkel-capture-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~ScratchFolder() { std::filesystem::remove_all(path_); }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

}  // namespace tarkel::test
