// Database storage: 200 grey images of 512 x 512 (51,200 tiles), each with 50 contours of 40
// points, saved into a new master table and loaded back; rows of tiles per second both ways
// (the whole record counted, contours included). The same rows are then written and read with
// the same transactions through the database's own interface (SQLite's C interface, libpq),
// and Tarkel's times are given as ratios to those. See bench/README.md, "Database".
//   database_bench                       a new SQLite file in a temporary folder
//   database_bench 'CONNECTION STRING'   any database, e.g. the cluster of scripts/test-postgres.sh
//   database_bench 'CONNECTION STRING' N  N images instead of 200 (an empty string: SQLite)
#include <opencv2/core.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <unistd.h>

#include "database/database_link.h"
#include "database/image_records.h"
#include "database/raster_tiles.h"
#include "database/sql_statements.h"
#include "document/user_interface.h"
#include "shell/memory_settings.h"
#include "engine_baseline.h"

namespace {

// A UserInterface for an unattended run: every warning goes to standard error as "caption: text",
// and every yes/no question is answered no, so nothing waits for a person.
struct PrintedWarnings final : tarkel::UserInterface {
    void warn(const std::string& caption, const std::string& text) override
    {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    }
    bool askYesNo(const std::string&, const std::string&) override { return false; }
};

// Each image is kSide x kSide one-byte pixels, and with contours it has 50 contours of 40 points,
// so 2000 points an image.
constexpr int kSide = 512, kContours = 50, kPoints = 40;

// The raster is filled before any contour point is drawn from the same generator, so image i has
// the same pixels in both passes whether or not it gets contours. Contour c gets colour c and
// points in [0, kSide), and a given seed always gives the same entry.
tarkel::ImageEntry benchEntry(int seed, bool contours)
{
    tarkel::ImageEntry e;
    e.raster = cv::Mat(kSide, kSide, CV_8UC1);
    cv::RNG rng(static_cast<uint64_t>(seed) + 1);
    rng.fill(e.raster, cv::RNG::UNIFORM, 0, 256);
    for (int c = 0; c < (contours ? kContours : 0); ++c) {
        tarkel::Contour contour;
        contour.colour = c;
        for (int p = 0; p < kPoints; ++p)
            contour.points.emplace_back(rng.uniform(0, kSide), rng.uniform(0, kSide));
        e.contours.push_back(std::move(contour));
    }
    return e;
}

// std::equal with four iterators also checks that the lengths match, so a lost or extra contour
// fails, and so does a change in order, colour or any point.
bool sameContours(const std::vector<tarkel::Contour>& a, const std::vector<tarkel::Contour>& b)
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const tarkel::Contour& x, const tarkel::Contour& y) {
        return x.colour == y.colour && x.points == y.points;
    });
}

// The processor seconds the server process of the link has used, when it runs on this machine
// (PostgreSQL: the backend's pid); -1 otherwise.
double serverSeconds(int pid)
{
    // A pid of 0 (SQLite, or a backend pid that could not be read) or a stat file that cannot be
    // opened gives -1, so the caller can leave the server figure out.
    std::FILE* f = pid > 0 ? std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r") : nullptr;
    if (!f)
        return -1;
    // Reading at most 1023 bytes into a zeroed buffer keeps the text terminated for strrchr and
    // sscanf.
    char text[1024] = {};
    const size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    // Fields 14 and 15 (user and system time) follow the command name in brackets.
    const char* at = std::strrchr(text, ')');
    unsigned long user = 0, system = 0;
    // The search is for the last ')' because the command name may itself hold one. Skipping ") "
    // lands on the state character, and the format then skips fields 3 to 13 before reading 14 and
    // 15. Anything other than two numbers gives -1.
    if (n == 0 || !at ||
        std::sscanf(at + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) != 2)
        return -1;
    // Ticks are turned into seconds, so 250 ticks at 100 a second give 2.5 s.
    return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Wall time, and the processor time of this process (not of a server), since the start.
struct Clock {
    // Both readings are taken when the Clock is built, so assigning a new Clock() restarts the
    // wall and processor times together.
    std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
    std::clock_t cpu = std::clock();
    double wallSeconds() const
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count();
    }
    // std::clock counts the processor time of this whole process, so work done by a database
    // server in another process is not included.
    double cpuSeconds() const { return static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC; }
};

}  // namespace

int main(int argc, char** argv)
{
    tarkel::keepFreedMemoryForReuse();  // as atl and the workstation do
    std::filesystem::path folder;
    std::string connection;
    // A third argument that is zero or not a number still gives at least one image ("0" gives 1).
    const int imageCount = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
    // With no first argument, or an empty one, the run uses a new SQLite file in a folder named
    // after this process. The folder stays empty when a connection is given, so the cleanup at the
    // end removes only a folder this run made.
    if (argc > 1 && argv[1][0] != '\0') {
        connection = argv[1];
    } else {
        folder = std::filesystem::temp_directory_path() / ("tarkel-db-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        connection = "Driver=SQLite3;Database=" + (folder / "bench.db").string();
    }
    PrintedWarnings ui;
    tarkel::DatabaseLink link;
    link.ui = &ui;
    if (!tarkel::connectDatabase(link, connection))
        return 1;
    // serverPid stays 0 for SQLite, or when the quiet query fails, and then no server times are
    // printed.
    int serverPid = 0;
    if (link.dialect == tarkel::Dialect::PostgreSql)
        if (auto pid = tarkel::queryIntegers(link, "select pg_backend_pid()", nullptr, tarkel::OnFailure::Quiet))
            serverPid = pid->front();
    tarkel::commitWork(link);
    // The baseline is built from the same connection string. A driver it does not know gives null,
    // and one that could not connect reports a message; either one ends the run before anything is
    // timed.
    std::unique_ptr<bench::EngineBaseline> engine = bench::engineBaseline(connection);
    if (!engine || !engine->error().empty()) {
        std::fprintf(stderr, "no engine baseline for this connection %s\n", engine ? engine->error().c_str() : "");
        return 1;
    }
    // The load averages are printed before and after so that other work on the machine can be seen
    // beside the times. They stay 0 if getloadavg fails.
    double load[3] = {};
    getloadavg(load, 3);
    std::printf("back end\t%s\t(load average %.2f %.2f %.2f)\n",
                link.dialect == tarkel::Dialect::Sqlite ? "SQLite" : "PostgreSQL", load[0], load[1], load[2]);
    for (bool contours : {false, true}) {
        // The process id and an "r" or "c" suffix give each pass its own master table, so runs at
        // the same time and the two passes do not share tables.
        const std::string master = "bench" + std::to_string(getpid()) + (contours ? "c" : "r");
        std::vector<tarkel::ImageEntry> images;
        for (int i = 0; i < imageCount; ++i)
            images.push_back(benchEntry(i, contours));
        // This is the number of tiles in all images; at 256 tiles an image, 200 images give
        // 51,200. The printed rate is this divided by the wall time.
        const double tiles = static_cast<double>(imageCount) * tarkel::tileCount({kSide, kSide});

        // The images are built before the clock starts, so only the saves are timed.
        Clock clock;
        double server = serverSeconds(serverPid);
        for (int i = 0; i < imageCount; ++i)
            if (!tarkel::saveImageRecord(link, master, "img" + std::to_string(i), images[static_cast<size_t>(i)]))
                return 1;
        const double written = clock.wallSeconds(), writtenCpu = clock.cpuSeconds();
        const double writtenServer = serverSeconds(serverPid) - server;

        clock = Clock();
        server = serverSeconds(serverPid);
        for (int i = 0; i < imageCount; ++i) {
            tarkel::ImageEntry loaded;
            // A load only counts if every pixel matches (an infinity norm of 0) and every contour
            // comes back exactly, so the printed times are only ever those of a complete round
            // trip.
            if (!tarkel::loadImageRecord(link, master, "img" + std::to_string(i), loaded) ||
                cv::norm(loaded.raster, images[static_cast<size_t>(i)].raster, cv::NORM_INF) != 0 ||
                !sameContours(loaded.contours, images[static_cast<size_t>(i)].contours)) {
                std::fprintf(stderr, "image %d did not come back whole\n", i);
                return 1;
            }
        }
        const double read = clock.wallSeconds(), readCpu = clock.cpuSeconds();
        const double readServer = serverSeconds(serverPid) - server;
        const char* what = contours ? "with contours" : "raster only";
        // One line for the save and one for the load. The server time is added only when the
        // backend pid is known and the difference could be read.
        for (auto [phase, wall, cpu, serverCpu] :
             {std::tuple{"save", written, writtenCpu, writtenServer}, std::tuple{"load", read, readCpu, readServer}}) {
            std::printf("%s\t%s\t%.2f s\t%.0f tile rows/s\t(client processor %.2f s", what, phase, wall, tiles / wall,
                        cpu);
            if (serverPid > 0 && serverCpu >= 0)
                std::printf(", server %.2f s", serverCpu);
            std::printf(")\n");
        }

        // The engine's own: the same rows into tables of their own, made beforehand.
        const std::string engineMaster = master + "e";
        // The baseline's tables are created before its clock starts, so its times do not include
        // creating them.
        if (!engine->createTables(engineMaster, contours)) {
            std::fprintf(stderr, "engine: %s\n", engine->error().c_str());
            return 1;
        }
        clock = Clock();
        server = serverSeconds(engine->serverPid());
        for (int i = 0; i < imageCount; ++i)
            if (!engine->save(engineMaster, "img" + std::to_string(i), images[static_cast<size_t>(i)])) {
                std::fprintf(stderr, "engine save: %s\n", engine->error().c_str());
                return 1;
            }
        const double engineWritten = clock.wallSeconds(), engineWrittenCpu = clock.cpuSeconds();
        const double engineWrittenServer = serverSeconds(engine->serverPid()) - server;
        clock = Clock();
        server = serverSeconds(engine->serverPid());
        for (int i = 0; i < imageCount; ++i) {
            tarkel::ImageEntry loaded;
            if (!engine->load(engineMaster, "img" + std::to_string(i), loaded) ||
                cv::norm(loaded.raster, images[static_cast<size_t>(i)].raster, cv::NORM_INF) != 0 ||
                !sameContours(loaded.contours, images[static_cast<size_t>(i)].contours)) {
                std::fprintf(stderr, "engine: image %d did not come back whole %s\n", i, engine->error().c_str());
                return 1;
            }
        }
        const double engineRead = clock.wallSeconds(), engineReadCpu = clock.cpuSeconds();
        const double engineReadServer = serverSeconds(engine->serverPid()) - server;
        // The baseline tables are dropped only after both baseline phases have been timed.
        engine->dropTables(engineMaster);
        for (auto [phase, wall, cpu, serverCpu, tarkelWall] :
             {std::tuple{"save", engineWritten, engineWrittenCpu, engineWrittenServer, written},
              std::tuple{"load", engineRead, engineReadCpu, engineReadServer, read}}) {
            std::printf("%s\t%s\tengine %.2f s\t(client processor %.2f s", what, phase, wall, cpu);
            if (engine->serverPid() > 0 && serverCpu >= 0)
                std::printf(", server %.2f s", serverCpu);
            // Above 1 means Tarkel took longer: 6.0 s against 4.0 s prints 1.50.
            std::printf(")\tTarkel / engine %.2f\n", tarkelWall / wall);
        }

        // The tables are dropped children first. In the raster-only pass only "$img" and the
        // master are dropped, because the condition lets through just the empty suffix and the one
        // whose second character is 'i'.
        for (const char* suffix : {"$vtx", "$cnt", "$img", ""})
            if (contours || (suffix[0] != '$' || suffix[1] == 'i'))
                tarkel::executeSql(link, "drop table " + master + suffix);
        tarkel::commitWork(link);
    }
    // Resetting the baseline before removing the folder closes its own connection to the SQLite
    // file first.
    tarkel::disconnectDatabase(link);
    engine.reset();
    getloadavg(load, 3);
    std::printf("(load average at the end %.2f %.2f %.2f)\n", load[0], load[1], load[2]);
    if (!folder.empty())
        std::filesystem::remove_all(folder);
    return 0;
}
