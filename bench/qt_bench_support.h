// What the window benchmarks share: an offscreen application with settings of its own, and the
// main window with one image open as the image "Open" button leaves it.
#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

#include <opencv2/core.hpp>

#include "document/app_state.h"
#include "shell/ui/main_window.h"

namespace tarkel::bench {

// The window as a user has it: large, shown and painted (a window not yet exposed paints
// nothing, which would make every repaint free).
inline bool showLarge(MainWindow& window)
{
    window.resize(1600, 1000);
    window.show();
    return QTest::qWaitForWindowExposed(&window);
}

inline void openImage(MainWindow& window, const cv::Mat& raster)
{
    AppState& app = window.app();
    ImageEntry& entry = appendEntry(app, raster.clone(), "bench");
    entry.loadedCopy = raster.clone();
    setCurrentEntry(app, &entry);
    window.refreshView();
}

inline cv::Mat noisyColour(int side)
{
    cv::Mat m(side, side, CV_8UC3);
    cv::RNG(1).fill(m, cv::RNG::UNIFORM, 0, 256);
    return m;
}

// The window runs offscreen unless a platform is named, and neither reads nor writes the
// user's settings.
inline int runQtBenchmarks(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace tarkel::bench
