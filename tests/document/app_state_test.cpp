// The image list, the current entry and the imageCell.
#include <gtest/gtest.h>

#include "document/app_state.h"
#include "script/console.h"

namespace tarkel {
namespace {

// An application word for the tests: ( n -- ) prints the path of the image below n.
void probeWord(InterpState& st)
{
    // Per the tests below, a null entry comes with its error already printed ("No image." or
    // "Stack underflow."), so the word just returns without touching the stack.
    ImageEntry* entry = imageForWord(st, 1);
    if (!entry)
        return;
    // The popped cell is n; the handle below it stays on the stack, as "3 _probe .S" shows by
    // listing the handle afterwards.
    consolePrint(st.console, "[%s %d]", entry->path.c_str(), static_cast<int>(pop(st)));
}

// Wires a console, an interpreter and the application state together so each test can drive lines
// and image actions against the same stack.
struct Document {
    StringConsole console;
    InterpState st;
    AppState app;

    explicit Document(int images = 0)
    {
        st.console = &console;
        st.applicationRows.push_back({"0_PROBE", probeWord});
        // Leaves one cell on the stack before the state is attached; that bottom cell is the
        // imageCell the tests read, and it holds 0 once no image is open.
        evaluateLine(st, "0");
        attachInterpreter(app, st);
        app.console = &console;
        // Image i is a 2x3 grey raster filled with i and named "img<i>"; the last one appended
        // becomes current.
        for (int i = 0; i < images; ++i)
            appendEntry(app, cv::Mat(2, 3, CV_8UC1, cv::Scalar(i)), "img" + std::to_string(i));
        if (images)
            setCurrentEntry(app, app.images.back().get());
    }
    Cell imageCell() const { return st.stackBottom[0]; }
    int currentIndex() const { return indexOf(app, app.current); }
    std::string line(const std::string& text)
    {
        // The console is emptied first so the result holds only what this line printed.
        console.clear();
        evaluateLine(st, text);
        // Puts the current handle back into the bottom cell, so a line that failed or emptied the
        // stack still leaves the imageCell naming the current entry.
        restoreImageCell(app);
        return console.text();
    }
};

TEST(ImageDocument, SelectClampsAndIgnoresTheCurrentIndex)
{
    Document d(3);
    struct {
        int asked, current;
    } rows[] = {{-4, 0}, {7, 2}, {1, 1}, {1, 1}, {2, 2}};
    for (auto row : rows) {
        selectImage(d.app, row.asked);
        EXPECT_EQ(d.currentIndex(), row.current) << row.asked;
        EXPECT_EQ(d.imageCell(), static_cast<Cell>(d.app.current->handle));
        EXPECT_EQ(d.app.recentImage, d.app.current->path);
    }
}

TEST(ImageDocument, ClosingTheCurrentImageSelectsThePreviousOne)
{
    Document d(3);
    selectImage(d.app, 0);
    // Closing img0 at index 0 has no previous entry, so the one that slides into index 0 (img1)
    // becomes current.
    closeCurrentImage(d.app);
    ASSERT_EQ(d.app.images.size(), 2u);
    EXPECT_EQ(d.app.current->path, "img1");  // the new index 0
    // Index 1 is now img2; closing it falls back to img1, and closing that leaves no entry and a 0
    // imageCell.
    selectImage(d.app, 1);
    closeCurrentImage(d.app);
    EXPECT_EQ(d.app.current->path, "img1");
    closeCurrentImage(d.app);
    EXPECT_EQ(d.app.current, nullptr);
    EXPECT_EQ(d.imageCell(), 0);
    closeCurrentImage(d.app);  // nothing open: harmless
    // The stack still holds one cell, the imageCell, after a close with nothing open.
    EXPECT_EQ(d.st.stackPointer - d.st.stackBottom, 1);
}

TEST(ImageDocument, ClosingAnImageDiscardsTheBatchAndTheConsole)
{
    Document d(2);
    d.app.batchText = "1 cvErode ";
    d.app.batchIndex = {11};
    d.console.print("typed");
    closeCurrentImage(d.app);
    EXPECT_EQ(d.app.batchText, "");
    EXPECT_TRUE(d.app.batchIndex.empty());
    EXPECT_EQ(d.console.text(), "");
    EXPECT_EQ(d.app.images.size(), 1u);
}

TEST(ImageDocument, CloseOthersKeepsOnlyTheCurrentImage)
{
    Document d(3);
    selectImage(d.app, 1);
    // Taken before closing, so the line below can show that the old handle no longer resolves.
    Addr oldHandle0 = d.app.images[0]->handle;
    closeOtherImages(d.app);
    ASSERT_EQ(d.app.images.size(), 1u);
    EXPECT_EQ(d.app.current, d.app.images[0].get());
    EXPECT_EQ(d.app.current->path, "img1");
    EXPECT_EQ(d.imageCell(), static_cast<Cell>(d.app.current->handle));
    // A closed image's handle no longer names anything.
    EXPECT_EQ(d.line(std::to_string(oldHandle0) + " 5 _probe"), "\nNo image.\nWalkback:\n   _PROBE\n");
}

TEST(ImageCell, NamesTheCurrentEntryAfterAFailingLine)
{
    Document d(2);
    EXPECT_EQ(d.line("1 0 /"), "\nDivide by zero.\nWalkback:\n   /\n");
    EXPECT_EQ(d.st.stackPointer - d.st.stackBottom, 1);
    // img1 is current because the constructor made the last appended image current.
    EXPECT_EQ(d.line("7 _probe"), "[img1 7]");
    EXPECT_EQ(d.line(".S").find("Stack: "), 0u);
}

TEST(ImageCell, ApplicationWordsCheckTheirCellsAndTheEntry)
{
    Document none;
    EXPECT_EQ(none.line("5 _probe"), "\nNo image.\nWalkback:\n   _PROBE\n");
    EXPECT_EQ(none.line("CLEAR 5 _probe"), "\nStack underflow.\nWalkback:\n   _PROBE\n");
    Document two(2);
    // 12345 is not an image handle, so the probe reports no image rather than underflow.
    EXPECT_EQ(two.line("12345 3 _probe"), "\nNo image.\nWalkback:\n   _PROBE\n");
    EXPECT_EQ(two.line("3 _probe .S"), "[img1 3]Stack: " + std::to_string(two.app.current->handle) + " ");
}

TEST(ImageCell, FetchAndStoreAcceptTheHandlePlusStoreDoesNot)
{
    Document d(1);
    // @ and ! accept the handle: the first fetch prints 0, then 42 is stored through the handle
    // and read back.
    EXPECT_EQ(d.line("DUP @ . 42 OVER ! DUP @ ."), "0 42 ");
    EXPECT_EQ(d.line("1 OVER +!"), "\nBad pointer.\nWalkback:\n   +!\n");
}

}  // namespace
}  // namespace tarkel
