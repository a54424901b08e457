/*
 * Builds atl's action table from each subsystem's group plus the shell's own rows, and derives
 * four things from that one table: the lookup of an action by its spelling, the help text, the
 * roff man page and a bash completion script. All four walk atlActionGroups() in the same order,
 * so a row added to any group shows up in each of them. atlWords joins the interpreter's core
 * words and the application's image words for --words and for the man page's word list.
 */
#include "shell/atl_actions.h"

#include <algorithm>
#include <cstdio>

#include "annotation/atl_annotation_actions.h"
#include "capture/atl_capture_actions.h"
#include "database/atl_database_actions.h"
#include "densitometry/atl_density_actions.h"
#include "detection/atl_haar_actions.h"
#include "document/atl_document_actions.h"
#include "script/console.h"
#include "script/interp.h"
#include "shell/startup.h"

namespace tarkel {

namespace {

// Ignores the context and arguments, writes one tab-separated line per word and always succeeds.
int printWords(AtlContext&, const AtlArguments&)
{
    for (const WordHelp& word : atlWords())
        std::printf("%s\t%s\t%s\n", word.name.c_str(), word.stackComment.c_str(), word.what.c_str());
    return 0;
}

// The help row has no run. readCommandLine in atl_main.cpp takes a row without one as the cue to
// print the usage and end with status 0.
const AtlAction kShellActions[] = {
    {.name = "-q",
     .help = "quiet: from here on the console's text (echoed lines, interpreter output) goes to standard "
             "error, so that standard output carries only the tables, --measure and --info (e.g. --results - "
             "in a pipe)",
     .run =
         [](AtlContext& context, const AtlArguments&) {
             // Output already buffered for standard output is written out before the console
             // switches to standard error, so the two streams keep their order on a shared
             // terminal.
             std::fflush(stdout);
             context.console.sendTo(stderr);
             return 0;
         }},
    {.name = "--words",
     .help = "list every word the interpreter knows at start, core words and image words alike: one line per word, "
             "its name, a tab, its stack comment, a tab and what it does",
     .run = printWords},
    {.name = "-h, --help", .help = "show this help"},
};

// Shared by the help and the man page, which fill it into lines and escape it for roff in their
// own ways.
const char* const kSummary = "Evaluates ATL as the workstation's console does, without a window. The line \"0\" is "
                             "evaluated first. Actions run in the order given; with no action, or with '-', lines are "
                             "read from standard input. Standard output carries exactly the console's output.";
const char* const kExitStatus = "0 when every action and line succeeded, 1 when one failed (the rest still ran), 2 for "
                                "a usage error. Ctrl+C stops a running line; the console goes on.";

// The width of the help text, and the column where an action's help starts.
constexpr size_t kHelpWidth = 90;
// A synopsis that reaches this column, with its two blanks, pushes its help further right rather
// than being cut (see atlUsage).
constexpr size_t kHelpColumn = 17;

// Appends `text` filled into lines of at most kHelpWidth columns; the first continues `line`,
// the rest start after `indent` blanks.
void fill(std::string& out, std::string line, std::string_view text, size_t indent)
{
    // Greedy word wrap over words split at single blanks. A word longer than the width is not
    // split and simply overflows its line.
    while (!text.empty()) {
        size_t end = text.find(' ');
        std::string_view word = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        // A line that holds only its indent, or ends in a blank (a heading's "  " or a synopsis
        // padded to the help column), takes the next word without a blank and never breaks before
        // it. Example: a line of 85 columns and the word "table": 85 + 1 + 5 = 91 > 90, so the
        // line is written and "table" starts a new line after `indent` blanks.
        bool fresh = line.size() <= indent || line.back() == ' ';
        if (!fresh && line.size() + 1 + word.size() > kHelpWidth) {
            out += line + "\n";
            line.assign(indent, ' ');
            fresh = true;
        }
        if (!fresh)
            line += ' ';
        line += word;
    }
    // The last line is always written, so empty text still appends `line` and a newline.
    out += line + "\n";
}

// The name, then a blank and the arguments when there are any. "-q" has no arguments and stays
// "-q".
std::string synopsis(const AtlAction& action)
{
    std::string text(action.name);
    if (!action.arguments.empty())
        text += " " + std::string(action.arguments);
    return text;
}

// roff text: a backslash and a minus are escaped, and a line never starts with a control
// character.
std::string roff(std::string_view text)
{
    // \e prints a backslash in roff, and \- prints a real minus rather than a hyphen, which keeps
    // option names such as --words intact in the page.
    std::string out;
    for (char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    // \& is a zero-width character: it stops a leading '.' or '\'' from being read as a roff
    // request. Only the start of the whole text is checked.
    if (!out.empty() && (out[0] == '.' || out[0] == '\''))
        out.insert(0, "\\&");
    return out;
}

// What bash completes for one argument word: a file, a folder, one of the listed choices, or
// nothing for text and numbers.
std::string completionKind(std::string_view word)
{
    // A word with '|' and no capital letters is a list of choices. For example, "on|off" becomes
    // "choice:on,off". The commas keep the choices a single entry in the space-separated list of
    // kinds, and the script turns them back into blanks. This test comes first, so "a.b|c" is a
    // choice, not a file.
    if (word.find('|') != std::string_view::npos && word.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") ==
                                                        std::string_view::npos)
    {
        std::string choices(word);
        std::replace(choices.begin(), choices.end(), '|', ',');
        return "choice:" + choices;
    }
    if (word == "FOLDER")
        return "folder";
    // Any word that contains FILE, or any word with a dot (such as a file name given as an
    // example), completes as a file.
    if (word == "PATH" || word == "CASCADE" || word.find("FILE") != std::string_view::npos ||
        word.find('.') != std::string_view::npos)
        return "file";
    return "text";
}

}  // namespace

// Built once on the first call. Its order is the order of the help, the man page and the
// completion, and the order in which findAtlAction searches. The shell's rows come last and have
// no heading.
const std::vector<AtlActionGroup>& atlActionGroups()
{
    static const std::vector<AtlActionGroup> groups = {
        documentActions(), annotationActions(), densityActions(),        captureActions(),
        haarActions(),     haarOptions(),       databaseActions(),       {.actions = kShellActions},
    };
    return groups;
}

// The first character of each stored flagged name is skipped. Core words come before image words,
// each kept in its table's order.
std::vector<WordHelp> atlWords()
{
    std::vector<WordHelp> words;
    for (int i = 0; i < coreWordCount(); ++i) {
        const PrimitiveRow& row = coreWordTable()[i];
        words.push_back({row.flaggedName + 1, row.stackComment, row.what});
    }
    for (const ImageWordRow& row : applicationWordRows())
        words.push_back({row.flaggedName + 1, row.stackComment, row.what});
    return words;
}

// Linear search over every spelling of every row, with an exact, case-sensitive comparison. If two
// rows share a spelling, the one in the earlier group wins.
const AtlAction* findAtlAction(const std::string& name)
{
    for (const AtlActionGroup& group : atlActionGroups())
        for (const AtlAction& action : group.actions)
            for (std::string_view spelling : atlActionNames(action))
                if (spelling == name)
                    return &action;
    return nullptr;
}

// Layout: the usage line, the filled summary, then each group's heading indented by two blanks,
// followed by its actions with their help from the help column onward, and the exit status last.
std::string atlUsage()
{
    std::string out = "Usage: atl [ACTION]...\n";
    fill(out, "", kSummary, 0);
    out += "\nActions:\n";
    for (const AtlActionGroup& group : atlActionGroups()) {
        if (!group.heading.empty())
            fill(out, "  ", group.heading, 2);
        for (const AtlAction& action : group.actions) {
            std::string line = "  " + synopsis(action);
            // Pads to the help column, but always leaves at least two blanks after the synopsis. "
            // -q" (4 columns) grows to 17; a 20-column synopsis grows to 22.
            line.resize(std::max(line.size() + 2, kHelpColumn), ' ');
            fill(out, line, action.help, kHelpColumn);
        }
    }
    out += "\n";
    fill(out, "Exit status:", kExitStatus, 0);
    return out;
}

// Every text taken from the table goes through roff(), and the fixed roff markup around it is
// written out as it stands.
std::string atlManPage()
{
    std::string out = ".TH ATL 1 \"\" \"Tarkel\" \"User Commands\"\n"
                      ".SH NAME\natl \\- Tarkel's interpreter and operations without a window\n"
                      ".SH SYNOPSIS\n.B atl\n[\\fIACTION\\fR]...\n"
                      ".SH DESCRIPTION\n" +
                      roff(kSummary) + "\n.SH ACTIONS\n";
    for (const AtlActionGroup& group : atlActionGroups()) {
        if (!group.heading.empty())
            out += ".PP\n" + roff(group.heading) + "\n";
        for (const AtlAction& action : group.actions) {
            // One tagged paragraph per action: the name in bold, the arguments in italics, and the
            // help as the indented body.
            out += ".TP\n\\fB" + roff(action.name) + "\\fR";
            if (!action.arguments.empty())
                out += " \\fI" + roff(action.arguments) + "\\fR";
            out += "\n" + roff(action.help) + "\n";
        }
    }
    out += ".SH WORDS\nThe words the interpreter knows at start; names match without regard to case.\n";
    for (const WordHelp& word : atlWords())
        out += ".TP\n\\fB" + roff(word.name) + "\\fR " + roff(word.stackComment) + "\n" + roff(word.what) + "\n";
    out += ".SH EXIT STATUS\n" + roff(kExitStatus) + "\n";
    return out;
}

// The completion walks the words before the cursor: an action takes as many words after it as
// it has arguments, so the word under the cursor is either an action or one of its arguments.
std::string atlBashCompletion()
{
    // kinds becomes a bash associative array that maps each spelling to the space-separated kinds
    // of its argument words. names is every spelling, offered where an action is expected.
    std::string kinds, names;
    for (const AtlActionGroup& group : atlActionGroups())
        for (const AtlAction& action : group.actions) {
            std::string list;
            for (std::string_view word : atlArgumentWords(action))
                list += (list.empty() ? "" : " ") + completionKind(word);
            for (std::string_view spelling : atlActionNames(action)) {
                kinds += "        [" + std::string(spelling) + "]='" + list + "'\n";
                names += (names.empty() ? "" : " ") + std::string(spelling);
            }
        }
    // The script steps through the words before the cursor. A known action skips as many words as
    // its list has entries; an unknown word has no entry, so ${...-} gives nothing and only that
    // word is skipped. Example: an action with one FILE argument as word 1 and the cursor on word
    // 2 gives 2 <= 1 + 1, so the kind is the list's first entry, "file". With the cursor on word
    // 3, i becomes 3, the loop ends and an action is completed.
    return "# bash completion for atl, made from its action table\n"
           "_atl()\n"
           "{\n"
           "    local -A kinds=(\n" +
           kinds +
           "    )\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} i=1 kind=action\n"
           "    while (( i < COMP_CWORD )); do\n"
           "        local -a args=(${kinds[${COMP_WORDS[i]}]-})\n"
           "        if (( COMP_CWORD <= i + ${#args[@]} )); then\n"
           "            kind=${args[COMP_CWORD - i - 1]}\n"
           "            break\n"
           "        fi\n"
           "        (( i += ${#args[@]} + 1 ))\n"
           "    done\n"
           "    case $kind in\n"
           "    action) COMPREPLY=($(compgen -W '" +
           names +
           "' -- \"$cur\")) ;;\n"
           "    file) compopt -o filenames; COMPREPLY=($(compgen -f -- \"$cur\")) ;;\n"
           "    folder) compopt -o filenames; COMPREPLY=($(compgen -d -- \"$cur\")) ;;\n"
           "    choice:*) local choices=${kind#choice:}\n"
           "        COMPREPLY=($(compgen -W \"${choices//,/ }\" -- \"$cur\")) ;;\n"
           "    *) COMPREPLY=() ;;\n"
           "    esac\n"
           "}\n"
           "complete -F _atl atl\n";
}

}  // namespace tarkel
