/*
 * Builds atl's database actions, which share one DatabaseSession in command-line order. --db picks
 * the connection and --db-table the master table, and the later actions use both. linkFor connects
 * on demand and points the link at the app's interface. When --db-results directly follows
 * --db-save, the save stores results too and marks the next index so that action does nothing. The
 * group's finish disconnects once after the last action.
 */
#include "database/atl_database_actions.h"

#include <cstdio>

#include "database/database_actions.h"
#include "database/database_session.h"
#include "database/image_records.h"
#include "document/user_interface.h"

namespace tarkel {

namespace {

// Shared by every action and by finish for the whole run.
DatabaseSession g_session;
// The index of a --db-results that the --db-save just before it has done, in the same
// transactions as its records.
int g_resultsSavedAt = -1;

// The link for an action that needs one: the embedded default when no --db came before.
DatabaseLink* linkFor(AtlContext& context)
{
    // Set before each connect so the link's warnings and prompts reach the running interface.
    g_session.link.ui = context.app.ui;
    // A failed connection becomes an atl fault and a null link, which every caller must check.
    if (!sessionLink(g_session)) {
        atlFault(context, ": not connected to a database");
        return nullptr;
    }
    return &g_session.link;
}

// The tags of the master table, for the actions that list or load them all.
std::optional<std::vector<std::string>> masterTags(AtlContext& context)
{
    DatabaseLink* link = linkFor(context);
    if (!link)
        return std::nullopt;
    // An empty table name warns instead of faulting.
    if (g_session.table.empty()) {
        context.app.ui->warn(kProductCaption, kSelectMasterTable);
        return std::nullopt;
    }
    auto tags = listTags(*link, g_session.table);
    // A failed listing is a fault; the nullopt still passes to the caller.
    if (!tags)
        atlFault(context, ": no tags in " + g_session.table);
    return tags;
}

int saveAction(AtlContext& context, const AtlArguments&)
{
    DatabaseLink* link = linkFor(context);
    // For "--db-save --db-results" with the save at index 3, the results action at index 4 finds
    // g_resultsSavedAt equal to 4 and returns 0.
    const bool withResults = context.next == "--db-results";
    if (withResults)
        g_resultsSavedAt = context.actionIndex + 1;
    // A null link short-circuits, so saveAllImages is never called without a link.
    return atlStatus(link && saveAllImages(context.app, *link, g_session.table,
                                           withResults ? SaveWhat::RecordsAndResults : SaveWhat::Records));
}

int resultsAction(AtlContext& context, const AtlArguments&)
{
    if (g_resultsSavedAt == context.actionIndex)
        return 0;  // its status is that of the save
    DatabaseLink* link = linkFor(context);
    return atlStatus(link && saveAllImages(context.app, *link, g_session.table, SaveWhat::Results));
}

int loadAction(AtlContext& context, const AtlArguments& arguments)
{
    DatabaseLink* link = linkFor(context);
    // arguments[0] is TAG; with an empty list only that record is read.
    return atlStatus(link && loadImages(context.app, *link, g_session.table, arguments[0], {}));
}

int loadAllAction(AtlContext& context, const AtlArguments&)
{
    auto tags = masterTags(context);
    // An empty tag with the full list loads every record. g_session.link is used directly because
    // masterTags has already connected.
    return atlStatus(tags && loadImages(context.app, g_session.link, g_session.table, "", *tags));
}

int tagsAction(AtlContext& context, const AtlArguments&)
{
    auto tags = masterTags(context);
    // No tags gives status 1 and prints nothing.
    if (!tags)
        return 1;
    for (const std::string& tag : *tags)
        std::printf("%s\n", tag.c_str());
    return 0;
}

// Each entry pairs an option name and its argument placeholder with help text and the function
// that runs it.
const AtlAction kActions[] = {
    {.name = "--db",
     .arguments = "CONNECTION",
     .help = "connect to a database with an ODBC connection string, e.g. 'Driver=PostgreSQL "
             "Unicode;Servername=HOST;Database=lab;Username=me' (the password from ~/.pgpass); without it the "
             "first database action uses the SQLite file $XDG_DATA_HOME/Tarkel/tarkel.db",
     .run =
         [](AtlContext& c, const AtlArguments& a) {
             // The interface is set before chooseConnection so its errors are shown.
             g_session.link.ui = c.app.ui;
             return atlStatus(chooseConnection(g_session, a[0]));
         }},
    {.name = "--db-table",
     .arguments = "NAME",
     .help = "choose the master table the database actions after it use (a letter, then letters, digits and _, "
             "at most 59 characters)",
     .run =
         [](AtlContext&, const AtlArguments& a) {
             // Stored as given; save and load refuse an empty or invalid name when they run.
             g_session.table = a[0];
             return 0;
         }},
    {.name = "--db-save",
     .help = "store every open image with its mask, contours and labels in the master table, under its file name "
             "without extension, a grabbed frame under grab-DATE-TIME-MS (the Database \"Save\")",
     .run = saveAction},
    {.name = "--db-results",
     .help = "store the results of every open image (its rows of the --results and --summary tables, measured "
             "as they measure) in the tables M$obj and M$sum beside master table M, keyed to the image's record "
             "and its contours; right after --db-save in the same transaction as each image's record, else for "
             "images stored before; storing again replaces an image's rows",
     .run = resultsAction},
    {.name = "--db-load",
     .arguments = "TAG",
     .help = "load the image stored under TAG with its annotation in place of the current image (the Database "
             "\"Load\"; a failed load closes nothing)",
     .run = loadAction},
    {.name = "--db-load-all",
     .help = "load every image of the master table in place of the current image",
     .run = loadAllAction},
    {.name = "--db-tags", .help = "print the tags of the master table, one per line", .run = tagsAction},
};

}  // namespace

AtlActionGroup databaseActions()
{
    // Finish disconnects even when nothing connected; disconnectDatabase skips null handles.
    return {.actions = kActions, .finish = [](AtlContext&) { disconnectDatabase(g_session.link); }};
}

}  // namespace tarkel
