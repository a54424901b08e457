// The headless command: actions, standard output, exit status and Ctrl+C.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <thread>

#include "../common/atl_process.h"
#include "document/image_io.h"
#include "interp_fixture.h"

namespace tarkel::test {
namespace {

TEST(Atl, StandardInputPrintsTheConsoleAndFailsOnAFailingLine)
{
    AtlRun r = atl({}, "7 -2 MOD . 1 0 /\n");
    EXPECT_EQ(r.out, "1 \nDivide by zero.\nWalkback:\n   /\n\nUnable to 7 -2 MOD . 1 0 /");
    EXPECT_EQ(r.err, "");  // no prompt when standard input is not a terminal
    EXPECT_EQ(r.status, 1);
}

TEST(Atl, ActionsRunInOrderFromTheLineZero)
{
    AtlRun r = atl({"-e", ": SQ DUP * ;", "-", "-e", ".S"}, "7 SQ .\r\n\n3 SQ\n");
    EXPECT_EQ(r.out, "49 Stack: 0 9 ");
    EXPECT_EQ(r.status, 0);
}

TEST(Atl, AFailingActionFailsTheRunButTheRestStillRuns)
{
    AtlRun r = atl({"-e", "NOPE", "-e", "5 ."});
    EXPECT_EQ(r.out, " 'NOPE' undefined \nUnable to NOPE5 ");
    EXPECT_EQ(r.status, 1);
}

TEST(Atl, LoadingAFileRollsBackAtItsFirstFailingLine)
{
    std::string good = tempFile("good.atl", ": A 1 ;\n: B A A + ;\n");
    std::string bad = tempFile("bad.atl", ": C 3 ;\nC .\nNOPE\n");
    AtlRun r = atl({"-f", good, "-e", "B .", "-f", bad, "-e", "C"});
    EXPECT_EQ(r.out, "2 3  'NOPE' undefined  'C' undefined \nUnable to C");
    EXPECT_NE(r.err.find("line 3"), std::string::npos) << r.err;
    EXPECT_EQ(r.status, 1);
}

TEST(Atl, UsageErrorsAndHelp)
{
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--bogus"}, {"-e"}, {"-f"}}) {
        AtlRun r = atl(args);
        EXPECT_EQ(r.status, 2) << args[0];
        EXPECT_EQ(r.out, "") << args[0];
        EXPECT_NE(r.err.find("Usage: atl"), std::string::npos);
    }
    AtlRun help = atl({"--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* action : {"-e LINE", "-f FILE.atl", "Exit status"})
        EXPECT_NE(help.out.find(action), std::string::npos) << action;
    AtlRun missing = atl({"-f", "/nonexistent/x.atl"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("/nonexistent/x.atl"), std::string::npos);
}

TEST(Atl, RecordedCommandsScriptsUndoAndTheSavedBatch)
{
    std::string image = ::testing::TempDir() + "atl_batch.bmp";
    ASSERT_TRUE(saveImageFile(image, cv::Mat(2, 2, CV_8UC1, cv::Scalar(1))));
    std::string script = tempFile("atl_batch.atl", "3 .\n");
    std::string saved = ::testing::TempDir() + "atl_batch_saved.atl";
    // Two images: the script runs on the current one, its replay on the other.
    AtlRun r = atl({"--open", image, "--open", image, "-c", "1 .", "-c", "NOPE", "-c", "2 .", "--undo", "--script",
                    script, "--save-batch", saved});
    EXPECT_EQ(r.out,
              "1 . \n1 NOPE \n 'NOPE' undefined 2 . \n2 "  // recorded, refused, recorded
              "1 . \n1 "                                   // Undo replays the first line
              "3 . \n3 1 3 ");                             // the script, then its replay
    EXPECT_EQ(r.status, 1);
    std::ifstream in(saved);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "1 .\n3 .\n");

    AtlRun tooFew = atl({"--open", image, "-c", "1 .", "--undo"});
    EXPECT_EQ(tooFew.status, 1);
    EXPECT_NE(tooFew.err.find("--undo"), std::string::npos);
}

// The sample a new user starts with: the script outlines every cell the generator drew on each
// page (22 single cells and 3 touching pairs, split), and Calc measures them all.
TEST(Atl, TheSampleScriptOutlinesEveryCellOfTheSampleStack)
{
    const std::string samples = std::filesystem::path(TARKEL_TEST_DATA "/../../samples/").lexically_normal().string();
    AtlRun r = atl({"--open", samples + "cell_pages.tif", "--select", "0", "--script", samples + "measure_cells.atl",
                    "--info", "--measure"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream lines(r.out);
    int pages = 0, outlines = 0;
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::istringstream cells(line);
        for (std::string field; std::getline(cells, field, '\t');)
            fields.push_back(field);
        if (fields.size() != 9)
            continue;  // an echoed command or a measurement
        ++pages;
        EXPECT_EQ(fields[3] + " " + fields[4] + " " + fields[5], "512 384 1") << line;
        EXPECT_EQ(fields[6], "28") << line;
        outlines += std::stoi(fields[6]);
    }
    EXPECT_EQ(pages, 3);
    EXPECT_NE(r.out.find("Objects processed\t" + std::to_string(outlines) + "\n"), std::string::npos) << r.out;
}

TEST(Atl, CtrlCStopsAnEndlessLoopAndTheConsoleGoesOn)
{
    Child c({});
    c.write("1 .\n");
    std::string out;
    while (out.find("1 ") == std::string::npos && Child::readSome(c.out, out, 5000)) {
    }
    ASSERT_EQ(out, "1 ");
    c.write(": L BEGIN AGAIN ; L\n");
    for (int i = 0; i < 100 && out.find("Interrupted.") == std::string::npos; ++i) {
        kill(c.pid, SIGINT);
        Child::readSome(c.out, out, 100);
    }
    c.write("5 .\n");
    AtlRun r = c.finish();
    // The signal lands in the loop's branch, or in the call of L if it came that early.
    std::string all = out + r.out;
    EXPECT_EQ(all.rfind("1 \nInterrupted.\nWalkback:\n", 0), 0u) << all;
    EXPECT_NE(all.find("   L\n\nUnable to : L BEGIN AGAIN ; L5 "), std::string::npos) << all;
    EXPECT_EQ(r.status, 1);
}

TEST(Interrupt, StopsTheRunningLineAsAnError)
{
    Session s;
    s.line(": L 0 BEGIN 1+ AGAIN ;");
    std::atomic<bool> done{false};
    std::thread interrupter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        while (!done) {
            s.st.interruptRequested.store(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    int result = s.line("5 L");
    done = true;
    interrupter.join();
    EXPECT_EQ(result, kInterrupted);
    EXPECT_EQ(s.console.text(), "\nInterrupted.\nWalkback:\n   BRANCH\n   L\n");
    EXPECT_EQ(s.depth(), 0);
    EXPECT_FALSE(isCompiling(s.st));
    s.st.interruptRequested.store(false);
    EXPECT_EQ(s.line("3 4 + ."), 0);
}

TEST(Interrupt, StopsARecursionThatBranchesNowhere)
{
    Session s;
    s.line(": FIB DUP 2 < IF EXIT THEN DUP 1- FIB SWAP 2 - FIB + ;");
    std::thread interrupter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        s.st.interruptRequested.store(true);
    });
    int result = s.line("60 FIB");  // about 2^42 calls
    interrupter.join();
    EXPECT_EQ(result, kInterrupted);
    EXPECT_EQ(s.console.text().rfind("\nInterrupted.\nWalkback:\n", 0), 0u);
}

// The workstation evaluates on its event thread: a timer asks the running line to poll, and the
// poll (which would look at the keyboard) decides to interrupt, again at every poll until the
// line stops. A poll alone must not stop it.
int g_polls = 0;

void countPoll(InterpState& st)
{
    if (++g_polls >= 3)
        st.interruptRequested.store(true);
}

TEST(Interrupt, PollHookSeesTheLineRunAndCanStopIt)
{
    Session s;
    g_polls = 0;
    s.st.pollHook = &countPoll;
    s.st.pollRequested.store(true);
    s.st.interruptRequested.store(true);
    EXPECT_EQ(s.line(": T 0 10 0 DO 1+ LOOP . ; T"), 0);  // one poll served, the line goes on
    EXPECT_EQ(g_polls, 1);
    EXPECT_EQ(s.console.text(), "10 ");

    std::atomic<bool> done{false};
    std::thread timer([&] {
        while (!done) {
            s.st.pollRequested.store(true);
            s.st.interruptRequested.store(true);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    int result = s.line(": L BEGIN AGAIN ; L");
    done = true;
    timer.join();
    EXPECT_EQ(result, kInterrupted);
    EXPECT_GE(g_polls, 3);  // more when the timer ticked during the third poll
    EXPECT_FALSE(s.st.interruptRequested.load());
    s.st.pollHook = nullptr;
}

// The timer ticks again while the first poll is served, as it does when painting takes long: it
// raises both flags, which asks for one more poll and stops nothing.
void tickDuringPoll(InterpState& st)
{
    if (++g_polls == 1) {
        st.pollRequested.store(true);
        st.interruptRequested.store(true);
    }
}

TEST(Interrupt, ATickDuringAPollIsNoStop)
{
    Session s;
    g_polls = 0;
    s.st.pollHook = &tickDuringPoll;
    s.st.pollRequested.store(true);
    s.st.interruptRequested.store(true);
    EXPECT_EQ(s.line(": T 0 10 0 DO 1+ LOOP . ; T"), 0);
    EXPECT_EQ(s.console.text(), "10 ");
    EXPECT_EQ(g_polls, 2);
    s.st.pollHook = nullptr;
}

TEST(Interrupt, IsNotSwallowedByEvaluate)
{
    Session s;
    s.st.interruptRequested.store(true);
    EXPECT_EQ(s.line("\": L BEGIN AGAIN ; L\" EVALUATE 7 ."), kInterrupted);
    EXPECT_EQ(s.console.text().find("7 "), std::string::npos);
}

}  // namespace
}  // namespace tarkel::test
