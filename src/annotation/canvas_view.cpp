#include "annotation/canvas_view.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "document/app_state.h"
#include "script/text_format.h"

namespace tarkel {

namespace {

// The origin along one axis: centred when the zoomed extent is not larger than the client.
int originAlong(int zoomed, int client, int scroll) { return client < zoomed ? -scroll : (client - zoomed) / 2; }

}  // namespace

cv::Size zoomedSize(cv::Size image, double zoom)
{
    return {static_cast<int>(image.width * zoom), static_cast<int>(image.height * zoom)};
}

cv::Point canvasOrigin(cv::Size image, double zoom, cv::Size client, cv::Point scroll)
{
    cv::Size zoomed = zoomedSize(image, zoom);
    return {originAlong(zoomed.width, client.width, scroll.x), originAlong(zoomed.height, client.height, scroll.y)};
}

cv::Point imageToCanvas(cv::Point imagePoint, double zoom, cv::Point origin)
{
    return {static_cast<int>(imagePoint.x * zoom) + origin.x, static_cast<int>(imagePoint.y * zoom) + origin.y};
}

cv::Point canvasToImage(cv::Point canvasPoint, double zoom, cv::Point origin, cv::Size image)
{
    int x = static_cast<int>((canvasPoint.x - origin.x) / zoom);
    int y = static_cast<int>((canvasPoint.y - origin.y) / zoom);
    return {std::clamp(x, 0, std::max(image.width - 1, 0)), std::clamp(y, 0, std::max(image.height - 1, 0))};
}

int clampScrollPosition(int position, int zoomedSize, int page)
{
    if (position < 0 || zoomedSize < page)
        return 0;
    return std::min(position, zoomedSize - page);
}

int scrollDelta(ScrollRequest request, int thumbPosition, int position, int zoomedSize, int clientSize)
{
    int d = 0;
    switch (request) {
    case ScrollRequest::LineUp: d = -5; break;
    case ScrollRequest::LineDown: d = 5; break;
    case ScrollRequest::PageUp: d = -50; break;
    case ScrollRequest::PageDown: d = 50; break;
    case ScrollRequest::Thumb: d = thumbPosition - position; break;
    case ScrollRequest::Other: break;
    }
    // The new position stays in 0 .. zoomed - client - 1. A request never moves against its
    // own direction: at (or past) an end it does nothing, even where the bar's own maximum
    // (zoomed - client) lies one beyond the last position a scroll reaches.
    const int last = zoomedSize - clientSize - 1;
    if (d > 0)
        d = std::min(d, std::max(last - position, 0));
    else if (d < 0)
        d = std::max(d, std::min(-position, 0));
    return d;
}

double zoomFromStrip(int x) { return std::clamp(x / 2, 1, 100) * 0.04; }

int zoomSteps(double zoom)
{
    // Steps of 0.04 are not exact in binary: 29 x 0.04 x 25 comes out just below 29, and plain
    // truncation would lose a step on every save and on reopening the strip.
    return static_cast<int>(zoom * 25 + 1e-9);
}

double zoomFromSetting(int steps) { return (steps == 0 ? 25 : steps) * 0.04; }

int stripPosition(double zoom) { return 2 * zoomSteps(zoom); }

int rezoomScrollPosition(double oldZoom, double newZoom, int page, int position)
{
    double c = newZoom / oldZoom;
    return static_cast<int>((c - 1) * page * 0.5 + c * position);
}

namespace {
constexpr int kFirstZoomStep = 1, kLastZoomStep = 100;  // the strip's 0.04 .. 4.00
}  // namespace

double steppedZoom(double zoom, int steps)
{
    return std::clamp(zoomSteps(zoom) + steps, kFirstZoomStep, kLastZoomStep) * 0.04;
}

double fittingZoom(cv::Size image, cv::Size client)
{
    if (image.width <= 0 || image.height <= 0)
        return 1.0;
    const double ratio =
        std::min(static_cast<double>(client.width) / image.width, static_cast<double>(client.height) / image.height);
    return std::clamp(static_cast<int>(ratio * 25 + 1e-9), kFirstZoomStep, kLastZoomStep) * 0.04;
}

cv::Point anchoredScrollPosition(cv::Size image, double oldZoom, double newZoom, cv::Size client, cv::Point scroll,
                                 cv::Point anchor)
{
    const cv::Point origin = canvasOrigin(image, oldZoom, client, scroll);
    // The image point under the anchor, unrounded, lands under the anchor again.
    const double x = (anchor.x - origin.x) / oldZoom, y = (anchor.y - origin.y) / oldZoom;
    return {static_cast<int>(std::lround(x * newZoom - anchor.x)),
            static_cast<int>(std::lround(y * newZoom - anchor.y))};
}

cv::Point labelScrollPosition(const Label& label, double zoom, cv::Point origin, cv::Point scroll, cv::Size page)
{
    return {origin.x + static_cast<int>(label.x * zoom) + scroll.x - page.width / 2,
            origin.y + static_cast<int>(label.y * zoom) + scroll.y - page.height / 2};
}

void addNumberLabels(ImageEntry& entry)
{
    int number = 0;
    for (const Contour& contour : entry.contours) {
        ++number;
        // An empty contour has no box; its number goes to the image's corner.
        cv::Point2f centre(0, 0);
        if (!contour.points.empty())
            centre = cv::minAreaRect(contour.points).center;
        entry.labels.push_back(Label{static_cast<int>(centre.x), static_cast<int>(centre.y), std::to_string(number)});
    }
}

std::string sizeLine(const AppState& app)
{
    const ImageEntry* entry = app.current;
    if (!entry || entry->raster.empty())
        return "";
    return formatted("Size:%d-%d, %s, #%d, Tot:%d", entry->raster.cols, entry->raster.rows,
                     entry->raster.channels() == 1 ? "gray" : "Rgb", countContours(entry->contours),
                     static_cast<int>(app.images.size()));
}

std::string zoomText(double zoom) { return formatted("%4.2f", zoom); }

std::string pixelReadout(const cv::Mat& raster, cv::Point imagePoint)
{
    if (raster.empty() || !cv::Rect(0, 0, raster.cols, raster.rows).contains(imagePoint))
        return "";
    // Channel 0 first: blue of a blue-green-red raster.
    cv::Mat pixel;
    raster(cv::Rect(imagePoint, cv::Size(1, 1))).convertTo(pixel, CV_32S);
    const int* v = pixel.ptr<int>(0);
    std::string text = formatted("(%d,%d) %d", imagePoint.x, imagePoint.y, v[0]);
    if (raster.channels() == 3)
        text += formatted(",%d,%d", v[1], v[2]);
    return text;
}

}  // namespace tarkel
