/*
 * Connects the session's link, making the embedded default's folder before connecting to it; an
 * action taken before any choice opens the default.
 */
#include "database/database_session.h"

#include "database/connection_string.h"

namespace tarkel {

bool chooseConnection(DatabaseSession& session, const std::string& connection)
{
    // Set even if connecting fails, so sessionLink then reports the closed link instead of falling
    // back to the default.
    session.chosen = true;
    if (connection == defaultConnectionString())
        makeDefaultDatabaseFolder();
    return connectDatabase(session.link, connection);
}

bool sessionLink(DatabaseSession& session)
{
    if (!session.chosen)
        return chooseConnection(session, defaultConnectionString());
    return isConnected(session.link);
}

}  // namespace tarkel
