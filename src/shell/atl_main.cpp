// atl: the workstation's interpreter and operations without a window. Actions run in order;
// standard output carries exactly what the console would show. The actions are the rows of
// shell/atl_actions.cpp.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "document/app_state.h"
#include "document/atl_document_actions.h"
#include "document/user_interface.h"
#include "script/console.h"
#include "script/interp.h"
#include "shell/atl_actions.h"
#include "shell/memory_settings.h"
#include "shell/startup.h"

namespace {

using tarkel::AppState;
using tarkel::AtlAction;
using tarkel::InterpState;

InterpState* g_interp = nullptr;

// Warnings go to standard error with their caption; questions get the answer that keeps what
// is open (Open appends).
class TerminalInterface final : public tarkel::UserInterface {
public:
    void warn(const std::string& caption, const std::string& text) override
    {
        std::fflush(stdout);
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    }
    bool askYesNo(const std::string&, const std::string&) override { return false; }
    // A step that loses data is refused, and said so.
    bool askYesNoDefaultNo(const std::string& caption, const std::string& question) override
    {
        warn(caption, question + " No");
        return false;
    }
};

void onInterrupt(int)
{
    if (g_interp)
        g_interp->interruptRequested.store(true);
}

void installInterruptHandler()
{
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: a read at the prompt returns and the prompt is shown again
    sigaction(SIGINT, &action, nullptr);
}

// One action as given on the command line.
struct GivenAction {
    const AtlAction* row;
    std::string name;
    tarkel::AtlArguments arguments;
};

// The outcome of reading the command line: the actions to run, or the status to end with.
struct CommandLine {
    std::vector<GivenAction> actions;
    int exitStatus = -1;  // 0 after the help, 2 after a usage error; -1 to run the actions
};

int usageError(const std::string& text)
{
    std::fprintf(stderr, "atl: %s\n%s", text.c_str(), tarkel::atlUsage().c_str());
    return 2;
}

CommandLine readCommandLine(int argc, char** argv)
{
    CommandLine line;
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        const AtlAction* row = tarkel::findAtlAction(name);
        if (!row) {
            line.exitStatus = usageError("unknown action '" + name + "'");
            return line;
        }
        if (!row->run) {
            std::fputs(tarkel::atlUsage().c_str(), stdout);
            line.exitStatus = 0;
            return line;
        }
        GivenAction given{row, name, {}};
        size_t count = tarkel::atlArgumentWords(*row).size();
        if (argc - 1 - i < static_cast<int>(count)) {
            line.exitStatus = usageError(name + " needs " + std::string(row->missing));
            return line;
        }
        given.arguments.assign(argv + i + 1, argv + i + 1 + count);
        i += static_cast<int>(count);
        std::string fault = row->check && count ? row->check(given.arguments[0]) : "";
        if (!fault.empty()) {
            line.exitStatus = usageError(name + fault);
            return line;
        }
        line.actions.push_back(std::move(given));
    }
    if (line.actions.empty()) {
        const AtlAction& input = tarkel::standardInputAction();
        line.actions.push_back({&input, std::string(input.name), {}});
    }
    return line;
}

}  // namespace

int main(int argc, char** argv)
{
    tarkel::keepFreedMemoryForReuse();
    CommandLine given = readCommandLine(argc, argv);
    if (given.exitStatus >= 0)
        return given.exitStatus;

    tarkel::StdoutConsole console;
    TerminalInterface ui;
    static InterpState st;
    st.console = &console;
    g_interp = &st;
    installInterruptHandler();

    static AppState app;
    int status = tarkel::startDocument(app, st) ? 0 : 1;
    app.console = &console;
    app.ui = &ui;

    tarkel::AtlContext context{.app = app, .console = console, .actionIndex = 0, .action = {}};
    for (const GivenAction& action : given.actions) {
        st.interruptRequested.store(false);
        context.action = action.name;
        if (action.row->run(context, action.arguments))
            status = 1;
        std::fflush(stdout);
        ++context.actionIndex;
    }
    for (const tarkel::AtlActionGroup& group : tarkel::atlActionGroups())
        if (group.finish)
            group.finish(context);
    tarkel::releaseAllImages(app);
    return status;
}
