#include "database/connection_string.h"

#include "database/database_link.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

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
    const char* driver;  // part of the lower-case Driver attribute
    const char* key;     // lower case
    const char* option;
};

constexpr DriverOption kDriverOptions[] = {
    // The SQLite driver otherwise copies a whole result as text before the first row is
    // fetched: reading a raster takes about twice as long.
    {"sqlite3", "stepapi", "StepAPI=1"},
    // A write-ahead log synced at every commit: one sync per saved image instead of three
    // (journal, its folder, database), and a power cut neither corrupts the file nor loses a
    // committed image. The driver's default (rollback journal, "normal" syncing) is slower
    // and, on some file systems, not safe from corruption. A log does not work with several
    // machines opening one file over a network file system.
    {"sqlite3", "journalmode", "JournalMode=WAL"},
    {"sqlite3", "syncpragma", "SyncPragma=FULL"},
};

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
    std::string driver;
    for (const Attribute& a : attributes)
        if (a.key == "driver")
            driver = lowerCase(a.text.substr(a.text.find('=') + 1));
    std::string completed = connection;
    for (const DriverOption& o : kDriverOptions) {
        if (driver.find(o.driver) == std::string::npos ||
            std::any_of(attributes.begin(), attributes.end(), [&](const Attribute& a) { return a.key == o.key; }))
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
