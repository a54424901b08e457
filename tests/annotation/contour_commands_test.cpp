// The lines the contour tab's word buttons hand to execute-and-record.
#include <gtest/gtest.h>

#include "annotation/contour_commands.h"

namespace tarkel {
namespace {

TEST(ContourCommands, FormatTheTabsValues)
{
    const ContourTabValues values{57, 10, 200, 3, 40};
    struct Case {
        int button;
        const char* line;
    } cases[] = {
        {1010, "5 _remdup"},  // the strength divided by 10, dropping the rest
        {1011, "10 200 _range"},
        {1014, "5 _coarse"},
        {1015, "57 _smooth"},
        {1018, "57 3 40 10 200 _divblob"},  // strength, defect min-max, size min-max
        {1016, ""},  // "Put" runs no word
    };
    for (const Case& c : cases)
        EXPECT_EQ(contourButtonCommand(c.button, values), c.line) << c.button;
}

}  // namespace
}  // namespace tarkel
