// The database choices of a run: the connection string chosen (the embedded default until one
// is), the master table (atl's; the window keeps it in its combo), and the link they open.
#pragma once

#include <string>

#include "database/database_link.h"

namespace tarkel {

struct DatabaseSession {
    DatabaseLink link;
    bool chosen = false;  // a connection string was chosen; until then the default is used
    std::string table;    // the master table chosen
};

// Choosing a connection string: connects at once, as the connection combo does (the embedded
// default's folder is made first).
bool chooseConnection(DatabaseSession& session, const std::string& connection);
// The link for a database action: the embedded default is opened when nothing was chosen yet;
// a chosen link that an error closed stays closed until the next choice.
bool sessionLink(DatabaseSession& session);

}  // namespace tarkel
