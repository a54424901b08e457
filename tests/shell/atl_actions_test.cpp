// atl's action table and what is made from it: the help, the man page, the bash completion and
// the reading of the command line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>

#include "../common/atl_process.h"
#include "document/image_words.h"
#include "script/interp.h"
#include "shell/atl_actions.h"
#include "shell/startup.h"

namespace tarkel {
namespace {

// The standard output of a shell command, with its exit status.
struct ShellRun {
    std::string out;
    int status = -1;
};

ShellRun shell(const std::string& command)
{
    ShellRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return run;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        run.out.append(buffer, n);
    run.status = pclose(pipe);
    return run;
}

std::string synopsis(std::string_view name, const AtlAction& action)
{
    return std::string(name) + (action.arguments.empty() ? "" : " " + std::string(action.arguments));
}

// A spelling given to two rows would leave the second unreachable.
TEST(AtlActions, EverySpellingNamesOneRowAndEveryRowIsDocumented)
{
    std::set<std::string_view> seen;
    for (const AtlActionGroup& group : atlActionGroups())
        for (const AtlAction& action : group.actions) {
            EXPECT_FALSE(action.help.empty()) << action.name;
            for (std::string_view name : atlActionNames(action)) {
                EXPECT_TRUE(seen.insert(name).second) << name;
                EXPECT_EQ(findAtlAction(std::string(name)), &action) << name;
            }
        }
    EXPECT_EQ(findAtlAction("--nope"), nullptr);
}

// The help, the man page as man shows it, and the completion list every action.
TEST(AtlActions, HelpManPageAndCompletionListEveryAction)
{
    test::AtlRun help = test::atl({"--help"});
    ASSERT_EQ(help.status, 0);
    ShellRun man = shell("MANWIDTH=200 man -l " TARKEL_ATL_MAN_PAGE " 2>&1");
    ASSERT_EQ(man.status, 0) << man.out;
    ShellRun warnings = shell("groff -man -ww -z " TARKEL_ATL_MAN_PAGE " 2>&1");
    EXPECT_EQ(warnings.out, "");
    std::ifstream in(TARKEL_ATL_COMPLETION);
    std::string completion(std::istreambuf_iterator<char>(in), {});
    for (const AtlActionGroup& group : atlActionGroups())
        for (const AtlAction& action : group.actions) {
            EXPECT_NE(help.out.find("  " + synopsis(action.name, action) + " "), std::string::npos) << action.name;
            EXPECT_NE(man.out.find(synopsis(action.name, action)), std::string::npos) << action.name;
            for (std::string_view name : atlActionNames(action))
                EXPECT_NE(completion.find("[" + std::string(name) + "]="), std::string::npos) << name;
        }
    EXPECT_NE(man.out.find("EXIT STATUS"), std::string::npos);
    // The help keeps within its width.
    std::istringstream lines(help.out);
    for (std::string line; std::getline(lines, line);)
        EXPECT_LE(line.size(), 90u) << line;
}

// --words and the man page list every word of both tables, each with a line of what it does.
TEST(AtlActions, WordsListsEveryCoreAndImageWord)
{
    std::vector<WordHelp> words = atlWords();
    EXPECT_EQ(words.size(), static_cast<size_t>(coreWordCount()) + applicationWordRows().size());
    for (const WordHelp& word : words)
        EXPECT_FALSE(word.what.empty()) << word.name;
    test::AtlRun r = test::atl({"--words"});
    ASSERT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("DUP\t( x -- x x )\tCopies the top cell.\n"), std::string::npos);
    EXPECT_NE(r.out.find("CVERODE\t( entry n -- entry )\tErodes n times with a 3x3 square.\n"), std::string::npos);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), static_cast<long>(words.size()));
    ShellRun man = shell("MANWIDTH=200 man -l " TARKEL_ATL_MAN_PAGE " 2>&1");
    for (const char* shown : {"WORDS", "CVERODE ( entry n -- entry )", "Erodes n times with a 3x3 square.", ".S ( -- )",
                              "2DUP ( x1 x2 -- x1 x2 x1 x2 )"})
        EXPECT_NE(man.out.find(shown), std::string::npos) << shown;
}

// Every action with arguments is a usage error without them, named by its row.
TEST(AtlActions, AnActionWithoutItsArgumentsIsAUsageError)
{
    for (const AtlActionGroup& group : atlActionGroups())
        for (const AtlAction& action : group.actions) {
            if (action.arguments.empty())
                continue;
            std::string name(atlActionNames(action).back());
            test::AtlRun r = test::atl({"-e", "1 .", name});
            EXPECT_EQ(r.status, 2) << name;
            EXPECT_EQ(r.out, "") << name;  // nothing ran
            EXPECT_EQ(r.err.rfind("atl: " + name + " needs " + std::string(action.missing) + "\nUsage: atl", 0), 0u)
                << r.err;
        }
}

// What bash offers for the word under the cursor, the last of `words`.
std::string complete(const std::string& folder, const std::string& words)
{
    std::string script = "source " TARKEL_ATL_COMPLETION "; cd '" + folder + "'; COMP_WORDS=(atl " + words +
                         "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _atl; printf '%s\\n' \"${COMPREPLY[@]}\" | sort";
    std::ofstream(folder + "/complete.sh") << script;
    return shell("bash " + folder + "/complete.sh 2>/dev/null").out;
}

TEST(AtlActions, TheCompletionOffersActionsFilesFoldersAndChoices)
{
    std::string folder = ::testing::TempDir() + "atl_completion";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/stages");
    std::ofstream(folder + "/scan.tif") << "x";
    std::ofstream(folder + "/script.atl") << "x";
    struct Case {
        const char* words;
        const char* offered;
    };
    const Case cases[] = {
        {"--db-l", "--db-load\n--db-load-all\n"},
        {"--open s", "scan.tif\nscript.atl\nstages\n"},
        {"--open scan.tif --sel", "--select\n"},
        {"--train s", "stages\n"},                               // the folder
        {"--train stages s", "scan.tif\nscript.atl\nstages\n"},  // then the background file
        {"--train stages scan.tif --sa", "--sample-size\n--save\n--save-annotation\n--save-batch\n"},
        {"--boost r", "real\n"},
        {"-e --op", "\n"},  // a line of ATL, not an action
        {"-h --in", "--info\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(complete(folder, c.words), c.offered) << c.words;
}

}  // namespace
}  // namespace tarkel
