// The Batch: recording, saving, script files with their replay, Undo and the start-up script.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "document/app_state.h"
#include "document/user_interface.h"
#include "document/batch.h"
#include "script/console.h"

namespace tarkel {
namespace {

namespace fs = std::filesystem;

// ( n -- ) adds n to every pixel of the image: a word whose effect shows how often it ran.
void addWord(InterpState& st)
{
    // The handle sits below n, so the count of 1 covers n; a null entry means the error is already
    // reported.
    ImageEntry* entry = imageForWord(st, 1);
    if (!entry)
        return;
    // Adding n to each pixel makes the final pixel value a sum of every n the word ran with, which
    // the tests read back to count runs.
    entry->raster += cv::Scalar::all(pop(st));
}

// Collects each warning as "caption|text" so tests can compare them; every yes/no question is
// answered no.
struct RecordingInterface final : UserInterface {
    std::vector<std::string> warnings;
    void warn(const std::string& caption, const std::string& text) override
    {
        warnings.push_back(caption + "|" + text);
    }
    bool askYesNo(const std::string&, const std::string&) override { return false; }
};

struct Workbench {
    StringConsole console;
    InterpState st;
    AppState app;
    RecordingInterface ui;
    fs::path dir;

    explicit Workbench(int images = 1)
    {
        st.console = &console;
        st.applicationRows.push_back({"0_ADD", addWord});
        evaluateLine(st, "0");
        attachInterpreter(app, st);
        app.console = &console;
        app.ui = &ui;
        for (int i = 0; i < images; ++i) {
            // Image i starts at 10*(i+1), so images hold 10, 20, 30 and the sums below separate
            // them.
            ImageEntry& e =
                appendEntry(app, cv::Mat(2, 2, CV_8UC1, cv::Scalar(10 * (i + 1))), "img" + std::to_string(i));
            // Undo replays the Batch on this copy as loaded; without it Undo refuses.
            e.loadedCopy = e.raster.clone();
        }
        if (images)
            setCurrentEntry(app, app.images.back().get());
        // The folder name joins the process id and the test name, so tests never share files; the
        // destructor removes it.
        dir = fs::path(::testing::TempDir()) / ("batch_" + std::to_string(::getpid()) + "_" +
                                                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
    }
    ~Workbench() { fs::remove_all(dir); }
    // Reads the top-left byte; every pixel of an image gets the same additions.
    int pixel(int image) const { return app.images[image]->raster.at<uint8_t>(0, 0); }
    std::string write(const std::string& name, const std::string& text)
    {
        std::string path = (dir / name).string();
        // Binary mode keeps "\r\n" in scripts as written.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    static std::string read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

TEST(Batch, RecordsOnlyTheCommandsThatSucceed)
{
    Workbench w;
    EXPECT_TRUE(executeAndRecord(w.app, "1 _add"));
    EXPECT_FALSE(executeAndRecord(w.app, "NOPE"));
    EXPECT_TRUE(executeAndRecord(w.app, "22 _add"));
    EXPECT_EQ(w.app.batchText, "1 _add 22 _add ");
    // Each offset is where a recorded command ends, counting its trailing blank: "1 _add " ends at
    // 7, "22 _add " at 15.
    EXPECT_EQ(w.app.batchIndex, (std::vector<int>{7, 15}));
    EXPECT_EQ(w.console.text(), "1 _add \nNOPE \n 'NOPE' undefined 22 _add \n");
    // 10 + 1 + 22 = 33: the undefined NOPE changed nothing.
    EXPECT_EQ(w.pixel(0), 33);
    EXPECT_EQ(w.st.stackPointer - w.st.stackBottom, 1);  // the imageCell alone
}

TEST(Batch, AFailingCommandThatEmptiedTheStackLeavesTheImageCellInPlace)
{
    Workbench w;
    // The division leaves the stack empty, but the imageCell comes back, so the next command still
    // finds the image: 10 + 5 = 15.
    EXPECT_FALSE(executeAndRecord(w.app, "1 0 /"));
    EXPECT_TRUE(executeAndRecord(w.app, "5 _add"));
    EXPECT_EQ(w.pixel(0), 15);
}

TEST(Batch, CommandsLongerThan258CharactersAreRefused)
{
    Workbench w;
    // Six characters plus 252 blanks make 258, the longest accepted; one more blank is refused and
    // only the first command runs, giving 10 + 1 = 11.
    std::string longest = "1 _add" + std::string(252, ' ');
    EXPECT_TRUE(executeAndRecord(w.app, longest));
    EXPECT_FALSE(executeAndRecord(w.app, longest + " "));
    EXPECT_EQ(w.app.batchIndex.size(), 1u);
    EXPECT_EQ(w.pixel(0), 11);
    EXPECT_NE(w.console.text().find("Command of 259 characters refused: at most 258."), std::string::npos);
}

TEST(Batch, ConsoleLinesAreNotRecordedAndSavedLinesLoseTheirBlank)
{
    Workbench w;
    executeAndRecord(w.app, "1 _add");
    // A console line returns 0 on success and is not recorded; the pixel 10 + 1 + 2 + 3 = 16 shows
    // it still ran.
    EXPECT_EQ(runConsoleLine(w.app, "2 _add"), 0);
    EXPECT_NE(runConsoleLine(w.app, "NOPE"), 0);
    executeAndRecord(w.app, "3 _add");
    std::string path = (w.dir / "saved.atl").string();
    ASSERT_TRUE(saveBatch(w.app, path));
    EXPECT_EQ(Workbench::read(path), "1 _add\n3 _add\n");
    EXPECT_EQ(w.pixel(0), 16);
    EXPECT_NE(w.console.text().find("\nUnable to NOPE"), std::string::npos);

    // A save into a missing folder returns false and warns once, with the path as caption.
    EXPECT_FALSE(saveBatch(w.app, (w.dir / "no/such/dir.atl").string()));
    EXPECT_EQ(w.ui.warnings, std::vector<std::string>{(w.dir / "no/such/dir.atl").string() + "|Unable to save!"});
}

TEST(Batch, SplitLinesIgnoresOffsetsBeyondTheText)
{
    // Offset 4 gives "a b", 7 gives "cc" once trailing blanks are dropped, and 12 lies past the
    // 7-character text so it is skipped.
    EXPECT_EQ(splitBatchLines("a b cc ", {4, 7, 12}), (std::vector<std::string>{"a b", "cc"}));
    EXPECT_TRUE(splitBatchLines("", {}).empty());
}

TEST(ScriptFile, RunsItsLinesOnTheCurrentImageAndReplaysTheBatchOnTheOthers)
{
    Workbench w(2);  // images of 10 and 20, the second current
    // A CRLF line, an empty line, a line of three blanks, a good line and an undefined word.
    std::string script = w.write("add.atl", "1 _add\r\n\n   \n2 _add\nNOPE\n");
    EXPECT_FALSE(runScriptFile(w.app, script, true));  // NOPE fails, the rest runs
    // "\r" is stripped and the empty line is not recorded, but the blank line is, as "   " plus
    // the separating blank.
    EXPECT_EQ(w.app.batchText, "1 _add     2 _add ");
    EXPECT_EQ(splitBatchLines(w.app.batchText, w.app.batchIndex),
              (std::vector<std::string>{"1 _add", "   ", "2 _add"}));
    // Image 0 gets the replayed Batch, 10 + 1 + 2 = 13; the current image already ran the lines
    // once, 20 + 1 + 2 = 23.
    EXPECT_EQ(w.pixel(0), 13);  // the replay
    EXPECT_EQ(w.pixel(1), 23);  // the script's lines, not replayed again
    EXPECT_EQ(w.st.stackBottom[0], static_cast<Cell>(w.app.current->handle));
    EXPECT_EQ(w.app.current, w.app.images[1].get());
}

TEST(ScriptFile, EachOpenImageReceivesTheScriptOnceWhereverTheCurrentOneStands)
{
    for (int current = 0; current < 3; ++current) {
        Workbench w(3);  // images of 10, 20 and 30
        setCurrentEntry(w.app, w.app.images[current].get());
        EXPECT_TRUE(runScriptFile(w.app, w.write("add.atl", "1 _add\n"), true)) << current;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(w.pixel(i), 10 * (i + 1) + 1) << "current " << current << ", image " << i;
        EXPECT_EQ(w.st.stackBottom[0], static_cast<Cell>(w.app.current->handle));
    }
}

TEST(ScriptFile, AMissingFileStillReplaysTheBatchOnTheOtherImages)
{
    Workbench w(2);
    executeAndRecord(w.app, "1 _add");
    // The file cannot be read, so the call fails, yet the Batch already recorded is still replayed
    // on image 0.
    EXPECT_FALSE(runScriptFile(w.app, (w.dir / "missing.atl").string(), true));
    EXPECT_EQ(w.pixel(0), 11);
    EXPECT_EQ(w.pixel(1), 21);  // the current image has the Batch already
}

TEST(ScriptFile, TheReplayStopsAtTheFirstImageWhereItFails)
{
    Workbench w(3);
    executeAndRecord(w.app, "1 _add");
    std::string script = w.write("fails.atl", "NOPE\n");
    // Appended by hand together with its end offset, so the Batch stays splittable.
    w.app.batchText += "NOPE ";  // a Batch that fails wherever it is replayed
    w.app.batchIndex.push_back(static_cast<int>(w.app.batchText.size()));
    EXPECT_FALSE(runScriptFile(w.app, script, true));
    // Image 0 ran "1 _add" before the replay hit NOPE; image 1 was never reached, so the replay
    // stops at the first failure.
    EXPECT_EQ(w.pixel(0), 11);  // replayed up to the failing command
    EXPECT_EQ(w.pixel(1), 20);  // not reached
    EXPECT_EQ(w.pixel(2), 31);  // recorded once on the current image, not reached by the replay
    EXPECT_EQ(w.st.stackBottom[0], static_cast<Cell>(w.app.current->handle));
}

TEST(Undo, ReplaysAllButTheLastCommandOnTheCopyAsLoaded)
{
    Workbench w;
    executeAndRecord(w.app, "1 _add");
    // With a single command recorded there is nothing to undo, so both report false.
    EXPECT_FALSE(canUndo(w.app));
    EXPECT_FALSE(undoLastCommand(w.app));
    executeAndRecord(w.app, "5 _add");
    // A contour and a mask are added so the test can show Undo drops them with the raster.
    w.app.current->contours.push_back({{{0, 0}, {1, 0}, {1, 1}}, 0});
    w.app.current->mask = cv::Mat(2, 2, CV_8UC1, cv::Scalar(0));
    ASSERT_TRUE(canUndo(w.app));
    EXPECT_TRUE(undoLastCommand(w.app));
    // The loaded copy of 10 replayed with "1 _add" alone gives 11; the "5 _add" is gone from the
    // Batch too.
    EXPECT_EQ(w.pixel(0), 11);
    EXPECT_EQ(w.app.batchText, "1 _add ");
    EXPECT_EQ(w.console.text(), "1 _add \n");  // emptied, then the replayed line echoed
    EXPECT_TRUE(w.app.current->contours.empty());
    EXPECT_TRUE(w.app.current->mask.empty());
}

TEST(Undo, AnImageWithoutItsCopyAsLoadedIsLeftAlone)
{
    Workbench w;
    executeAndRecord(w.app, "1 _add");
    executeAndRecord(w.app, "2 _add");
    w.app.current->loadedCopy.release();
    // Without the loaded copy Undo warns once and leaves the raster (10 + 1 + 2 = 13) and both
    // recorded commands as they were.
    EXPECT_FALSE(undoLastCommand(w.app));
    EXPECT_EQ(w.pixel(0), 13);
    EXPECT_EQ(w.app.batchIndex.size(), 2u);
    EXPECT_EQ(w.ui.warnings.size(), 1u);
}

TEST(StartupScript, LoadsAnAtlFileOfAnyCaseAndRollsBackAFailure)
{
    struct Row {
        const char* name;
        const char* text;
        bool defined;
    } rows[] = {
        {"start.ATL", ": GREET 7 ;\n", true},
        {"start.atl2", ": GREET 7 ;\n", false},
        {"bad.atl", ": GREET 7 ;\nNOPE\n", false},
    };
    for (const Row& row : rows) {
        Workbench w;
        std::string path = w.write(row.name, row.text);
        // Leading blanks are skipped and only the first word is taken as the file name; the extra
        // words are ignored.
        loadStartupScript(w.app, "  " + path + " extra words", "");
        EXPECT_EQ(evaluateLine(w.st, "GREET DROP") == 0, row.defined) << row.name;
        // The start-up script is never recorded in the Batch, and the imageCell still names the
        // current image.
        EXPECT_TRUE(w.app.batchText.empty());
        EXPECT_EQ(w.st.stackBottom[0], static_cast<Cell>(w.app.current->handle));
    }
}

TEST(StartupScript, ARelativeNameIsTakenFromAStartFolderWithBlanks)
{
    Workbench w;
    const fs::path folder = w.dir / "my lab scripts";
    fs::create_directories(folder);
    std::ofstream((folder / "start.atl").string()) << ": GREET 7 ;\n";
    // The relative name is resolved in the given start folder, whose path contains blanks.
    loadStartupScript(w.app, "start.atl more", folder.string());
    EXPECT_EQ(evaluateLine(w.st, "GREET DROP"), 0);
}

TEST(BatchGroup, EnablingFollowsTheDocumentAndTheBatch)
{
    // With no image open the script folder cannot be chosen; Save needs one recorded command and
    // Undo two, and closing the only image turns all three off.
    Workbench none(0);
    EXPECT_FALSE(canChooseScriptFolder(none.app));
    Workbench w;
    EXPECT_TRUE(canChooseScriptFolder(w.app));
    EXPECT_FALSE(canSaveBatch(w.app));
    executeAndRecord(w.app, "1 _add");
    EXPECT_TRUE(canSaveBatch(w.app));
    EXPECT_FALSE(canUndo(w.app));
    executeAndRecord(w.app, "1 _add");
    EXPECT_TRUE(canUndo(w.app));
    closeCurrentImage(w.app);
    EXPECT_FALSE(canSaveBatch(w.app));
    EXPECT_FALSE(canUndo(w.app));
    EXPECT_FALSE(canChooseScriptFolder(w.app));
}

TEST(ScriptFolder, ListsTheAtlFilesOfAnyCaseAndBecomesTheCurrentFolder)
{
    Workbench w;
    // Only files ending in ".atl" in any case count; "e.atl2", "atl", "notes.txt" and the
    // "folder.atl" directory are left out.
    for (const char* name : {"b.atl", "a.atl", "C.ATL", "d.Atl", "notes.txt", "e.atl2", "atl"})
        w.write(name, "");
    fs::create_directories(w.dir / "folder.atl");
    fs::path before = fs::current_path();
    // Names come back in byte order, so "C.ATL" precedes the lowercase ones, and the folder
    // becomes the working directory, which the test restores.
    EXPECT_EQ(listScriptFolder(w.dir.string()), (std::vector<std::string>{"C.ATL", "a.atl", "b.atl", "d.Atl"}));
    EXPECT_EQ(fs::current_path(), w.dir);
    fs::current_path(before);
}

}  // namespace
}  // namespace tarkel
