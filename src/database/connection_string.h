// Connection strings as the user types them: the password they may carry, and the embedded
// database a fresh installation uses.
#pragma once

#include <string>

namespace tarkel {

// Whether the string has a PWD or Password attribute (psqlODBC takes both).
bool hasPassword(const std::string& connection);
// The string without its PWD and Password attributes: what may be shown, kept in the settings
// and listed again.
std::string withoutPassword(const std::string& connection);
// The string with the password added as a PWD attribute, braced so that ';' and '=' stay in it.
std::string withPassword(const std::string& connection, const std::string& password);
// The string as it is connected with: the options that make a driver named in it fast at
// storing and reading records are added where the string does not set them.
std::string withDriverOptions(const std::string& connection);

// The SQLite database in the user's data folder ($XDG_DATA_HOME/Tarkel/tarkel.db, with
// ~/.local/share when XDG_DATA_HOME is unset or empty).
std::string defaultDatabasePath();
// Its connection string through the SQLite3 ODBC driver.
std::string defaultConnectionString();
// Makes the default database's folder: the driver creates the file but not its folder.
void makeDefaultDatabaseFolder();

}  // namespace tarkel
