// The database engines themselves, without Tarkel and without ODBC: the rows of a record (the
// master row, the raster's tiles, the contour rows and their points) written and read through
// SQLite's own C interface or through libpq, in the tables Tarkel makes, one transaction per
// image as Tarkel's saves and loads, each save's commit synced. What Tarkel's saves and loads
// are measured against in database_bench.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "document/app_state.h"

namespace bench {

class EngineBaseline {
public:
    virtual ~EngineBaseline() = default;
    // Makes the master table and its companions with Tarkel's own statements and indexes.
    virtual bool createTables(const std::string& master, bool contours) = 0;
    // One transaction: the master row with the raster's size, every tile, the contour rows and
    // their points.
    virtual bool save(const std::string& master, const std::string& tag, const tarkel::ImageEntry& entry) = 0;
    // One transaction: the record of the tag back into raster and contours.
    virtual bool load(const std::string& master, const std::string& tag, tarkel::ImageEntry& entry) = 0;
    virtual void dropTables(const std::string& master) = 0;
    virtual std::string error() const = 0;
    // The process of a server on this machine that does the work (PostgreSQL), or 0.
    virtual int serverPid() const { return 0; }
};

// The baseline for an ODBC connection string naming the SQLite3 driver (its Database file) or
// psqlODBC (its Servername, Port, Database, Username and Password); none for another.
std::unique_ptr<EngineBaseline> engineBaseline(const std::string& odbcConnection);

}  // namespace bench
