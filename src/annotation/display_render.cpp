#include "annotation/display_render.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

#include "document/app_state.h"

namespace tarkel {

namespace {

constexpr int kSelectedOnBlack = 16777215;
constexpr double kLabelWidthScale = 0.7;  // the label font: 0.7 across, 1.0 up
constexpr int kLabelMargin = 10;          // room round the strokes; 7 once compressed

WideTextCoverage g_wideText = nullptr;

bool isAscii(const std::string& text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The label's text in the plain Hershey font at heights of scale 1.0 and widths of scale 0.7,
// anti-aliased: this OpenCV's putText has a single scale, so the strokes are drawn at 1.0 into
// a coverage image that is then compressed across.
TextCoverage hersheyCoverage(const std::string& text)
{
    int baseline = 0;
    const cv::Size size = cv::getTextSize(text, cv::FONT_HERSHEY_PLAIN, 1.0, 1, &baseline);
    const int ascent = size.height + kLabelMargin;
    const cv::Size full(size.width + 2 * kLabelMargin, ascent + baseline + kLabelMargin);
    cv::Mat coverage(full, CV_8UC1, cv::Scalar(0));
    cv::putText(coverage, text, cv::Point(kLabelMargin, ascent), cv::FONT_HERSHEY_PLAIN, 1.0, cv::Scalar(255), 1,
                cv::LINE_AA);
    const int narrowWidth = std::max(1, static_cast<int>(std::lround(full.width * kLabelWidthScale)));
    TextCoverage narrow;
    cv::resize(coverage, narrow.alpha, cv::Size(narrowWidth, full.height), 0, 0, cv::INTER_AREA);
    narrow.origin = {static_cast<int>(std::lround(kLabelMargin * kLabelWidthScale)), ascent};
    return narrow;
}

// Lays the text over the display in the colour value, its origin at the label's point.
void drawLabel(cv::Mat& display, const Label& label, int colour)
{
    // The Hershey font has no letters beyond ASCII: such text is drawn by the window's fonts.
    const TextCoverage text = isAscii(label.text) || !g_wideText ? hersheyCoverage(label.text) : g_wideText(label.text);
    if (text.alpha.empty())
        return;
    const cv::Rect place(label.x - text.origin.x, label.y - text.origin.y, text.alpha.cols, text.alpha.rows);
    const cv::Rect visible = place & cv::Rect(0, 0, display.cols, display.rows);
    if (visible.empty())
        return;
    const int value = cv::saturate_cast<uchar>(colour);
    const int channels = display.channels();
    for (int y = visible.y; y < visible.br().y; ++y) {
        const uchar* alpha = text.alpha.ptr<uchar>(y - place.y) + (visible.x - place.x);
        uchar* out = display.ptr<uchar>(y) + visible.x * channels;
        for (int x = 0; x < visible.width; ++x, out += channels) {
            const int a = alpha[x];
            if (a == 0)
                continue;
            for (int k = 0; k < channels; ++k)
                out[k] = static_cast<uchar>((out[k] * (255 - a) + value * a + 127) / 255);
        }
    }
}

}  // namespace

void setWideTextCoverage(WideTextCoverage coverage) { g_wideText = coverage; }

cv::Scalar colourScalar(int colour) { return cv::Scalar::all(static_cast<double>(colour)); }

void redrawDisplay(const ImageEntry& entry, cv::Mat& display, int currentColour)
{
    const cv::Mat& raster = entry.raster;
    if (raster.empty())
        return;
    const int type = CV_MAKETYPE(CV_8U, raster.channels());
    if (!display.empty() && (display.size() != raster.size() || display.type() != type))
        display.release();
    if (display.empty())
        display.create(raster.size(), type);
    if (raster.depth() == CV_8U)
        raster.copyTo(display);
    else
        raster.convertTo(display, CV_8U);

    for (size_t i = 0; i < entry.contours.size(); ++i) {
        const Contour& contour = entry.contours[i];
        if (contour.points.size() <= 2)
            continue;
        int v = contour.colour;
        if (static_cast<int>(i) + 1 == entry.selectedContour)
            v = v == 0 ? kSelectedOnBlack : 0;
        const cv::Scalar colour = colourScalar(v);
        const cv::Point* points = contour.points.data();
        const int count = static_cast<int>(contour.points.size());
        cv::polylines(display, &points, &count, 1, true, colour, 1, cv::LINE_8);
        cv::circle(display, points[0], 3, colour, 1, cv::LINE_8);
        for (int k = 1; k < count; ++k)
            cv::rectangle(display, points[k], points[k] + cv::Point(1, 1), colour, 1, cv::LINE_8);
    }

    for (const Label& label : entry.labels)
        if (!label.text.empty())
            drawLabel(display, label, currentColour);
}

}  // namespace tarkel
