/*
 * Defines the command-line actions for Haar cascade training and detection, together with the
 * options they read. Each option writes into the file-wide g_options, so options take effect only
 * for actions that come after them. Each option's check reads the text into a throwaway
 * HaarOptions, so checking changes nothing. --write-samples records its file in g_options for a
 * later --train; without one, --train writes its own sample file first.
 */
#include "detection/atl_haar_actions.h"

#include <cstdio>

#include "detection/haar_commands.h"
#include "detection/sample_file.h"
#include "document/batch.h"

namespace tarkel {

namespace {

// The values the Haar actions take, set by the options before them.
struct HaarOptions {
    TrainingValues training;
    DetectionValues detection;
    std::string sampleFile;  // written by the last --write-samples
};

// Shared by every option and action in this file and kept for the whole run, so a value set once
// holds for all later actions.
HaarOptions g_options;

const char* const kBoostNames[kBoostingEntries] = {"gentle", "logit", "real", "discrete"};

// Accepts only "WxH" with both parts readable counts of at least 1. "24x32" gives 24 by 32, while
// "x20", "0x5" and "24" are refused.
bool readSize(const std::string& text, cv::Size& size)
{
    size_t x = text.find('x');
    int w, h;
    if (x == std::string::npos || !readAtlCount(text.substr(0, x), w) || !readAtlCount(text.substr(x + 1), h) ||
        w < 1 || h < 1)
        return false;
    size = {w, h};
    return true;
}

// The position is the index of the name in kBoostNames, so "real" gives 2; any other text,
// including one in a different case, is refused.
bool readBoosting(const std::string& text, int& position)
{
    for (int i = 0; i < kBoostingEntries; ++i)
        if (text == kBoostNames[i]) {
            position = i;
            return true;
        }
    return false;
}

// An option's row: `read` sets the option's value in the given options, false when the text is
// not one the option takes. The check reads into a copy, the run into the options.
AtlAction option(std::string_view name, std::string_view arguments, std::string_view help,
                 bool (*read)(HaarOptions&, const std::string&))
{
    return {.name = name,
            .arguments = arguments,
            .help = help,
            .run =
                [read](AtlContext&, const AtlArguments& a) {
                    // The result of read is not used here; a text the option does not take is
                    // reported through check.
                    read(g_options, a[0]);
                    return 0;
                },
            .check = [read](const std::string& text) {
                HaarOptions probe;
                return read(probe, text) ? std::string() : " does not take '" + text + "'";
            }};
}

const AtlAction kOptions[] = {
    option("--sample-size", "WxH", "the sample window [20x20]",
           [](HaarOptions& o, const std::string& t) {
               if (!readSize(t, o.training.sampleSize))
                   return false;
               // The detection window is set to the same size as the training window, so a later
               // --detect uses the size the cascade was trained with.
               o.detection.sampleSize = o.training.sampleSize;
               return true;
           }),
    option("--stages", "N", "stages of the cascade [10]",
           [](HaarOptions& o, const std::string& t) { return readAtlCount(t, o.training.stages); }),
    option("--hit-rate", "N", "minimum hit rate per stage x 1000 [995]",
           [](HaarOptions& o, const std::string& t) { return readAtlCount(t, o.training.hitRate); }),
    option("--false-alarm", "N", "maximum false alarm per stage x 100 [50]",
           [](HaarOptions& o, const std::string& t) { return readAtlCount(t, o.training.falseAlarm); }),
    option("--splits", "N", "splits of each weak classifier tree [1]",
           [](HaarOptions& o, const std::string& t) { return readAtlCount(t, o.training.splits); }),
    option("--boost", "gentle|logit|real|discrete", "boosting algorithm [gentle]",
           [](HaarOptions& o, const std::string& t) { return readBoosting(t, o.training.boostingPosition); }),
    option("--scale", "N", "detection scale step x 100 [110]",
           [](HaarOptions& o, const std::string& t) { return readAtlCount(t, o.detection.scale); }),
    option("--neighbours", "N", "minimum neighbours of a detected object [3]",
           [](HaarOptions& o, const std::string& t) { return readAtlCount(t, o.detection.neighbours); }),
    option("--min-size", "N", "smallest object side in pixels [0]",
           [](HaarOptions& o, const std::string& t) { return readAtlCount(t, o.detection.minSize); }),
};

// Declared ahead of its definition so that writeSamples can print the action's name in its
// message.
extern const AtlAction kWriteSamples;

// Also written by --train when no sample file was written before it; the fault names the
// sample writing either way.
int writeSamples(const AppState& app, const std::string& path)
{
    // Every open image goes into the sample file, in the order of the image list.
    std::vector<cv::Mat> images;
    for (const auto& entry : app.images)
        images.push_back(entry->raster);
    std::string fault = writeSampleFile(path, images, g_options.training.sampleSize);
    // An empty fault string means the file was written; otherwise the message names
    // --write-samples, even when --train called this, and the action fails with 1.
    if (!fault.empty()) {
        std::fprintf(stderr, "atl: %.*s: %s\n", static_cast<int>(kWriteSamples.name.size()),
                     kWriteSamples.name.data(), fault.c_str());
        return 1;
    }
    // Only a successful write is recorded, so a failed write leaves the earlier sample file, if
    // there is one, for --train.
    g_options.sampleFile = path;
    return 0;
}

int trainAction(AtlContext& context, const AtlArguments& arguments)
{
    const std::string& folder = arguments[0];
    // A failed sample write stops training before any command is built.
    if (g_options.sampleFile.empty() && writeSamples(context.app, sampleFileNameFor(folder)))
        return 1;
    std::string line = trainingCommandLine(folder, g_options.sampleFile, arguments[1],
                                           static_cast<int>(context.app.images.size()), g_options.training);
    return atlStatus(executeAndRecord(context.app, line));
}

const AtlAction kWriteSamples = {
    .name = "--write-samples",
    .arguments = "FILE.vec",
    .help = "write every open image as one positive sample (8-bit grey images of the sample size), as the Haar "
            "tab's \"Start\" does",
    .run = [](AtlContext& c, const AtlArguments& a) { return writeSamples(c.app, a[0]); }};

const AtlAction kActions[] = {
    kWriteSamples,
    {.name = "--train",
     .arguments = "FOLDER BACKGROUND.tif",
     .help = "train a cascade in FOLDER on the samples of the last --write-samples (without one, FOLDER's name "
             "plus .vec is written from the open images) against the pages of BACKGROUND.tif; a folder that "
             "holds stages already is continued; FOLDER.xml is written at the end",
     .run = trainAction,
     .missing = "a folder and a background file"},
    {.name = "--detect",
     .arguments = "CASCADE",
     .help = "run a cascade (an XML file or a training folder) over the current image; each object becomes a "
             "four-point contour of colour 200",
     .run =
         [](AtlContext& c, const AtlArguments& a) {
             // Uses the detection values as the options have set them by now, including a sample
             // size from --sample-size.
             return atlStatus(executeAndRecord(c.app, detectionCommandLine(a[0], g_options.detection)));
         }},
};

}  // namespace

AtlActionGroup haarActions()
{
    return {.actions = kActions};
}

AtlActionGroup haarOptions()
{
    return {.actions = kOptions,
            .heading = "Options of --train and --detect (given before them; the value in brackets when not given):"};
}

}  // namespace tarkel
