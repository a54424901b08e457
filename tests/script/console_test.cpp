// consolePrint and the failure that ends the process.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>

#include "interp_fixture.h"

namespace tarkel::test {
namespace {

TEST(ConsolePrint, DeliversAtMost259CharactersACall)
{
    StringConsole console;
    // "%s|" with 300 x's would make 301 characters. Only the first 259 arrive, so the bar and 41
    // of the x's are lost.
    consolePrint(&console, "%s|", std::string(300, 'x').c_str());
    EXPECT_EQ(console.text(), std::string(259, 'x'));
    consolePrint(&console, "%d %s", 7, "ok");
    // The second call appends after the cut text, so the limit applies to each call, not to the
    // console as a whole.
    EXPECT_EQ(console.text().substr(259), "7 ok");
    consolePrint(nullptr, "nothing happens without a console");
}

// Writes to stderr because EXPECT_EXIT matches its pattern against the dying process's standard
// error.
class StderrConsole final : public Console {
public:
    void print(std::string_view text) override { fwrite(text.data(), 1, text.size(), stderr); }
    void clear() override {}
};

void exhaustMemory()
{
    // Caps the address space at 512 MiB. The heap requested below then fails when the line "0"
    // initialises the interpreter, which is the ending the death test expects.
    rlimit limit{512u << 20, 512u << 20};
    setrlimit(RLIMIT_AS, &limit);
    StderrConsole console;
    InterpState st;
    st.console = &console;
    evaluateLine(st, "\\ *HEAP 200000000");
    evaluateLine(st, "0");
}

TEST(OutOfMemoryDeathTest, PrintsTheRequestAndEndsTheProcess)
{
    EXPECT_EXIT(exhaustMemory(), ::testing::ExitedWithCode(EXIT_FAILURE),
                "\n\nOut of memory!  [0-9]+ bytes requested.\n");
}

}  // namespace
}  // namespace tarkel::test
