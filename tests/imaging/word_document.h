// A document with the real application words installed and one open image, for running the
// image words as lines.
#pragma once

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <random>
#include <string>

#include "document/app_state.h"
#include "shell/startup.h"
#include "script/console.h"

namespace tarkel::test {

struct WordDocument {
    StringConsole console;
    InterpState st;
    AppState app;

    explicit WordDocument(const cv::Mat& raster = cv::Mat())
    {
        st.console = &console;
        installApplicationWords(st);
        evaluateLine(st, "0");
        attachInterpreter(app, st);
        app.console = &console;
        if (!raster.empty())
            setCurrentEntry(app, &appendEntry(app, raster.clone(), "image"));
    }
    cv::Mat& raster() { return app.current->raster; }
    // Evaluates one line; returns what it printed ("" when it succeeded silently).
    std::string line(const std::string& text)
    {
        console.clear();
        lastCode = evaluateLine(st, text);
        restoreImageCell(app);
        return console.text();
    }
    int depth() const { return static_cast<int>(st.stackPointer - st.stackBottom); }
    int lastCode = 0;
};

inline bool sameRaster(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

inline cv::Mat noise(int rows, int cols, int type, unsigned seed)
{
    cv::Mat m(rows, cols, type);
    std::mt19937 random(seed);
    for (int r = 0; r < rows; ++r)
        for (size_t i = 0; i < m.elemSize() * static_cast<size_t>(cols); ++i)
            m.ptr(r)[i] = static_cast<uchar>(random());
    return m;
}

// One row, the values 0 .. 255.
inline cv::Mat greyRamp()
{
    cv::Mat m(1, 256, CV_8UC1);
    for (int k = 0; k < 256; ++k)
        m.at<uchar>(0, k) = static_cast<uchar>(k);
    return m;
}

}  // namespace tarkel::test
