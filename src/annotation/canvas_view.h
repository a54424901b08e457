// The geometry of the canvas: where the zoomed image sits in the client area, the conversions
// between canvas and image coordinates, the scroll positions and the zoom strip. Every
// conversion to an integer truncates towards zero.
#pragma once

#include <opencv2/core.hpp>

#include <string>

#include "annotation/annotation.h"

namespace tarkel {

struct AppState;

// The canvas view the window keeps across images and runs.
struct ViewState {
    cv::Mat display;  // the raster with the annotation drawn into it; remade by every refresh
    double zoom = 1.0;
    int hScrollPos = 0;  // scroll positions in zoomed canvas pixels
    int vScrollPos = 0;
};

// (int)(width x zoom), (int)(height x zoom).
cv::Size zoomedSize(cv::Size image, double zoom);

// The canvas position of the image's top-left pixel: centred along an axis where the zoomed
// image is smaller than the client area, scrolled (minus the scroll position) otherwise.
cv::Point canvasOrigin(cv::Size image, double zoom, cv::Size client, cv::Point scroll);

cv::Point imageToCanvas(cv::Point imagePoint, double zoom, cv::Point origin);
// Clamped into the image: a point left of or above it gives column or row 0.
cv::Point canvasToImage(cv::Point canvasPoint, double zoom, cv::Point origin, cv::Size image);

// The position a scroll bar is set to: 0 when negative or when the zoomed size is below the
// page, at most zoomed size - page, otherwise the position asked for.
int clampScrollPosition(int position, int zoomedSize, int page);

enum class ScrollRequest { LineUp, LineDown, PageUp, PageDown, Thumb, Other };
// The step a scroll-bar request moves by (5 a line, 50 a page, to the thumb while dragged),
// limited so that the new position stays in 0 .. zoomed size - client size - 1.
int scrollDelta(ScrollRequest request, int thumbPosition, int position, int zoomedSize, int clientSize);

// The zoom strip of the View tab: 200 pixels, two per step of 0.04.
double zoomFromStrip(int x);     // x / 2 clamped to 1 .. 100, times 0.04
int stripPosition(double zoom);  // 2 x zoomSteps(zoom)
// The zoom as the setting "Zoom" keeps it: (int)(zoom x 25), a step of 0.04 never lost to
// rounding; a stored 0 reads as 1.0.
int zoomSteps(double zoom);
double zoomFromSetting(int steps);
// A scroll position after a zoom change, chosen so that the view stays centred.
int rezoomScrollPosition(double oldZoom, double newZoom, int page, int position);

// The zoom `steps` strip steps away from `zoom`, kept in the strip's 0.04 .. 4.00.
double steppedZoom(double zoom, int steps);
// The largest strip step at which the whole image fits the client area (0.04 .. 4.00).
double fittingZoom(cv::Size image, cv::Size client);
// The scroll positions (before clamping) that keep the image point under `anchor`, a canvas
// point, where it is when the zoom changes from `oldZoom` to `newZoom`.
cv::Point anchoredScrollPosition(cv::Size image, double oldZoom, double newZoom, cv::Size client, cv::Point scroll,
                                 cv::Point anchor);

// The scroll positions that bring a label to the middle of the canvas (before clamping).
cv::Point labelScrollPosition(const Label& label, double zoom, cv::Point origin, cv::Point scroll, cv::Size page);

// "#" checked: a label with the contour's number at the centre of its minimum-area box, for
// every contour in chain order (the label list is kept and added to).
void addNumberLabels(ImageEntry& entry);

// Status field texts.
std::string sizeLine(const AppState& app);  // "Size:%d-%d, %s, #%d, Tot:%d"
std::string zoomText(double zoom);          // "%4.2f"
// "(%d,%d) %d" with the first channel's value, and ",%d,%d" for the other two of a colour raster.
std::string pixelReadout(const cv::Mat& raster, cv::Point imagePoint);

}  // namespace tarkel
