// The display image: the raster with the annotation of its entry drawn into it.
#pragma once

#include <opencv2/core.hpp>

#include <string>

namespace tarkel {

struct ImageEntry;

// Copies the entry's raster into `display` (remade when its size or channel count differs) and
// draws every contour of more than 2 points (outline, a circle of radius 3 round its first
// point, a 2 x 2 mark at every further vertex) in its colour, the selected one in white when its
// colour is 0 and in black otherwise, and every non-empty label in `currentColour`. Without a
// raster nothing happens.
void redrawDisplay(const ImageEntry& entry, cv::Mat& display, int currentColour);

// A label's text as coverage (8-bit, 255 where the text is solid), with the point of the
// coverage image that goes to the label's point: the left end of the text's baseline.
struct TextCoverage {
    cv::Mat alpha;
    cv::Point origin;
};
// Text with letters beyond ASCII, which the labels' Hershey font cannot draw, is drawn by this
// function when one is set (the window sets one that draws with its fonts); without one such
// text is drawn as far as the Hershey font goes.
using WideTextCoverage = TextCoverage (*)(const std::string& utf8Text);
void setWideTextCoverage(WideTextCoverage coverage);

// The scalar a colour value draws with: every component is the value itself, so on 8-bit
// images 0 draws black, 1 to 255 that grey level and anything above 255 draws 255.
cv::Scalar colourScalar(int colour);

}  // namespace tarkel
