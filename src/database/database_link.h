// The link to a database through the ODBC driver manager: connecting and disconnecting, the
// reporting of ODBC errors, the catalog values that qualify a table name, and the listing of
// tables and master tables.
#pragma once

#include <sql.h>

#include <cstdint>
#include <list>
#include <optional>
#include <string>
#include <vector>

#include "database/sql_dialect.h"

namespace tarkel {

class UserInterface;

// A multi-row insert kept prepared from one save to the next, with the buffers its parameters
// are bound to (a buffer per column, a value per row).
struct KeptInsert {
    std::string sql;
    SQLHSTMT handle = SQL_NULL_HSTMT;
    std::vector<std::vector<uint8_t>> staging;
    std::vector<SQLLEN> widths;
};

struct DatabaseLink {
    SQLHSTMT statement = SQL_NULL_HSTMT;  // the statement in use; each operation frees its own
    std::list<KeptInsert> keptInserts;    // but these, freed as the connection closes
    SQLHENV environment = SQL_NULL_HENV;  // set while connected
    SQLHDBC connection = SQL_NULL_HDBC;   // set while connected
    int catalogLocation = 0;              // 1: the catalog name goes first, 2: last
    std::string quoteChar;                // empty when the source quotes no identifiers
    std::string schemaName;               // empty when schemas cannot be used in table definitions
    std::string catalogName;              // empty when catalogs cannot be used in table definitions
    std::string catalogSeparator;
    Dialect dialect = Dialect::TransactSql;
    bool transactionOpen = false;  // SQLite: a transaction begun by beginWork is open
    UserInterface* ui = nullptr;   // shows the driver's messages and asks for a missing password
};

// Closes any open connection first. Work is committed per operation: the link turns the
// driver's autocommit off. A string without a password whose first attempt fails makes the
// link ask for one (unixODBC never prompts); the password is used for this connection only.
bool connectDatabase(DatabaseLink& link, const std::string& connection);
void disconnectDatabase(DatabaseLink& link);
bool isConnected(const DatabaseLink& link);

// False for success and success with information. Otherwise shows up to four of the driver's
// messages (caption "Tarkel"), rolls back what the open transaction did, closes the link and
// returns true.
bool reportOdbcError(DatabaseLink& link, SQLRETURN code);

// The start of one operation's transaction. SQLite transactions are begun explicitly, a save's
// with the write lock at once ("begin immediate"): a transaction that reads first and writes
// later deadlocks with another process doing the same, and one of them fails "database is
// locked" instead of waiting. Elsewhere the driver begins one with the first statement.
bool beginWork(DatabaseLink& link, bool writing);
// The end of one operation's transaction; false (reported) when the commit fails.
bool commitWork(DatabaseLink& link);
// Undoes what the open transaction did; nothing is reported.
void rollbackWork(DatabaseLink& link);

// The names of the tables (type 'TABLE') of the link's schema; none when the listing fails.
std::optional<std::vector<std::string>> listTables(DatabaseLink& link);
// Those of the names whose first five columns are id, tag, w, h, bp as the master create makes
// them; names a master table could not have, and names the statements would not reach (made
// with capitals in quotes on a database that folds names to lower case), are passed over. None
// when a listing fails.
std::optional<std::vector<std::string>> findMasterTables(DatabaseLink& link, const std::vector<std::string>& names);
std::string qualifyTableName(const DatabaseLink& link, const std::string& name);

// A master name is a letter, then letters, digits and '_', 59 characters at most, so that every
// companion name fits PostgreSQL's 63 and no name needs quoting; it is used in lower case,
// which every back end folds or matches alike.
bool validMasterName(const std::string& name);
std::string masterNameKey(const std::string& name);

// The text without the blanks and tabs at both ends, as names and tags are compared and shown.
std::string trimmedText(const std::string& text);

// The warning shown, before any SQL runs, for a master name that is refused.
extern const char* const kInvalidMasterName;

// Owns the statement of one operation: allocated on the link's connection (reported on
// failure), registered as the link's statement so errors read its diagnostics, freed at the end.
class StatementHandle {
public:
    explicit StatementHandle(DatabaseLink& link);
    ~StatementHandle();
    StatementHandle(const StatementHandle&) = delete;
    StatementHandle& operator=(const StatementHandle&) = delete;
    bool valid() const { return handle_ != SQL_NULL_HSTMT; }
    SQLHSTMT get() const { return handle_; }

private:
    DatabaseLink& link_;
    SQLHSTMT handle_ = SQL_NULL_HSTMT;
};

}  // namespace tarkel
