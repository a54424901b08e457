/*
 * Builds the document's group of atl actions. Each row pairs a spelling, its argument words and
 * help with a run function that works on the AppState through the Batch, image-file and console
 * functions. The run function turns their success into a status of 0 or 1. The standard-input row
 * is also kept on its own, so it can be handed out when no action is given. Every console line it
 * reads goes through runConsoleLine, as -e does.
 */
#include "document/atl_document_actions.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "document/batch.h"
#include "document/image_io.h"
#include "script/console.h"

namespace tarkel {

namespace {

// runConsoleLine returns nonzero on failure; this folds that into an action's status of 0 or 1.
int consoleLine(AppState& app, const std::string& line) { return runConsoleLine(app, line) ? 1 : 0; }

// A prompt only at a terminal; Ctrl+C at the prompt (a read that returns EINTR) shows it again.
int readStandardInput(AtlContext& context, const AtlArguments&)
{
    InterpState& st = *context.app.interp;
    // Only an interactive terminal gets the "atl> " prompt, and the prompt goes to standard error,
    // leaving standard output to what the lines print.
    bool terminal = isatty(STDIN_FILENO);
    int status = 0;
    std::string line;
    for (;;) {
        if (terminal) {
            std::fflush(stdout);
            // When the console's output has left a line unfinished, the prompt starts on a fresh
            // line.
            std::fputs(context.console.atLineStart() ? "atl> " : "\natl> ", stderr);
            std::fflush(stderr);
        }
        line.clear();
        int c;
        bool any = false;
        // Reads one line byte by byte up to the line feed or end of input; `any` records whether a
        // last line without a line feed still holds text.
        while ((c = std::getchar()) != EOF && c != '\n') {
            line.push_back(static_cast<char>(c));
            any = true;
        }
        if (c == EOF) {
            // A read interrupted by a signal sets the stream's error flag with EINTR. The flag is
            // cleared and the pending interrupt dropped, so the loop prompts again instead of
            // ending.
            if (std::ferror(stdin) && errno == EINTR) {
                std::clearerr(stdin);
                st.interruptRequested.store(false);
                std::fputc('\n', stderr);
                continue;
            }
            // At end of input an empty remainder ends the loop; a last line without a line feed is
            // still evaluated below.
            if (!any)
                break;
        }
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // An interrupt requested before this line is dropped before the line runs.
        st.interruptRequested.store(false);
        // The status is OR-ed, so one failing line makes the whole action return 1 while later
        // lines still run.
        status |= consoleLine(context.app, line);
        std::fflush(stdout);
        if (c == EOF)
            break;
    }
    if (terminal)
        std::fputc('\n', stderr);
    return status;
}

int loadFile(AtlContext& context, const AtlArguments& arguments)
{
    const std::string& path = arguments[0];
    InterpState& st = *context.app.interp;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "atl: cannot open %s\n", path.c_str());
        return 1;
    }
    int result = loadScriptStream(st, in);
    // The file may have emptied the data stack, so the imageCell is put back before the result is
    // judged.
    restoreImageCell(context.app);
    if (result) {
        std::fflush(stdout);
        std::fprintf(stderr, "atl: %s: stopped at line %d with code %d; the file was rolled back\n", path.c_str(),
                     st.loadErrorLine, result);
        return 1;
    }
    return 0;
}

int selectAction(AtlContext& context, const AtlArguments& arguments)
{
    const std::string& argument = arguments[0];
    char* end = nullptr;
    // strtol accepts a sign, so a negative number passes this check. The value is clamped to int's
    // range before selectImage gets it, so "99999999999" becomes INT32_MAX rather than wrapping.
    long index = std::strtol(argument.c_str(), &end, 10);
    if (argument.empty() || *end) {
        atlFault(context, " needs an image number, not '" + argument + "'");
        return 1;
    }
    if (context.app.images.empty()) {
        atlFault(context, ": no image is open");
        return 1;
    }
    selectImage(context.app, static_cast<int>(std::clamp<long>(index, INT32_MIN, INT32_MAX)));
    return 0;
}

int undoAction(AtlContext& context, const AtlArguments&)
{
    if (!canUndo(context.app)) {
        atlFault(context, " needs two recorded commands");
        return 1;
    }
    return atlStatus(undoLastCommand(context.app));
}

int printInfo(AtlContext& context, const AtlArguments&)
{
    const AppState& app = context.app;
    for (size_t i = 0; i < app.images.size(); ++i) {
        const ImageEntry& e = *app.images[i];
        // An entry with an empty raster prints 0 for its width and height.
        std::printf("%zu\t%s\t%s\t%d\t%d\t%d\t%zu\t%zu\t%d\n", i, &e == app.current ? "*" : "", e.path.c_str(),
                    e.raster.cols, e.raster.rows, e.raster.channels(), e.contours.size(), e.labels.size(),
                    e.mask.empty() ? 0 : 1);
    }
    return 0;
}

// Defined on its own so that standardInputAction returns the same row the table lists as "-".
const AtlAction kStandardInput = {
    .name = "-", .help = "read console lines from standard input until its end", .run = readStandardInput};

// Each run reads a[0] without checking the count, so it relies on the command-line reader
// supplying one argument per word of `arguments`.
const AtlAction kActions[] = {
    {.name = "-e",
     .arguments = "LINE",
     .help = "evaluate LINE as a line typed into the console",
     .run = [](AtlContext& c, const AtlArguments& a) { return consoleLine(c.app, a[0]); }},
    {.name = "-f",
     .arguments = "FILE.atl",
     .help = "load FILE as ATL source; the whole file is rolled back at its first failing line",
     .run = loadFile},
    kStandardInput,
    {.name = "--open",
     .arguments = "PATH",
     .help = "open an image file (every page of a TIFF); the last image opened becomes current, the images "
             "already open stay",
     .run = [](AtlContext& c, const AtlArguments& a) { return atlStatus(openImages(c.app, {a[0]})); }},
    {.name = "--select", .arguments = "N", .help = "make image N (from 0) current", .run = selectAction},
    {.name = "--save",
     .arguments = "PATH",
     .help = "save the current image (.jpg, .tif, .bmp, .png); with several images open, a .tif name saves all "
             "of them as one multi-page TIFF",
     .run = [](AtlContext& c, const AtlArguments& a) { return atlStatus(saveImage(c.app, a[0])); }},
    {.name = "-c",
     .arguments = "LINE",
     .help = "execute LINE as a tab's command: echoed, evaluated and recorded in the Batch when it succeeds",
     .run = [](AtlContext& c, const AtlArguments& a) { return atlStatus(executeAndRecord(c.app, a[0])); }},
    {.name = "--script",
     .arguments = "FILE.atl",
     .help = "execute and record every line of FILE, then replay the whole Batch on every other open image",
     .run = [](AtlContext& c, const AtlArguments& a) { return atlStatus(runScriptFile(c.app, a[0], true)); }},
    {.name = "--undo",
     .help = "rebuild the current image from its copy as loaded by replaying the Batch without its last command "
             "(needs two recorded commands)",
     .run = undoAction},
    {.name = "--save-batch",
     .arguments = "PATH",
     .help = "save the Batch, one recorded command per line",
     .run = [](AtlContext& c, const AtlArguments& a) { return atlStatus(saveBatch(c.app, a[0])); }},
    {.name = "--info",
     .help = "one tab-separated line per open image: index, '*' for the current one, path, width, height, "
             "channels, contours, labels, mask (0/1)",
     .run = printInfo},
};

}  // namespace

// The group has no heading and no finish step.
AtlActionGroup documentActions() { return {.actions = kActions}; }

const AtlAction& standardInputAction() { return kStandardInput; }

}  // namespace tarkel
