// atl: the workstation's interpreter and operations without a window. Actions run in order;
// standard output carries exactly what the console would show.
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "annotation/annotation_files.h"
#include "capture/video_capture.h"
#include "capture/video_sources.h"
#include "database/database_actions.h"
#include "database/database_session.h"
#include "database/image_records.h"
#include "densitometry/density_calc.h"
#include "densitometry/object_filters.h"
#include "densitometry/results_tables.h"
#include "densitometry/results_text.h"
#include "detection/haar_commands.h"
#include "detection/sample_file.h"
#include "document/app_state.h"
#include "shell/startup.h"
#include "document/image_io.h"
#include "document/user_interface.h"
#include "script/console.h"
#include "document/batch.h"
#include "script/interp.h"
#include "shell/memory_settings.h"

namespace {

using tarkel::AppState;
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

const char* const kUsage =
    "Usage: atl [ACTION]...\n"
    "Evaluates ATL as the workstation's console does, without a window. The line \"0\" is\n"
    "evaluated first. Actions run in the order given; with no action, or with '-', lines are\n"
    "read from standard input. Standard output carries exactly the console's output.\n"
    "\n"
    "Actions:\n"
    "  -e LINE        evaluate LINE as a line typed into the console\n"
    "  -f FILE.atl    load FILE as ATL source; the whole file is rolled back at its first\n"
    "                 failing line\n"
    "  -              read console lines from standard input until its end\n"
    "  -q             quiet: the console's text (echoed lines, interpreter output) goes to\n"
    "                 standard error, so that standard output carries only the tables,\n"
    "                 --measure and --info (e.g. --results - in a pipe); anywhere in the line\n"
    "  --open PATH    open an image file (every page of a TIFF); the last image opened\n"
    "                 becomes current, the images already open stay\n"
    "  --select N     make image N (from 0) current\n"
    "  --save PATH    save the current image (.jpg, .tif, .bmp, .png); with several\n"
    "                 images open, a .tif name saves all of them as one multi-page TIFF\n"
    "  -c LINE        execute LINE as a tab's command: echoed, evaluated and recorded in the\n"
    "                 Batch when it succeeds\n"
    "  --script FILE.atl  execute and record every line of FILE, then replay the whole Batch\n"
    "                 on every other open image\n"
    "  --undo         rebuild the current image from its copy as loaded by replaying the\n"
    "                 Batch without its last command (needs two recorded commands)\n"
    "  --save-batch PATH  save the Batch, one recorded command per line\n"
    "  --load-annotation PATH  load contours and labels of every open image (.yml) or the\n"
    "                 current image's mask (.tif, .bmp, .jpg)\n"
    "  --save-annotation PATH  save contours and labels of every open image (.yml) or the\n"
    "                 current image's mask (.tif)\n"
    "  --info         one tab-separated line per open image: index, '*' for the current\n"
    "                 one, path, width, height, channels, contours, labels, mask (0/1)\n"
    "  --pixel-length LENGTH  the length of one pixel in user units for the --measure actions\n"
    "                 after it (the density tab's \"Pixel length in au\"); 1 until given,\n"
    "                 and a length below 1.1920929e-7 also measures in pixels\n"
    "  --measure      measure the objects of every open image (the density tab's \"Calc\"):\n"
    "                 one line per result field, its name, a tab and the field's text\n"
    "  --results FILE  write one row per contour of every open image, measured on the\n"
    "                 object's own pixels (those inside the contour that are mask objects\n"
    "                 when the image has a mask): area, centroid, box, ellipse, shape, grey\n"
    "                 levels, optical density, edge; CSV for a .csv name, tab-separated for\n"
    "                 any other, '-' for standard output; one row of column names first,\n"
    "                 numbers only below it; fails when no image has a contour\n"
    "  --summary FILE  write one row per open image: the density tab's figures before they\n"
    "                 are averaged (count, area ratio, means, optical density, mean length)\n"
    "  --keep-area MIN-MAX  take out of every open image the contours whose object (as\n"
    "                 --results measures it) has fewer than MIN or more than MAX pixels\n"
    "                 (e.g. 30-100000, 30-inf)\n"
    "  --keep-circularity MIN-MAX  take out the contours whose object's circularity (4 pi\n"
    "                 area / perimeter^2, 1 for a disc) lies outside MIN to MAX\n"
    "  --exclude-edges  take out the contours whose object has a pixel on the image's first\n"
    "                 or last row or column\n"
    "  --measure-on FILE  measure the contours of open image i on page i of FILE (a stack of\n"
    "                 as many pages of the same sizes) in the --measure, --results and\n"
    "                 --summary actions after it, e.g. trace an inverted copy and measure\n"
    "                 the original; a 16-bit or float TIFF is measured in its own values\n"
    "  --video DEVICE|FILE  start the video preview of a capture device (a V4L2 node\n"
    "                 such as /dev/video0, its camera input) or of a video file (.avi,\n"
    "                 .mkv, .mp4); closes the current image first, as the Video tab's \"Set\"\n"
    "  --grab N       grab N frames of the video as grey images into the image list, at most\n"
    "                 ten a second (the Video tab's \"Start\"); a file is grabbed from its\n"
    "                 first frame; the last image becomes current\n"
    "  --write-samples FILE.vec  write every open image as one positive sample (8-bit grey\n"
    "                 images of the sample size), as the Haar tab's \"Start\" does\n"
    "  --train FOLDER BACKGROUND.tif  train a cascade in FOLDER on the samples of the last\n"
    "                 --write-samples (without one, FOLDER's name plus .vec is written from\n"
    "                 the open images) against the pages of BACKGROUND.tif; a folder that\n"
    "                 holds stages already is continued; FOLDER.xml is written at the end\n"
    "  --detect CASCADE  run a cascade (an XML file or a training folder) over the current\n"
    "                 image; each object becomes a four-point contour of colour 200\n"
    "  Options of --train and --detect (given before them; the value in brackets when not\n"
    "  given):\n"
    "  --sample-size WxH  the sample window [20x20]\n"
    "  --stages N     stages of the cascade [10]\n"
    "  --hit-rate N   minimum hit rate per stage x 1000 [995]\n"
    "  --false-alarm N  maximum false alarm per stage x 100 [50]\n"
    "  --splits N     splits of each weak classifier tree [1]\n"
    "  --boost gentle|logit|real|discrete  boosting algorithm [gentle]\n"
    "  --scale N      detection scale step x 100 [110]\n"
    "  --neighbours N  minimum neighbours of a detected object [3]\n"
    "  --min-size N   smallest object side in pixels [0]\n"
    "  --db CONNECTION  connect to a database with an ODBC connection string, e.g.\n"
    "                 'Driver=PostgreSQL Unicode;Servername=HOST;Database=lab;Username=me'\n"
    "                 (the password from ~/.pgpass); without it the first database action\n"
    "                 uses the SQLite file $XDG_DATA_HOME/Tarkel/tarkel.db\n"
    "  --db-table NAME  choose the master table the database actions after it use (a letter,\n"
    "                 then letters, digits and _, at most 59 characters)\n"
    "  --db-save      store every open image with its mask, contours and labels in the master\n"
    "                 table, under its file name without extension (the Database \"Save\")\n"
    "  --db-load TAG  close the current image and load the image stored under TAG with its\n"
    "                 annotation (the Database \"Load\")\n"
    "  --db-load-all  close the current image and load every image of the master table\n"
    "  --db-tags      print the tags of the master table, one per line\n"
    "  -h, --help     show this help\n"
    "\n"
    "Exit status: 0 when every action and line succeeded, 1 when one failed (the rest still\n"
    "ran), 2 for a usage error. Ctrl+C stops a running line; the console goes on.\n";

struct Action {
    std::string name;
    std::string argument;
    std::string second = {};  // the background file of --train
};

int consoleLine(AppState& app, const std::string& line) { return tarkel::runConsoleLine(app, line) ? 1 : 0; }

int undoAction(AppState& app)
{
    if (!tarkel::canUndo(app)) {
        std::fprintf(stderr, "atl: --undo needs two recorded commands\n");
        return 1;
    }
    return tarkel::undoLastCommand(app) ? 0 : 1;
}

int readStandardInput(AppState& app, const tarkel::StdoutConsole& console)
{
    InterpState& st = *app.interp;
    bool terminal = isatty(STDIN_FILENO);
    int status = 0;
    std::string line;
    for (;;) {
        if (terminal) {
            std::fflush(stdout);
            std::fputs(console.atLineStart() ? "atl> " : "\natl> ", stderr);
            std::fflush(stderr);
        }
        line.clear();
        int c;
        bool any = false;
        while ((c = std::getchar()) != EOF && c != '\n') {
            line.push_back(static_cast<char>(c));
            any = true;
        }
        if (c == EOF) {
            if (std::ferror(stdin) && errno == EINTR) {
                std::clearerr(stdin);
                st.interruptRequested.store(false);
                std::fputc('\n', stderr);
                continue;
            }
            if (!any)
                break;
        }
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        st.interruptRequested.store(false);
        status |= consoleLine(app, line);
        std::fflush(stdout);
        if (c == EOF)
            break;
    }
    if (terminal)
        std::fputc('\n', stderr);
    return status;
}

int loadFile(AppState& app, const std::string& path)
{
    InterpState& st = *app.interp;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "atl: cannot open %s\n", path.c_str());
        return 1;
    }
    int result = tarkel::loadScriptStream(st, in);
    tarkel::restoreImageCell(app);
    if (result) {
        std::fflush(stdout);
        std::fprintf(stderr, "atl: %s: stopped at line %d with code %d; the file was rolled back\n", path.c_str(),
                     st.loadErrorLine, result);
        return 1;
    }
    return 0;
}

int selectAction(AppState& app, const std::string& argument)
{
    char* end = nullptr;
    long index = std::strtol(argument.c_str(), &end, 10);
    if (argument.empty() || *end) {
        std::fprintf(stderr, "atl: --select needs an image number, not '%s'\n", argument.c_str());
        return 1;
    }
    if (app.images.empty()) {
        std::fprintf(stderr, "atl: --select: no image is open\n");
        return 1;
    }
    tarkel::selectImage(app, static_cast<int>(std::clamp<long>(index, INT32_MIN, INT32_MAX)));
    return 0;
}

// The whole argument must be a number: a typing slip would otherwise measure in pixels unnoticed.
bool readPixelLength(const std::string& text, double& length)
{
    char* end = nullptr;
    errno = 0;
    length = std::strtod(text.c_str(), &end);
    return !text.empty() && !*end && errno == 0;
}

// What the measuring actions read: the pixel length and the stack given by --measure-on.
struct MeasureOptions {
    double pixelLength = 1;
    std::string greyPath;
    tarkel::GreySource grey;
};

// A measuring action needs images, and pages that still match them.
bool canMeasure(const AppState& app, const MeasureOptions& options, const std::string& action)
{
    if (app.images.empty()) {
        std::fprintf(stderr, "atl: %s: no image is open\n", action.c_str());
        return false;
    }
    if (!tarkel::greySourceFits(app, options.grey)) {
        std::fprintf(stderr, "atl: %s: the pages of %s do not match the open images in number and size\n",
                     action.c_str(), options.greyPath.c_str());
        return false;
    }
    return true;
}

int measureAction(const AppState& app, const MeasureOptions& options)
{
    if (!canMeasure(app, options, "--measure"))
        return 1;
    for (const tarkel::DensityField& field :
         tarkel::densityFields(tarkel::calcDensity(app, options.pixelLength, options.grey)))
        std::printf("%s\t%s\n", field.name, field.text.c_str());
    return 0;
}

int measureOnAction(MeasureOptions& options, const std::string& path)
{
    std::vector<cv::Mat> pages = tarkel::loadImagePages(path, true);
    if (pages.empty()) {
        std::fprintf(stderr, "atl: --measure-on: unable to read %s\n", path.c_str());
        return 1;
    }
    options.greyPath = path;
    options.grey.pages = std::move(pages);
    return 0;
}

// --results and --summary one after the other measure once.
int tableAction(const AppState& app, const MeasureOptions& options, const Action& action,
                std::optional<tarkel::ResultsTables>& measured)
{
    if (!canMeasure(app, options, action.name))
        return 1;
    const bool anyContour = std::any_of(app.images.begin(), app.images.end(),
                                        [](const auto& entry) { return !entry->contours.empty(); });
    if (action.name == "--results" && !anyContour) {
        std::fprintf(stderr, "atl: --results: no open image has a contour (trace or outline the objects first)\n");
        return 1;
    }
    if (!measured) {
        measured.emplace();
        tarkel::buildResultsTables(app, options.grey, options.pixelLength, *measured);
    }
    tarkel::TableFormat format = tarkel::tableFormatFor(action.argument);
    std::string text = action.name == "--results" ? tarkel::resultsTableText(*measured, format)
                                                  : tarkel::summaryTableText(*measured, format);
    if (!tarkel::writeTableText(action.argument, text)) {
        std::fprintf(stderr, "atl: %s: unable to write %s\n", action.name.c_str(), action.argument.c_str());
        return 1;
    }
    return 0;
}

tarkel::ObjectFilter filterOf(const std::string& action)
{
    if (action == "--keep-area")
        return tarkel::ObjectFilter::Area;
    if (action == "--keep-circularity")
        return tarkel::ObjectFilter::Circularity;
    return tarkel::ObjectFilter::Edges;
}

// The values the Haar actions take, set by the options before them.
struct HaarOptions {
    tarkel::TrainingValues training;
    tarkel::DetectionValues detection;
    std::string sampleFile;  // written by the last --write-samples
};

const char* const kBoostNames[tarkel::kBoostingEntries] = {"gentle", "logit", "real", "discrete"};

bool readCount(const std::string& text, int& value)
{
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end || errno || v < 0 || v > INT32_MAX)
        return false;
    value = static_cast<int>(v);
    return true;
}

bool readSize(const std::string& text, cv::Size& size)
{
    size_t x = text.find('x');
    int w, h;
    if (x == std::string::npos || !readCount(text.substr(0, x), w) || !readCount(text.substr(x + 1), h) || w < 1 ||
        h < 1)
        return false;
    size = {w, h};
    return true;
}

// Applies one Haar option; false when its value is not one it takes.
bool applyHaarOption(HaarOptions& o, const std::string& name, const std::string& value)
{
    if (name == "--sample-size") {
        if (!readSize(value, o.training.sampleSize))
            return false;
        o.detection.sampleSize = o.training.sampleSize;
        return true;
    }
    if (name == "--boost") {
        for (int i = 0; i < tarkel::kBoostingEntries; ++i)
            if (value == kBoostNames[i]) {
                o.training.boostingPosition = i;
                return true;
            }
        return false;
    }
    int* target = name == "--stages"        ? &o.training.stages
                  : name == "--hit-rate"    ? &o.training.hitRate
                  : name == "--false-alarm" ? &o.training.falseAlarm
                  : name == "--splits"      ? &o.training.splits
                  : name == "--scale"       ? &o.detection.scale
                  : name == "--neighbours"  ? &o.detection.neighbours
                                            : &o.detection.minSize;
    return readCount(value, *target);
}

bool isHaarOption(const std::string& a)
{
    return a == "--sample-size" || a == "--boost" || a == "--stages" || a == "--hit-rate" || a == "--false-alarm" ||
           a == "--splits" || a == "--scale" || a == "--neighbours" || a == "--min-size";
}

int writeSamplesAction(const AppState& app, HaarOptions& o, const std::string& path)
{
    std::vector<cv::Mat> images;
    for (const auto& entry : app.images)
        images.push_back(entry->raster);
    std::string fault = tarkel::writeSampleFile(path, images, o.training.sampleSize);
    if (!fault.empty()) {
        std::fprintf(stderr, "atl: --write-samples: %s\n", fault.c_str());
        return 1;
    }
    o.sampleFile = path;
    return 0;
}

int trainAction(AppState& app, HaarOptions& o, const std::string& folder, const std::string& background)
{
    if (o.sampleFile.empty() && writeSamplesAction(app, o, tarkel::sampleFileNameFor(folder)))
        return 1;
    std::string line = tarkel::trainingCommandLine(folder, o.sampleFile, background,
                                                   static_cast<int>(app.images.size()), o.training);
    return tarkel::executeAndRecord(app, line) ? 0 : 1;
}

// The preview of the video tab's "Set" with the camera input; atl has no screen, so frames come
// in the 24-bit layout.
int videoAction(AppState& app, tarkel::VideoCapture& vc, const std::string& source)
{
    tarkel::closeCurrentImage(app);
    vc.displayDepth = 24;
    std::string error;
    if (tarkel::startPreview(vc, tarkel::sourceOpener(source), tarkel::VideoInput::Camera, 0, error))
        return 0;
    std::fprintf(stderr, "atl: --video: %s\n", error.empty() ? "unable to start the preview" : error.c_str());
    return 1;
}

int grabAction(AppState& app, tarkel::VideoCapture& vc, const std::string& argument)
{
    int count = 0;
    readCount(argument, count);
    if (!vc.device) {
        std::fprintf(stderr, "atl: --grab: no video preview runs (give --video first)\n");
        return 1;
    }
    const size_t before = app.images.size();
    bool done = tarkel::grabFrames(vc, count, app, tarkel::sleepGrabStep);
    if (vc.streamEnded.load()) {
        std::fprintf(stderr, "atl: --grab: %s\n", vc.endReason.c_str());
        tarkel::releaseVideoCapture(vc);
    }
    if (done)
        return 0;
    std::fprintf(stderr, "atl: --grab: %zu of %d frames grabbed\n", app.images.size() - before, count);
    return 1;
}

// The database actions; each but --db-table needs the link (the embedded default when no --db
// came before).
int databaseAction(AppState& app, tarkel::DatabaseSession& session, const Action& action)
{
    if (action.name == "--db")
        return tarkel::chooseConnection(session, action.argument) ? 0 : 1;
    if (action.name == "--db-table") {
        session.table = action.argument;
        return 0;
    }
    if (!tarkel::sessionLink(session)) {
        std::fprintf(stderr, "atl: %s: not connected to a database\n", action.name.c_str());
        return 1;
    }
    if (action.name == "--db-save")
        return tarkel::saveAllImages(app, session.link, session.table) ? 0 : 1;
    if (action.name == "--db-load")
        return tarkel::loadImages(app, session.link, session.table, action.argument, {}) ? 0 : 1;
    if (session.table.empty()) {
        app.ui->warn("Tarkel", tarkel::kSelectMasterTable);
        return 1;
    }
    auto tags = tarkel::listTags(session.link, session.table);
    if (!tags) {
        std::fprintf(stderr, "atl: %s: no tags in %s\n", action.name.c_str(), session.table.c_str());
        return 1;
    }
    if (action.name == "--db-tags") {
        for (const std::string& tag : *tags)
            std::printf("%s\n", tag.c_str());
        return 0;
    }
    return tarkel::loadImages(app, session.link, session.table, "", *tags) ? 0 : 1;
}

void printInfo(const AppState& app)
{
    for (size_t i = 0; i < app.images.size(); ++i) {
        const tarkel::ImageEntry& e = *app.images[i];
        std::printf("%zu\t%s\t%s\t%d\t%d\t%d\t%zu\t%zu\t%d\n", i, &e == app.current ? "*" : "", e.path.c_str(),
                    e.raster.cols, e.raster.rows, e.raster.channels(), e.contours.size(), e.labels.size(),
                    e.mask.empty() ? 0 : 1);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    tarkel::keepFreedMemoryForReuse();
    std::vector<Action> actions;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (arg == "-q") {
            quiet = true;
            continue;
        }
        if (arg == "-") {
            actions.push_back({arg, ""});
        } else if (arg == "--train") {
            if (i + 2 >= argc) {
                std::fprintf(stderr, "atl: --train needs a folder and a background file\n%s", kUsage);
                return 2;
            }
            actions.push_back({arg, argv[i + 1], argv[i + 2]});
            i += 2;
        } else if (arg == "--info" || arg == "--undo" || arg == "--measure" || arg == "--exclude-edges" ||
                   arg == "--db-save" || arg == "--db-load-all" || arg == "--db-tags") {
            actions.push_back({arg, ""});
        } else if (arg == "-e" || arg == "-f" || arg == "-c" || arg == "--open" || arg == "--select" ||
                   arg == "--save" || arg == "--script" || arg == "--save-batch" || arg == "--pixel-length" ||
                   arg == "--load-annotation" || arg == "--save-annotation" || arg == "--results" ||
                   arg == "--summary" || arg == "--keep-area" || arg == "--keep-circularity" || arg == "--measure-on" ||
                   arg == "--video" || arg == "--grab" || arg == "--db" || arg == "--db-table" || arg == "--db-load" ||
                   arg == "--write-samples" || arg == "--detect" || isHaarOption(arg)) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "atl: %s needs an argument\n%s", arg.c_str(), kUsage);
                return 2;
            }
            actions.push_back({arg, argv[++i]});
            double length;
            if (arg == "--pixel-length" && !readPixelLength(actions.back().argument, length)) {
                std::fprintf(stderr, "atl: --pixel-length needs a number, not '%s'\n%s", argv[i], kUsage);
                return 2;
            }
            int frames;
            if (arg == "--grab" && !readCount(actions.back().argument, frames)) {
                std::fprintf(stderr, "atl: --grab needs a number of frames, not '%s'\n%s", argv[i], kUsage);
                return 2;
            }
            HaarOptions probe;
            if (isHaarOption(arg) && !applyHaarOption(probe, arg, argv[i])) {
                std::fprintf(stderr, "atl: %s does not take '%s'\n%s", arg.c_str(), argv[i], kUsage);
                return 2;
            }
            tarkel::KeepRange range;
            if ((arg == "--keep-area" || arg == "--keep-circularity") && !tarkel::parseKeepRange(argv[i], range)) {
                std::fprintf(stderr, "atl: %s needs MIN-MAX, not '%s'\n%s", arg.c_str(), argv[i], kUsage);
                return 2;
            }
        } else {
            std::fprintf(stderr, "atl: unknown action '%s'\n%s", arg.c_str(), kUsage);
            return 2;
        }
    }
    if (actions.empty())
        actions.push_back({"-", ""});

    tarkel::StdoutConsole console;
    if (quiet)
        console.sendTo(stderr);
    TerminalInterface ui;
    static InterpState st;
    st.console = &console;
    g_interp = &st;
    installInterruptHandler();

    static AppState app;
    int status = tarkel::startDocument(app, st) ? 0 : 1;
    app.console = &console;
    app.ui = &ui;
    static tarkel::VideoCapture video;
    app.releaseVideoCapture = [] { tarkel::releaseVideoCapture(video); };

    MeasureOptions measure;
    HaarOptions haar;
    tarkel::DatabaseSession database;
    database.link.ui = &ui;
    std::optional<tarkel::ResultsTables> measured;  // kept only from --results to --summary
    for (const Action& action : actions) {
        int result = 0;
        st.interruptRequested.store(false);
        if (action.name != "--results" && action.name != "--summary")
            measured.reset();
        if (action.name == "-e")
            result = consoleLine(app, action.argument);
        else if (action.name == "-f")
            result = loadFile(app, action.argument);
        else if (action.name == "--open")
            result = tarkel::openImages(app, {action.argument}) ? 0 : 1;
        else if (action.name == "--select")
            result = selectAction(app, action.argument);
        else if (action.name == "--save")
            result = tarkel::saveImage(app, action.argument) ? 0 : 1;
        else if (action.name == "-c")
            result = tarkel::executeAndRecord(app, action.argument) ? 0 : 1;
        else if (action.name == "--script")
            result = tarkel::runScriptFile(app, action.argument, true) ? 0 : 1;
        else if (action.name == "--undo")
            result = undoAction(app);
        else if (action.name == "--save-batch")
            result = tarkel::saveBatch(app, action.argument) ? 0 : 1;
        else if (action.name == "--load-annotation")
            result = tarkel::loadAnnotation(app, action.argument) ? 0 : 1;
        else if (action.name == "--save-annotation")
            result = tarkel::saveAnnotation(app, action.argument) ? 0 : 1;
        else if (action.name == "--video")
            result = videoAction(app, video, action.argument);
        else if (action.name == "--grab")
            result = grabAction(app, video, action.argument);
        else if (isHaarOption(action.name))
            applyHaarOption(haar, action.name, action.argument);
        else if (action.name == "--write-samples")
            result = writeSamplesAction(app, haar, action.argument);
        else if (action.name == "--train")
            result = trainAction(app, haar, action.argument, action.second);
        else if (action.name == "--detect")
            result =
                tarkel::executeAndRecord(app, tarkel::detectionCommandLine(action.argument, haar.detection)) ? 0 : 1;
        else if (action.name == "--info")
            printInfo(app);
        else if (action.name.rfind("--db", 0) == 0)
            result = databaseAction(app, database, action);
        else if (action.name == "--pixel-length")
            readPixelLength(action.argument, measure.pixelLength);
        else if (action.name == "--measure")
            result = measureAction(app, measure);
        else if (action.name == "--measure-on")
            result = measureOnAction(measure, action.argument);
        else if (action.name == "--results" || action.name == "--summary")
            result = tableAction(app, measure, action, measured);
        else if (action.name == "--keep-area" || action.name == "--keep-circularity" ||
                 action.name == "--exclude-edges") {
            tarkel::KeepRange range;
            tarkel::parseKeepRange(action.argument, range);
            tarkel::filterObjects(app, filterOf(action.name), range);
        } else
            result = readStandardInput(app, console);
        std::fflush(stdout);
        if (result)
            status = 1;
    }
    tarkel::disconnectDatabase(database.link);
    tarkel::releaseAllImages(app);
    return status;
}
