// The main window with an image shown on a canvas of a chosen size, and the core as the oracle
// for what a command line does to a raster.
#pragma once

#include <QApplication>
#include <QLineEdit>

#include <opencv2/core.hpp>

#include <string>

#include "../shell/workstation_fixture.h"
#include "annotation/canvas_view.h"
#include "annotation/ui/canvas_widget.h"
#include "document/app_state.h"
#include "shell/startup.h"
#include "script/console.h"

namespace tarkel::test {

// The canvas's client area (inside its frame and scroll bars) becomes exactly `size`.
inline void setCanvasClientSize(TestWindow& w, QSize size)
{
    for (int i = 0; i < 2; ++i) {
        w->resize(w->size() + size - w->canvas()->viewport()->size());
        QApplication::processEvents();
    }
}

// An image put in the list and made current as "Open" leaves it, then the refresh.
inline ImageEntry& showImage(TestWindow& w, const cv::Mat& raster)
{
    ImageEntry& entry = appendEntry(w.app(), raster.clone(), "image");
    entry.loadedCopy = raster.clone();
    setCurrentEntry(w.app(), &entry);
    w->refreshView();
    return entry;
}

// Where an image point lies on the canvas at the current zoom and scroll positions.
inline QPoint canvasPoint(TestWindow& w, cv::Point p)
{
    const AppState& app = w.app();
    const ViewState& view = w->viewState();
    QSize client = w->canvas()->viewport()->size();
    cv::Point origin = canvasOrigin(app.current->raster.size(), view.zoom, {client.width(), client.height()},
                                    {view.hScrollPos, view.vScrollPos});
    cv::Point c = imageToCanvas(p, view.zoom, origin);
    return {c.x, c.y};
}

inline QString statusText(TestWindow& w, int id) { return w.at<QLineEdit>("MAINDLG", id)->text(); }

// The raster after one evaluation of `line` on a fresh document holding `raster`.
inline cv::Mat applyLine(const cv::Mat& raster, const std::string& line)
{
    StringConsole console;
    InterpState st;
    st.console = &console;
    installApplicationWords(st);
    evaluateLine(st, "0");
    AppState app;
    attachInterpreter(app, st);
    app.console = &console;
    setCurrentEntry(app, &appendEntry(app, raster.clone(), "reference"));
    evaluateLine(st, line);
    return app.current->raster.clone();
}

inline bool sameRaster(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

}  // namespace tarkel::test
