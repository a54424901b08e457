// The lines the contour tab's word buttons hand to execute-and-record.
#include <gtest/gtest.h>

#include "annotation/contour_commands.h"

namespace tarkel {
namespace {

TEST(ContourCommands, FormatTheTabsValues)
{
    const ContourTabValues values{57, 10, 200, 3, 40};
    struct Case {
        ContourOp op;
        const char* line;
    } cases[] = {
        {ContourOp::RemoveDuplicates, "5 _remdup"},  // the strength divided by 10, dropping the rest
        {ContourOp::SizeRange, "10 200 _range"},
        {ContourOp::Coarse, "5 _coarse"},
        {ContourOp::Smooth, "57 _smooth"},
        {ContourOp::DivideBlobs, "57 3 40 10 200 _divblob"},  // strength, defect min-max, size min-max
    };
    for (const Case& c : cases)
        EXPECT_EQ(contourCommand(c.op, values), c.line) << c.line;
}

}  // namespace
}  // namespace tarkel
