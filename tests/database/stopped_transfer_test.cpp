// The window's Stop (or Esc) during a save or a load of many images: a stopped save keeps what
// it stored before the stop and says so; a stopped load leaves the open images as they were.
#include <gtest/gtest.h>

#include "database/database_actions.h"
#include "database/image_records.h"
#include "database_fixture.h"
#include "script/console.h"

namespace tarkel::test {
namespace {

class StoppedTransferTest : public DatabaseTest {
protected:
    StoppedTransferTest()
    {
        st.console = &console;
        evaluateLine(st, "0");
        attachInterpreter(app, st);
        app.console = &console;
        app.ui = &ui;
        for (const char* path : {"/data/a.tif", "/data/b.tif", "/data/c.tif"})
            appendEntry(app, cv::Mat(8, 8, CV_8UC1, cv::Scalar(40)), path);
    }

    StringConsole console;
    InterpState st;
    AppState app;
};

TEST_P(StoppedTransferTest, AStoppedSaveKeepsTheImagesStoredBeforeTheStop)
{
    std::vector<size_t> asked;
    const bool done = saveAllImages(app, link, "Cells", SaveWhat::Records, [&](size_t stored, size_t total) {
        asked.push_back(stored);
        EXPECT_EQ(total, 3u);
        return stored < 2;  // Stop pressed while the second image was written
    });
    EXPECT_FALSE(done);
    EXPECT_EQ(asked, (std::vector<size_t>{0, 1, 2}));
    EXPECT_EQ(listTags(link, "Cells"), (std::vector<std::string>{"a", "b"})) << joined(ui.warnings);
    EXPECT_NE(console.text().find("Save stopped: 2 of 3 images stored."), std::string::npos) << console.text();
}

TEST_P(StoppedTransferTest, AStoppedLoadClosesAndAppendsNothing)
{
    ASSERT_TRUE(saveAllImages(app, link, "Cells")) << joined(ui.warnings);
    const std::vector<std::string> listed{"a", "b", "c"};
    EXPECT_FALSE(loadImages(app, link, "Cells", "", listed, [](size_t loaded, size_t) { return loaded < 2; }));
    EXPECT_EQ(app.images.size(), 3u);
    EXPECT_EQ(app.images.back()->path, "/data/c.tif");
    EXPECT_NE(console.text().find("Load stopped"), std::string::npos) << console.text();
    // Not stopped, the same load appends the three records.
    EXPECT_TRUE(loadImages(app, link, "Cells", "", listed, [](size_t, size_t) { return true; }));
    ASSERT_GE(app.images.size(), 3u);
    const size_t first = app.images.size() - 3;
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(app.images[first + i]->path, listed[i]);
}

INSTANTIATE_TEST_SUITE_P(Backends, StoppedTransferTest, ::testing::Values(kSqlite, kPostgres), backendName);

}  // namespace
}  // namespace tarkel::test
