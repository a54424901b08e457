// The colour toggle of the contour tab.
#include <gtest/gtest.h>

#include "annotation/contour_colour.h"
#include "document/app_state.h"

namespace tarkel {
namespace {

// One current image; whether it has a raster, contours and labels is chosen per case.
struct ToggleCase {
    bool raster;
    int contours;
    bool label;
    int colourBefore;
    int colourAfter;  // currentColour and every contour's colour when it switched
    bool switched;
};

TEST(ToggleContourColour, SwitchesBetweenBlackAndWhiteWhenThereIsSomethingToColour)
{
    const ToggleCase cases[] = {
        {true, 2, false, 0, 16777215, true},
        {true, 2, false, 16777215, 0, true},
        {true, 1, false, kInitialContourColour, 0, true},
        {true, 0, true, 0, 16777215, true},  // labels alone are enough
        {true, 0, false, 0, 0, false},
        {false, 2, true, 0, 0, false},  // no raster
    };
    for (const ToggleCase& c : cases) {
        AppState app;
        app.images.push_back(std::make_unique<ImageEntry>());
        ImageEntry& entry = *app.images.back();
        app.current = &entry;
        if (c.raster)
            entry.raster = cv::Mat(4, 4, CV_8UC1, cv::Scalar(0));
        for (int i = 0; i < c.contours; ++i)
            entry.contours.push_back(Contour{{{0, 0}, {3, 0}, {3, 3}}, 7});
        if (c.label)
            entry.labels.push_back(Label{1, 1, "a"});
        app.currentColour = c.colourBefore;

        EXPECT_EQ(toggleContourColour(app), c.switched) << c.colourBefore;
        EXPECT_EQ(app.currentColour, c.colourAfter);
        for (const Contour& contour : entry.contours)
            EXPECT_EQ(contour.colour, c.switched ? c.colourAfter : 7);
    }
}

TEST(ToggleContourColour, WithoutCurrentImageNothingChanges)
{
    AppState app;
    EXPECT_FALSE(toggleContourColour(app));
    EXPECT_EQ(app.currentColour, kInitialContourColour);
}

}  // namespace
}  // namespace tarkel
