// Contours come back from a database kept to their image: a point stored far outside it (by
// another program, or an older save) made every walk over the image's pixels take for ever.
#include <gtest/gtest.h>

#include "database/database_actions.h"
#include "database/image_records.h"
#include "database_fixture.h"
#include "script/console.h"

namespace tarkel::test {
namespace {

class FarPointsTest : public DatabaseTest {};

TEST_P(FarPointsTest, PointsOutsideTheImageLoadOntoItsEdge)
{
    ImageEntry saved;
    saved.raster = cv::Mat(40, 50, CV_8UC1, cv::Scalar(90));
    saved.contours = {{{{1000000000, 1000000000}, {-1000000000, 5}, {49, 39}, {7, 8}}, 3}};
    ASSERT_TRUE(saveImageRecord(link, "Cells", "far", saved)) << joined(ui.warnings);
    StringConsole console;
    InterpState st;
    st.console = &console;
    evaluateLine(st, "0");
    AppState app;
    attachInterpreter(app, st);
    app.console = &console;
    ASSERT_TRUE(loadImages(app, link, "Cells", "far", {})) << joined(ui.warnings);
    ASSERT_EQ(app.images.size(), 1u);
    ASSERT_EQ(app.images[0]->contours.size(), 1u);
    EXPECT_EQ(app.images[0]->contours[0].points, (std::vector<cv::Point>{{49, 39}, {0, 5}, {49, 39}, {7, 8}}));
}

INSTANTIATE_TEST_SUITE_P(Backends, FarPointsTest, ::testing::Values(kSqlite, kPostgres), backendName);

}  // namespace
}  // namespace tarkel::test
