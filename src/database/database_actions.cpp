#include "database/database_actions.h"

#include <map>
#include <optional>

#include "database/image_records.h"
#include "database/result_records.h"
#include "document/user_interface.h"
#include "script/console.h"

namespace tarkel {

namespace {

void print(AppState& app, const std::string& text)
{
    if (app.console)
        app.console->print(text);
}

// An empty or refused master name stops the whole operation with one warning.
bool masterChosen(AppState& app, const std::string& master)
{
    const char* refusal = master.empty() ? kSelectMasterTable : !validMasterName(master) ? kInvalidMasterName : nullptr;
    if (refusal && app.ui)
        app.ui->warn(kProductCaption, refusal);
    return !refusal;
}

// The wait cursor for the whole transfer.
struct WaitCursor {
    UserInterface* ui;
    explicit WaitCursor(UserInterface* u) : ui(u)
    {
        if (ui)
            ui->setWaitCursor(true);
    }
    ~WaitCursor()
    {
        if (ui)
            ui->setWaitCursor(false);
    }
};

// What an image is called in messages: its path, or for an image from no file its origin.
const std::string& shownName(const ImageEntry& entry) { return entry.path.empty() ? entry.origin : entry.path; }

// The tag of every open image, in list order; none, after a warning, when an image gives no tag
// or two give the same one, so that no save stores two images under one tag.
std::optional<std::vector<std::string>> saveTags(AppState& app)
{
    std::vector<std::string> tags;
    std::map<std::string, const ImageEntry*> seen;  // by the tag as it is listed, blanks at its ends trimmed
    for (const auto& entry : app.images) {
        std::string tag = recordTag(*entry);
        std::string refusal;
        if (trimmedText(tag).empty()) {
            refusal = "No tag for " + shownName(*entry) + "!";
        } else if (auto [at, added] = seen.emplace(trimmedText(tag), entry.get()); !added) {
            refusal = shownName(*at->second) + " and " + shownName(*entry) + " would both be stored under the tag " +
                      tag + "!";
        }
        if (!refusal.empty()) {
            if (app.ui)
                app.ui->warn(kProductCaption, refusal);
            return std::nullopt;
        }
        tags.push_back(std::move(tag));
    }
    return tags;
}

struct LoadedRecord {
    std::string tag;
    ImageEntry entry;
};

bool loadOne(DatabaseLink& link, const std::string& master, const std::string& tag, std::vector<LoadedRecord>& loaded)
{
    LoadedRecord record{tag, {}};
    if (tag.empty() || !loadImageRecord(link, master, tag, record.entry))
        return false;
    loaded.push_back(std::move(record));
    return true;
}

}  // namespace

const char* const kSelectMasterTable = "Select master table first!";

std::string recordTag(const ImageEntry& entry) { return entry.path.empty() ? entry.origin : imageTag(entry.path); }

std::string imageTag(const std::string& path)
{
    // The file name first: a '.' in a folder name must not cut the tag.
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        slash = path.find_last_of('\\');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

bool saveAllImages(AppState& app, DatabaseLink& link, const std::string& master, SaveWhat what,
                   const TransferGoOn& goOn)
{
    if (!masterChosen(app, master))
        return false;
    std::optional<std::vector<std::string>> tags = saveTags(app);
    if (!tags)
        return false;
    // Measured before anything is written: a fault stops the whole save.
    std::optional<ResultSheets> results;
    if (what != SaveWhat::Records) {
        if (resultSheetsSource())
            results = resultSheetsSource()(app);
        if (!results)
            return false;
    }
    WaitCursor wait(app.ui);
    bool all = true;
    const size_t total = app.images.size();
    for (size_t i = 0; i < total; ++i) {
        if (goOn && !goOn(i, total)) {
            print(app, "Save stopped: " + std::to_string(i) + " of " + std::to_string(total) + " images stored.\n");
            return false;
        }
        const std::string& tag = (*tags)[i];
        std::optional<ResultSheets> own;
        if (results)
            own = imageResults(*results, static_cast<int>(i));
        const bool stored = what == SaveWhat::Results
                                ? saveImageResults(link, master, tag, *app.images[i], *own)
                                : saveImageRecord(link, master, tag, *app.images[i], own ? &*own : nullptr);
        if (!stored) {
            print(app, "Unable to write " + tag + "!\n");
            all = false;
        }
    }
    return all;
}

bool loadImages(AppState& app, DatabaseLink& link, const std::string& master, const std::string& tag,
                const std::vector<std::string>& listed, const TransferGoOn& goOn)
{
    if (!masterChosen(app, master))
        return false;
    // Every record is read before anything is closed: a load that fails leaves the user's work.
    std::vector<LoadedRecord> loaded;
    bool all = true;
    {
        WaitCursor wait(app.ui);
        if (!tag.empty()) {
            all = loadOne(link, master, tag, loaded);
            if (!all && app.ui)
                app.ui->warn(tag, "Unable to read!");
        } else if (listed.empty()) {
            all = false;
            if (app.ui)
                app.ui->warn(master, "Unable to read!");
        } else {
            for (size_t i = 0; i < listed.size(); ++i) {
                if (goOn && !goOn(i, listed.size())) {
                    print(app, "Load stopped: nothing was loaded.\n");
                    return false;
                }
                if (!loadOne(link, master, listed[i], loaded)) {
                    print(app, "Unable to read " + listed[i] + "!\n");
                    all = false;
                    break;
                }
            }
        }
    }
    if (loaded.empty())
        return false;
    closeCurrentImage(app);
    for (LoadedRecord& record : loaded) {
        ImageEntry& entry = appendEntry(app, std::move(record.entry.raster), record.tag);
        entry.mask = std::move(record.entry.mask);
        entry.contours = std::move(record.entry.contours);
        keepContoursInRaster(entry);
        entry.labels = std::move(record.entry.labels);
    }
    ImageEntry* last = app.images.back().get();
    setCurrentEntry(app, last);
    last->loadedCopy = last->raster.clone();
    return all;
}

}  // namespace tarkel
