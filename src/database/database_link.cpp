#include "database/database_link.h"

#include <sqlext.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "database/connection_string.h"
#include "document/user_interface.h"

namespace tarkel {

namespace {

constexpr int kMaxMessages = 4;
constexpr SQLSMALLINT kMessageBytes = 512;
constexpr SQLSMALLINT kCatalogBytes = 100;
constexpr SQLLEN kTableNameBytes = 260;

bool succeeded(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

std::vector<std::string> diagnostics(SQLSMALLINT type, SQLHANDLE handle)
{
    std::vector<std::string> messages;
    for (SQLSMALLINT record = 1; record <= kMaxMessages && handle != SQL_NULL_HANDLE; ++record) {
        SQLCHAR state[6] = {};
        SQLINTEGER native = 0;
        SQLCHAR text[kMessageBytes] = {};
        SQLSMALLINT length = 0;
        if (!succeeded(SQLGetDiagRec(type, handle, record, state, &native, text, kMessageBytes, &length)))
            break;
        messages.emplace_back(reinterpret_cast<const char*>(text));
    }
    return messages;
}

void showMessages(const DatabaseLink& link, const std::vector<std::string>& messages)
{
    if (!link.ui)
        return;
    for (const std::string& m : messages)
        link.ui->warn(kProductCaption, m);
}

// Closes the link after an error: what the open transaction did is undone first (the SQLite
// driver refuses to disconnect with a transaction open); the disconnect frees the statement.
void closeAfterError(DatabaseLink& link)
{
    rollbackWork(link);
    link.statement = SQL_NULL_HSTMT;
    disconnectDatabase(link);
}

// Table and schema names are search patterns in the catalog calls: "cells_a" would also match
// "cellsXa".
std::string escapedPattern(const std::string& name)
{
    std::string s;
    for (char c : name) {
        if (c == '_' || c == '%' || c == '\\')
            s += '\\';
        s += c;
    }
    return s;
}

std::string infoText(DatabaseLink& link, SQLUSMALLINT item, bool& ok)
{
    char text[kCatalogBytes + 1] = {};
    SQLSMALLINT length = 0;
    ok = !reportOdbcError(link, SQLGetInfo(link.connection, item, text, kCatalogBytes, &length));
    return text;
}

bool readCatalogValues(DatabaseLink& link)
{
    bool ok = true;
    link.dialect = dialectOf(infoText(link, SQL_DBMS_NAME, ok));
    if (!ok)
        return false;

    SQLUINTEGER usage = 0;
    if (reportOdbcError(link, SQLGetInfo(link.connection, SQL_CATALOG_USAGE, &usage, sizeof usage, nullptr)))
        return false;
    if (usage & SQL_CU_TABLE_DEFINITION) {
        char name[kCatalogBytes + 1] = {};
        SQLINTEGER length = 0;
        if (reportOdbcError(link,
                            SQLGetConnectAttr(link.connection, SQL_ATTR_CURRENT_CATALOG, name, kCatalogBytes, &length)))
            return false;
        link.catalogName = name;
    }
    link.catalogSeparator = infoText(link, SQL_CATALOG_NAME_SEPARATOR, ok);
    if (!ok)
        return false;

    if (reportOdbcError(link, SQLGetInfo(link.connection, SQL_SCHEMA_USAGE, &usage, sizeof usage, nullptr)))
        return false;
    if (usage & SQL_SU_TABLE_DEFINITION) {
        link.schemaName = infoText(link, SQL_USER_NAME, ok);
        if (!ok)
            return false;
    }
    std::string quote = infoText(link, SQL_IDENTIFIER_QUOTE_CHAR, ok);
    if (!ok)
        return false;
    link.quoteChar = quote.size() == 1 && quote != " " ? quote : "";

    SQLUSMALLINT location = 0;
    if (reportOdbcError(link, SQLGetInfo(link.connection, SQL_CATALOG_LOCATION, &location, sizeof location, nullptr)))
        return false;
    link.catalogLocation = location;
    return true;
}

// PostgreSQL puts unqualified names, which every companion table has, into the first schema of
// the search path; a schema named after the user often does not exist. The master table goes
// where its companions go.
bool readCurrentSchema(DatabaseLink& link)
{
    StatementHandle st(link);
    if (!st.valid())
        return false;
    if (reportOdbcError(link, SQLExecDirect(st.get(), (SQLCHAR*)"select current_schema()", SQL_NTS)))
        return false;
    char name[kCatalogBytes + 1] = {};
    SQLLEN length = 0;
    SQLRETURN rc = SQLFetch(st.get());
    if (rc == SQL_NO_DATA)
        return true;
    if (reportOdbcError(link, rc) ||
        reportOdbcError(link, SQLGetData(st.get(), 1, SQL_C_CHAR, name, sizeof name, &length)))
        return false;
    if (length != SQL_NULL_DATA)
        link.schemaName = name;
    return true;
}

// The first value of a statement's first row as text, run without any report; empty when the
// statement fails or returns nothing.
std::string quietValue(DatabaseLink& link, const char* sql)
{
    SQLHSTMT st = SQL_NULL_HSTMT;
    if (!succeeded(SQLAllocHandle(SQL_HANDLE_STMT, link.connection, &st)))
        return {};
    char text[kCatalogBytes + 1] = {};
    SQLLEN length = 0;
    const SQLRETURN rc = SQLExecDirect(st, (SQLCHAR*)sql, SQL_NTS);
    const bool ok = (rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO || rc == SQL_NO_DATA) &&
                    succeeded(SQLFetch(st)) && succeeded(SQLGetData(st, 1, SQL_C_CHAR, text, sizeof text, &length)) &&
                    length != SQL_NULL_DATA;
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    return ok ? std::string(text) : std::string();
}

bool runQuietly(DatabaseLink& link, const char* sql)
{
    SQLHSTMT st = SQL_NULL_HSTMT;
    if (!succeeded(SQLAllocHandle(SQL_HANDLE_STMT, link.connection, &st)))
        return false;
    const SQLRETURN rc = SQLExecDirect(st, (SQLCHAR*)sql, SQL_NTS);
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO || rc == SQL_NO_DATA;
}

// A new SQLite file gets pages of 16 KiB rather than the driver's 4: a tile row takes 1 KiB, and
// each page a save writes costs the log a write of its own. The size of a file is fixed once it
// has pages, which the driver's write-ahead log gives it at connect, so the empty file is rebuilt
// once in the rollback journal's mode and then given its log again. Nothing of this is required:
// a file another process holds open keeps its pages, and a file with tables is left alone.
void enlargeNewSqlitePages(DatabaseLink& link)
{
    if (quietValue(link, "select count(*) from sqlite_master") != "0" ||
        std::atoi(quietValue(link, "pragma page_size").c_str()) >= 16384)
        return;
    // A journal mode pragma answers with the mode in force, which is the old one when the change
    // could not be made; it takes effect as its answer is read.
    const std::string mode = quietValue(link, "pragma journal_mode");
    if (strcasecmp(mode.c_str(), "wal") == 0 &&
        strcasecmp(quietValue(link, "pragma journal_mode=delete").c_str(), "delete") != 0)
        return;
    if (runQuietly(link, "pragma page_size=16384"))
        runQuietly(link, "vacuum");
    if (strcasecmp(mode.c_str(), "wal") == 0)
        quietValue(link, "pragma journal_mode=wal");
}

SQLRETURN driverConnect(DatabaseLink& link, const std::string& connection)
{
    // The completed string is not kept: psqlODBC writes the password into it in clear.
    SQLCHAR completed[260];
    SQLSMALLINT length = 0;
    const std::string options = withDriverOptions(connection);
    return SQLDriverConnect(link.connection, nullptr, (SQLCHAR*)options.c_str(), SQL_NTS, completed, sizeof completed,
                            &length, SQL_DRIVER_NOPROMPT);
}

bool mentionsPassword(const std::vector<std::string>& messages)
{
    for (std::string m : messages) {
        std::transform(m.begin(), m.end(), m.begin(), [](unsigned char c) { return std::tolower(c); });
        if (m.find("password") != std::string::npos)
            return true;
    }
    return false;
}

}  // namespace

const char* const kInvalidMasterName =
    "A master table name is a letter followed by letters, digits and _, at most 59 characters!";

bool isConnected(const DatabaseLink& link) { return link.connection != SQL_NULL_HDBC; }

bool reportOdbcError(DatabaseLink& link, SQLRETURN code)
{
    if (succeeded(code))
        return false;
    std::vector<std::string> messages;
    if (link.statement != SQL_NULL_HSTMT)
        messages = diagnostics(SQL_HANDLE_STMT, link.statement);
    else if (link.connection != SQL_NULL_HDBC)
        messages = diagnostics(SQL_HANDLE_DBC, link.connection);
    else
        messages = diagnostics(SQL_HANDLE_ENV, link.environment);
    if (messages.empty())
        messages.push_back("ODBC error " + std::to_string(code));
    showMessages(link, messages);
    closeAfterError(link);
    return true;
}

void disconnectDatabase(DatabaseLink& link)
{
    for (KeptInsert& k : link.keptInserts)
        if (link.connection != SQL_NULL_HDBC)
            SQLFreeHandle(SQL_HANDLE_STMT, k.handle);
    link.keptInserts.clear();
    if (link.connection != SQL_NULL_HDBC) {
        SQLDisconnect(link.connection);
        SQLFreeHandle(SQL_HANDLE_DBC, link.connection);
        link.connection = SQL_NULL_HDBC;
    }
    if (link.environment != SQL_NULL_HENV) {
        SQLFreeHandle(SQL_HANDLE_ENV, link.environment);
        link.environment = SQL_NULL_HENV;
    }
    link.statement = SQL_NULL_HSTMT;
}

bool connectDatabase(DatabaseLink& link, const std::string& connection)
{
    disconnectDatabase(link);
    link.catalogLocation = 0;
    link.quoteChar.clear();
    link.schemaName.clear();
    link.catalogName.clear();
    link.catalogSeparator.clear();
    link.dialect = Dialect::TransactSql;
    link.transactionOpen = false;

    if (!succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &link.environment))) {
        link.environment = SQL_NULL_HENV;
        showMessages(link, {"Unable to start the ODBC driver manager"});
        return false;
    }
    if (reportOdbcError(link, SQLSetEnvAttr(link.environment, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0)) ||
        reportOdbcError(link, SQLAllocHandle(SQL_HANDLE_DBC, link.environment, &link.connection)))
        return false;

    SQLRETURN rc = driverConnect(link, connection);
    if (!succeeded(rc) && !hasPassword(connection) && link.ui) {
        std::vector<std::string> first = diagnostics(SQL_HANDLE_DBC, link.connection);
        std::string password;
        if (!mentionsPassword(first) ||
            !link.ui->askPassword(kProductCaption, "Password for " + withoutPassword(connection), password)) {
            showMessages(link, first);
            disconnectDatabase(link);
            return false;
        }
        rc = driverConnect(link, withPassword(connection, password));
        std::fill(password.begin(), password.end(), '\0');
    }
    if (reportOdbcError(link, rc) || !readCatalogValues(link))
        return false;
    // One transaction per operation: with autocommit every row written is a transaction of its
    // own (about 50 times slower on SQLite), and a failed save could not be undone. SQLite's
    // are begun and ended by explicit statements, with the driver's autocommit left on.
    if (link.dialect != Dialect::Sqlite &&
        reportOdbcError(link, SQLSetConnectAttr(link.connection, SQL_ATTR_AUTOCOMMIT, (SQLPOINTER)SQL_AUTOCOMMIT_OFF,
                                                SQL_IS_UINTEGER)))
        return false;
    if (link.dialect == Dialect::PostgreSql && !link.schemaName.empty() && !readCurrentSchema(link))
        return false;
    if (link.dialect == Dialect::Sqlite)
        enlargeNewSqlitePages(link);
    return commitWork(link);
}

bool beginWork(DatabaseLink& link, bool writing)
{
    if (!isConnected(link))
        return false;
    if (link.dialect != Dialect::Sqlite || link.transactionOpen)
        return true;
    StatementHandle st(link);
    if (!st.valid() ||
        reportOdbcError(link, SQLExecDirect(st.get(), (SQLCHAR*)(writing ? "begin immediate" : "begin"), SQL_NTS)))
        return false;
    link.transactionOpen = true;
    return true;
}

bool commitWork(DatabaseLink& link)
{
    if (!isConnected(link))
        return false;
    if (link.dialect != Dialect::Sqlite)
        return !reportOdbcError(link, SQLEndTran(SQL_HANDLE_DBC, link.connection, SQL_COMMIT));
    if (!link.transactionOpen)
        return true;
    StatementHandle st(link);
    if (!st.valid() || reportOdbcError(link, SQLExecDirect(st.get(), (SQLCHAR*)"commit", SQL_NTS)))
        return false;
    link.transactionOpen = false;
    return true;
}

void rollbackWork(DatabaseLink& link)
{
    if (!isConnected(link))
        return;
    if (link.dialect != Dialect::Sqlite) {
        SQLEndTran(SQL_HANDLE_DBC, link.connection, SQL_ROLLBACK);
        return;
    }
    if (!link.transactionOpen)
        return;
    link.transactionOpen = false;
    // Not through StatementHandle: this runs inside error reporting, where nothing is reported.
    SQLHSTMT st = SQL_NULL_HSTMT;
    if (succeeded(SQLAllocHandle(SQL_HANDLE_STMT, link.connection, &st))) {
        SQLExecDirect(st, (SQLCHAR*)"rollback", SQL_NTS);
        SQLFreeHandle(SQL_HANDLE_STMT, st);
    }
}

StatementHandle::StatementHandle(DatabaseLink& link) : link_(link)
{
    if (!isConnected(link))
        return;
    SQLHSTMT handle = SQL_NULL_HSTMT;
    if (reportOdbcError(link, SQLAllocHandle(SQL_HANDLE_STMT, link.connection, &handle)))
        return;
    handle_ = handle;
    link.statement = handle;
}

StatementHandle::~StatementHandle()
{
    // After an error the disconnect has freed the statement already.
    if (handle_ != SQL_NULL_HSTMT && isConnected(link_))
        SQLFreeHandle(SQL_HANDLE_STMT, handle_);
    if (link_.statement == handle_)
        link_.statement = SQL_NULL_HSTMT;
}

std::optional<std::vector<std::string>> listTables(DatabaseLink& link)
{
    StatementHandle st(link);
    if (!st.valid())
        return std::nullopt;
    std::string schema = escapedPattern(link.schemaName);
    SQLCHAR* schemaArg = link.schemaName.empty() ? nullptr : (SQLCHAR*)schema.c_str();
    if (reportOdbcError(link, SQLTables(st.get(), nullptr, 0, schemaArg, schemaArg ? SQL_NTS : 0, nullptr, 0,
                                        (SQLCHAR*)"'TABLE'", SQL_NTS)))
        return std::nullopt;
    char name[kTableNameBytes] = {};
    SQLLEN length = 0;
    if (reportOdbcError(link, SQLBindCol(st.get(), 3, SQL_C_CHAR, name, sizeof name, &length)))
        return std::nullopt;
    std::vector<std::string> names;
    for (;;) {
        SQLRETURN rc = SQLFetch(st.get());
        if (rc == SQL_NO_DATA)
            break;
        if (reportOdbcError(link, rc))
            return std::nullopt;
        std::string n = length == SQL_NULL_DATA ? std::string() : trimmedText(name);
        if (!n.empty())
            names.push_back(n);
    }
    if (names.empty())
        return std::nullopt;
    return names;
}

namespace {

struct MasterColumn {
    const char* name;
    bool character;
    SQLINTEGER size;  // of a character column
};

// Compared by type class and size: the drivers report other buffer lengths for the same
// columns (psqlODBC gives 120 for char(30), SQLite 10 for int).
constexpr MasterColumn kMasterColumns[] = {
    {"id", false, 0}, {"tag", true, 30}, {"w", false, 0}, {"h", false, 0}, {"bp", true, 1},
};

bool isCharacterType(SQLSMALLINT type)
{
    return type == SQL_CHAR || type == SQL_VARCHAR || type == SQL_WCHAR || type == SQL_WVARCHAR;
}

// 1 for a master table, 0 for another, -1 when the listing failed (reported).
int isMasterTable(DatabaseLink& link, const std::string& table)
{
    StatementHandle st(link);
    if (!st.valid())
        return -1;
    std::string schema = escapedPattern(link.schemaName);
    std::string pattern = escapedPattern(table);
    SQLCHAR* schemaArg = link.schemaName.empty() ? nullptr : (SQLCHAR*)schema.c_str();
    if (reportOdbcError(link, SQLColumns(st.get(), nullptr, 0, schemaArg, schemaArg ? SQL_NTS : 0,
                                         (SQLCHAR*)pattern.c_str(), SQL_NTS, nullptr, 0)))
        return -1;
    char name[kTableNameBytes] = {};
    SQLLEN nameLength = 0, typeLength = 0, sizeLength = 0;
    SQLSMALLINT type = 0;
    SQLINTEGER size = 0;
    if (reportOdbcError(link, SQLBindCol(st.get(), 4, SQL_C_CHAR, name, sizeof name, &nameLength)) ||
        reportOdbcError(link, SQLBindCol(st.get(), 5, SQL_C_SSHORT, &type, 0, &typeLength)) ||
        reportOdbcError(link, SQLBindCol(st.get(), 7, SQL_C_SLONG, &size, 0, &sizeLength)))
        return -1;
    for (const MasterColumn& column : kMasterColumns) {
        SQLRETURN rc = SQLFetch(st.get());
        if (rc == SQL_NO_DATA)
            return 0;
        if (reportOdbcError(link, rc))
            return -1;
        if (nameLength == SQL_NULL_DATA || strcasecmp(trimmedText(name).c_str(), column.name) != 0)
            return 0;
        bool fits = column.character ? isCharacterType(type) && sizeLength != SQL_NULL_DATA && size == column.size
                                     : type == SQL_INTEGER;
        if (!fits)
            return 0;
    }
    return 1;
}

// Whether the statements, which name a master table in lower case and without quotes, reach the
// table listed under `name`. PostgreSQL folds such a name to lower case, so a table made there
// with capitals in quotes ("MixedCase") is another table; SQLite and SQL Server match names
// whatever their case.
bool reachedUnquoted(const DatabaseLink& link, const std::string& name)
{
    return link.dialect != Dialect::PostgreSql || masterNameKey(name) == name;
}

}  // namespace

std::optional<std::vector<std::string>> findMasterTables(DatabaseLink& link, const std::vector<std::string>& names)
{
    std::vector<std::string> masters;
    for (const std::string& name : names) {
        if (!validMasterName(name) || !reachedUnquoted(link, name))
            continue;
        int master = isMasterTable(link, name);
        if (master < 0)
            return std::nullopt;
        if (master)
            masters.push_back(name);
    }
    if (!commitWork(link))
        return std::nullopt;
    return masters;
}

std::string qualifyTableName(const DatabaseLink& link, const std::string& name)
{
    const std::string& q = link.quoteChar;
    std::string qualified;
    if (!link.schemaName.empty())
        qualified = q + link.schemaName + q + ".";
    qualified += q + name + q;
    if (!link.catalogName.empty()) {
        if (link.catalogLocation == SQL_CL_END)
            qualified += link.catalogSeparator + q + link.catalogName + q;
        else
            qualified = q + link.catalogName + q + link.catalogSeparator + qualified;
    }
    return qualified;
}

std::string trimmedText(const std::string& text)
{
    size_t b = text.find_first_not_of(" \t");
    if (b == std::string::npos)
        return {};
    return text.substr(b, text.find_last_not_of(" \t") - b + 1);
}

bool validMasterName(const std::string& name)
{
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (name.empty() || name.size() > 59 || !letter(name[0]))
        return false;
    return std::all_of(name.begin(), name.end(),
                       [&](char c) { return letter(c) || (c >= '0' && c <= '9') || c == '_'; });
}

std::string masterNameKey(const std::string& name)
{
    std::string key = name;
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
    return key;
}

}  // namespace tarkel
