#include "database/connection_string.h"

#include "database/database_link.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <system_error>
#include <vector>

#include <sys/vfs.h>

namespace tarkel {

namespace {

std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The attributes of a string, each with its text as typed ("key=value" or "key={value}").
struct Attribute {
    std::string key;  // lower case, blanks around it removed
    std::string text;
};

// A value in braces may hold ';' ("}}" stands for one '}').
std::vector<Attribute> attributesOf(const std::string& connection)
{
    std::vector<Attribute> list;
    size_t i = 0;
    while (i < connection.size()) {
        size_t start = i;
        size_t eq = connection.find_first_of("=;", i);
        if (eq != std::string::npos && connection[eq] == '=') {
            size_t v = eq + 1;
            while (v < connection.size() && (connection[v] == ' ' || connection[v] == '\t'))
                ++v;
            if (v < connection.size() && connection[v] == '{') {
                ++v;
                while (v < connection.size()) {
                    if (connection[v] == '}' && v + 1 < connection.size() && connection[v + 1] == '}')
                        v += 2;
                    else if (connection[v] == '}')
                        break;
                    else
                        ++v;
                }
            }
            i = connection.find(';', std::min(v, connection.size()));
        } else {
            i = eq;
        }
        if (i == std::string::npos)
            i = connection.size();
        std::string text = connection.substr(start, i - start);
        list.push_back({lowerCase(trimmedText(text.substr(0, text.find('=')))), text});
        if (i < connection.size())
            ++i;
    }
    return list;
}

bool isPasswordKey(const std::string& key) { return key == "pwd" || key == "password"; }

// Options that make a driver fast at storing and reading records, added unless the string sets
// them itself. The driver is recognised by its registered name or library path.
struct DriverOption {
    const char* driver;   // part of the lower-case Driver attribute: its registered name
    const char* library;  // or its library
    const char* key;      // lower case
    const char* option;
    bool localFileOnly;  // only for a database file on a disk of this machine
};

constexpr DriverOption kDriverOptions[] = {
    // The SQLite driver otherwise copies a whole result as text before the first row is
    // fetched: reading a raster takes about twice as long.
    {"sqlite3", "sqlite3odbc", "stepapi", "StepAPI=1", false},
    // A write-ahead log synced at every commit: one sync per saved image instead of three
    // (journal, its folder, database), and a power cut neither corrupts the file nor loses a
    // committed image. The driver's default (rollback journal, "normal" syncing) is slower
    // and, on some file systems, not safe from corruption. A log needs every process that
    // opens the file on one machine (its index is shared memory), so a file in a home folder
    // on a network file system, which a user may open from two workstations, keeps the
    // rollback journal.
    {"sqlite3", "sqlite3odbc", "journalmode", "JournalMode=WAL", true},
    {"sqlite3", "sqlite3odbc", "syncpragma", "SyncPragma=FULL", false},
    // psqlODBC otherwise sets a savepoint before each statement and releases it after, so that a
    // failed statement could be undone alone: a round trip to the server more per statement. A
    // failure undoes the whole operation here anyway.
    {"postgresql", "psqlodbc", "protocol", "Protocol=7.4-1", false},
};

// The value of an attribute as typed, without the braces that may enclose it.
std::string valueOf(const Attribute& a)
{
    std::string value = trimmedText(a.text.substr(a.text.find('=') + 1));
    if (value.size() >= 2 && value.front() == '{' && value.back() == '}') {
        std::string unbraced;
        for (size_t i = 1; i + 1 < value.size(); ++i) {
            unbraced += value[i];
            if (value[i] == '}' && value[i + 1] == '}')
                ++i;
        }
        return unbraced;
    }
    return value;
}

// Whether the folder of a database file (or the nearest one that exists) lies on a file
// system of a disk of this machine. Anything not known to be local counts as shared.
bool onLocalDisk(const std::string& databaseFile)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::path folder = fs::absolute(fs::path(databaseFile), error).parent_path();
    while (!folder.empty() && !fs::exists(folder, error) && folder != folder.root_path())
        folder = folder.parent_path();
    struct statfs info {};
    if (folder.empty() || statfs(folder.c_str(), &info) != 0)
        return false;
    constexpr unsigned long kLocal[] = {
        0xEF53,      // ext2, ext3, ext4
        0x58465342,  // xfs
        0x9123683E,  // btrfs
        0x01021994,  // tmpfs
        0xF2F52010,  // f2fs
        0x2FC12FC1,  // zfs
        0x794C7630,  // overlayfs (containers)
        0x3153464A,  // jfs
        0x52654973,  // reiserfs
    };
    const auto type = static_cast<unsigned long>(info.f_type);
    return std::find(std::begin(kLocal), std::end(kLocal), type) != std::end(kLocal);
}

}  // namespace

bool hasPassword(const std::string& connection)
{
    for (const Attribute& a : attributesOf(connection))
        if (isPasswordKey(a.key))
            return true;
    return false;
}

std::string withoutPassword(const std::string& connection)
{
    std::string kept;
    for (const Attribute& a : attributesOf(connection)) {
        if (isPasswordKey(a.key) || trimmedText(a.text).empty())
            continue;
        if (!kept.empty())
            kept += ';';
        kept += a.text;
    }
    return kept;
}

std::string withDriverOptions(const std::string& connection)
{
    const std::vector<Attribute> attributes = attributesOf(connection);
    std::string driver, database;
    for (const Attribute& a : attributes) {
        if (a.key == "driver")
            driver = lowerCase(a.text.substr(a.text.find('=') + 1));
        else if (a.key == "database")
            database = valueOf(a);
    }
    std::string completed = connection;
    for (const DriverOption& o : kDriverOptions) {
        if ((driver.find(o.driver) == std::string::npos && driver.find(o.library) == std::string::npos) ||
            std::any_of(attributes.begin(), attributes.end(), [&](const Attribute& a) { return a.key == o.key; }) ||
            (o.localFileOnly && !onLocalDisk(database)))
            continue;
        if (!completed.empty() && completed.back() != ';')
            completed += ';';
        completed += o.option;
    }
    return completed;
}

std::string withPassword(const std::string& connection, const std::string& password)
{
    std::string braced;
    for (char c : password) {
        braced += c;
        if (c == '}')
            braced += '}';
    }
    std::string s = withoutPassword(connection);
    return s + (s.empty() ? "" : ";") + "PWD={" + braced + "}";
}

std::string defaultDatabasePath()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    std::filesystem::path folder;
    if (data && *data) {
        folder = data;
    } else {
        const char* home = std::getenv("HOME");
        folder = std::filesystem::path(home ? home : ".") / ".local" / "share";
    }
    return (folder / "Tarkel" / "tarkel.db").string();
}

std::string defaultConnectionString() { return "Driver=SQLite3;Database=" + defaultDatabasePath(); }

void makeDefaultDatabaseFolder()
{
    std::error_code ignored;  // a folder that cannot be made shows as the driver's connect error
    std::filesystem::create_directories(std::filesystem::path(defaultDatabasePath()).parent_path(), ignored);
}

}  // namespace tarkel
