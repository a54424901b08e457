// A stand-in for the main window: the Bitmap tab and the canvas side by side over a real
// document, with what the pages ask of the window recorded.
#pragma once

#include <QApplication>
#include <QHBoxLayout>
#include <QScrollBar>
#include <QWidget>

#include <map>
#include <string>
#include <vector>

#include "annotation/canvas_view.h"
#include "annotation/display_render.h"
#include "annotation/gesture.h"
#include "annotation/ui/canvas_widget.h"
#include "document/app_state.h"
#include "document/application_words.h"
#include "document/user_interface.h"
#include "imaging/ui/bitmap_tab.h"
#include "script/batch.h"
#include "script/console.h"
#include "shell/ui/workstation.h"
#include "recording_interface.h"

namespace tarkel::test {

// A real BitmapTab and CanvasWidget wired to this Workstation. The overrides put status texts,
// cursor, sample size and label focus into public fields for tests to read.
class TestWorkstation final : public Workstation {
public:
    // The order matters: the interpreter gets its words and one line before attachInterpreter.
    // console and ui are set on the state before the tab and canvas are built with *this.
    TestWorkstation()
    {
        st.console = &console;
        installApplicationWords(st);
        evaluateLine(st, "0");
        attachInterpreter(state, st);
        state.console = &console;
        state.ui = &ui;
        window.setObjectName("MAINDLG");
        auto* layout = new QHBoxLayout(&window);
        tab = new BitmapTab(*this, &window);
        canvasWidget = new CanvasWidget(*this, &window);
        layout->addWidget(tab);
        // Stretch 1 gives the canvas all extra width.
        layout->addWidget(canvasWidget, 1);
        window.move(0, 0);
        window.show();
        // The window is shown before sizing so the viewport has real geometry.
        setClientSize(QSize(400, 300));
    }

    // The canvas's client area (inside the frame and the scroll bars) becomes exactly `size`.
    void setClientSize(QSize size)
    {
        // Two passes, because the first change can make scroll bars appear or vanish and shift the
        // viewport. For example, a 380x280 viewport with 400x300 wanted grows the widget by 20x20,
        // and the second pass corrects whatever the scroll bars took.
        for (int i = 0; i < 2; ++i) {
            // setFixedSize stops the layout from sizing the canvas back.
            canvasWidget->setFixedSize(canvasWidget->size() + size - canvasWidget->viewport()->size());
            QApplication::processEvents();
        }
    }

    // Adds a copy of raster as a new entry, also stored as its loadedCopy, makes it current and
    // refreshes. The reference points into the state's list.
    ImageEntry& open(const cv::Mat& raster)
    {
        ImageEntry& entry = appendEntry(state, raster.clone(), "image");
        entry.loadedCopy = raster.clone();
        setCurrentEntry(state, &entry);
        refreshView();
        return entry;
    }

    // Where an image point lies on the canvas at the current zoom and scroll positions.
    QPoint canvasPoint(cv::Point p)
    {
        // Takes the image origin on the canvas from the viewport size, zoom and scroll positions,
        // then maps p through it; a current image is required.
        QSize client = canvasWidget->viewport()->size();
        cv::Point origin = canvasOrigin(state.current->raster.size(), state.zoom, {client.width(), client.height()},
                                        {state.hScrollPos, state.vScrollPos});
        cv::Point c = imageToCanvas(p, state.zoom, origin);
        return {c.x, c.y};
    }

    AppState& app() override { return state; }
    GestureState& gesture() override { return gestureState; }
    CanvasWidget* canvas() override { return canvasWidget; }
    QWidget* mainWindow() override { return &window; }
    void refreshView() override
    {
        // Redraws only for a current image with pixels. Mouse mode and tracking tip are reset on
        // every call, and refreshes counts the calls.
        if (state.current && !state.current->raster.empty())
            redrawDisplay(*state.current, state.display, state.currentColour);
        state.mouseMode = 0;
        canvasWidget->setTrackingTip(false);
        canvasWidget->updateView();
        ++refreshes;
    }
    bool runCommand(const std::string& line) override { return executeAndRecord(state, line); }
    void setStatus(int fieldId, const QString& text) override { status[fieldId] = text; }
    void setAppCursor(AppCursor c) override { cursor = c; }
    void openBitmapTracker() override { tab->openTracker(); }
    double pixelLength() override { return 1.0; }
    void setSampleSizeEdits(cv::Size size) override { sampleSize = size; }
    void focusLabelEdit() override { labelEditFocused = true; }

    // Members are destroyed in reverse order, so window, with the tab and canvas it parents, goes
    // before state, st and console, which the constructor linked.
    StringConsole console;
    InterpState st;
    AppState state;
    GestureState gestureState;
    RecordingInterface ui;
    QWidget window;
    // Owned by window through Qt parenting.
    BitmapTab* tab = nullptr;
    CanvasWidget* canvasWidget = nullptr;

    std::map<int, QString> status;
    AppCursor cursor = AppCursor::Arrow;
    cv::Size sampleSize;
    bool labelEditFocused = false;
    int refreshes = 0;
};

}  // namespace tarkel::test

namespace tarkel::test {

// The raster after one evaluation of `line` on a fresh document holding `raster`.
inline cv::Mat applyLine(const cv::Mat& raster, const std::string& line)
{
    // Builds its own interpreter and document, so the line works on a clone of raster and the
    // workstation's state is untouched.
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

// Equal only with the same size and type and no differing element, since NORM_INF is the largest
// absolute difference.
inline bool sameRaster(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

}  // namespace tarkel::test
