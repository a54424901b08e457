#include "database/database_actions.h"

#include "database/image_records.h"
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

bool loadOne(AppState& app, DatabaseLink& link, const std::string& master, const std::string& tag)
{
    ImageEntry loaded;
    if (!loadImageRecord(link, master, tag, loaded))
        return false;
    ImageEntry& entry = appendEntry(app, std::move(loaded.raster), tag);
    entry.mask = std::move(loaded.mask);
    entry.contours = std::move(loaded.contours);
    entry.labels = std::move(loaded.labels);
    return true;
}

}  // namespace

const char* const kSelectMasterTable = "Select master table first!";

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

bool saveAllImages(AppState& app, DatabaseLink& link, const std::string& master)
{
    if (!masterChosen(app, master))
        return false;
    WaitCursor wait(app.ui);
    bool all = true;
    for (const auto& entry : app.images) {
        std::string tag = imageTag(entry->path);
        if (!saveImageRecord(link, master, tag, *entry)) {
            print(app, "Unable to write " + tag + "!\n");
            all = false;
        }
    }
    return all;
}

bool loadImages(AppState& app, DatabaseLink& link, const std::string& master, const std::string& tag,
                const std::vector<std::string>& listed)
{
    closeCurrentImage(app);
    if (!masterChosen(app, master))
        return false;
    bool all = true;
    {
        WaitCursor wait(app.ui);
        if (!tag.empty()) {
            if (!loadOne(app, link, master, tag)) {
                if (app.ui)
                    app.ui->warn(tag, "Unable to read!");
                all = false;
            }
        } else {
            for (const std::string& item : listed) {
                if (item.empty() || !loadOne(app, link, master, item)) {
                    print(app, "Unable to read " + item + "!\n");
                    all = false;
                    break;
                }
            }
        }
    }
    if (!app.images.empty()) {
        ImageEntry* last = app.images.back().get();
        setCurrentEntry(app, last);
        last->loadedCopy = last->raster.clone();
    }
    return all;
}

}  // namespace tarkel
