// What the capture tests share: a document with a started interpreter to grab into, a scratch
// folder and a look that waits for the grab's count to move.
#pragma once

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "../document/image_test_support.h"
#include "capture/video_capture.h"
#include "document/app_state.h"
#include "grey_oracle.h"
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

}  // namespace tarkel::test
