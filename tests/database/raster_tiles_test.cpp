/*
 * Checks that packTiles cuts a raster into 32 x 32 pixel tiles laid one after another, and that
 * unpackTile writes any tile back into place from its index alone. It also checks that the SQL
 * helpers build the exact Transact-SQL statements and that backend names map to dialects. The tile
 * tests pack known or random bytes, then compare tile by tile or after a full round trip.
 */
#include <gtest/gtest.h>

#include "database/raster_tiles.h"
#include "database/sql_dialect.h"

namespace tarkel {
namespace {

// A 100 x 70 grey raster is 4 x 3 tiles of 1024 bytes: the last tile of each row holds 4 valid
// columns, the tiles of the last row 6 valid rows; the rest of a short tile is 0.
TEST(RasterTiles, ShortTilesFillTheirTopLeftPart)
{
    // Every pixel is 1 to 250 and never 0, so a zero in a valid tile cell means a misplaced or
    // lost byte, not data.
    cv::Mat raster(70, 100, CV_8UC1);
    for (int y = 0; y < raster.rows; ++y)
        for (int x = 0; x < raster.cols; ++x)
            raster.at<uint8_t>(y, x) = static_cast<uint8_t>(1 + (x + 3 * y) % 250);
    // 100 columns need ceil(100/32) = 4 tiles and 70 rows need ceil(70/32) = 3, so there are 12
    // tiles, numbered row after row.
    ASSERT_EQ(tileCount(raster.size()), 12);
    std::vector<uint8_t> tiles = packTiles(raster);
    // One grey channel: 32 * 32 = 1024 bytes per tile.
    ASSERT_EQ(tiles.size(), 12u * 1024);
    for (int t = 0; t < 12; ++t) {
        // Tiles 3, 7 and 11 end their rows with 100 - 3 * 32 = 4 columns; tiles 8 to 11 form the
        // last row, with 70 - 2 * 32 = 6 rows.
        int validColumns = t % 4 == 3 ? 4 : 32;
        int validRows = t / 4 == 2 ? 6 : 32;
        for (int row = 0; row < 32; ++row)
            for (int col = 0; col < 32; ++col) {
                // Inside a tile, bytes run row by row, 32 to a row; tile t covers raster rows from
                // t / 4 * 32 and columns from t % 4 * 32.
                uint8_t byte = tiles[static_cast<size_t>(t) * 1024 + row * 32 + col];
                if (row < validRows && col < validColumns)
                    ASSERT_EQ(byte, raster.at<uint8_t>(t / 4 * 32 + row, t % 4 * 32 + col)) << t;
                else
                    ASSERT_EQ(byte, 0) << "tile " << t << " row " << row << " col " << col;
            }
    }
}

TEST(RasterTiles, EveryTileGoesBackToItsPlace)
{
    // 1 x 1 is one tile that is nearly all padding, 32 x 32 is exactly one full tile, and 33 x 65
    // (width x height) spills one column and one row into 2 x 3 tiles.
    for (cv::Size size : {cv::Size(1, 1), cv::Size(32, 32), cv::Size(33, 65), cv::Size(100, 70)})
        for (int type : {CV_8UC1, CV_8UC3}) {
            cv::Mat raster(size, type);
            cv::randu(raster, 0, 256);
            std::vector<uint8_t> tiles = packTiles(raster);
            // The tile size follows the channel count, so the three-channel rasters use larger
            // tiles.
            const size_t bytes = static_cast<size_t>(tileBytes(raster.channels()));
            ASSERT_EQ(tiles.size(), bytes * static_cast<size_t>(tileCount(size)));
            cv::Mat back(size, type, cv::Scalar::all(0));
            // In reverse order: each tile knows its place by its index alone.
            for (int t = tileCount(size) - 1; t >= 0; --t)
                unpackTile(back, t, tiles.data() + bytes * static_cast<size_t>(t));
            // The largest difference is 0 only when every pixel of every channel matches.
            EXPECT_EQ(cv::norm(back, raster, cv::NORM_INF), 0) << size << " type " << type;
        }
}

// SQL Server was not at hand: the Transact-SQL dialect is checked against the statements as
// written for it.
TEST(SqlDialect, TransactSqlKeepsTheStatementsWrittenForSqlServer)
{
    const Dialect t = Dialect::TransactSql;
    // Each pair holds a generated statement and the exact text it must equal; updateSizeSql and
    // dropPartSql take no dialect argument.
    const std::pair<std::string, const char*> cases[] = {
        {createMasterSql(t, "[dbo].[M]"),
         "create table [dbo].[M] (id int identity(0,1) primary key,tag char(30) unique,w int,h int,bp char)"},
        {createPartSql(t, "M", Part::Contours),
         "create table M$cnt (id$cnt int identity(0,1) primary key,col$cnt int,tot$cnt int,rid$cnt int references "
         "M(id))"},
        {createPartSql(t, "M", Part::Vertices),
         "create table M$vtx (id$vtx int identity(0,1) primary key,x$vtx int,y$vtx int,rid$vtx int references "
         "M$cnt(id$cnt))"},
        {createPartSql(t, "M", Part::Labels),
         "create table M$lab (id$lab int identity(0,1) primary key,x$lab int,y$lab int,s$lab varchar(71),rid$lab int "
         "references M(id))"},
        {createPartSql(t, "M", Part::Raster, 3072),
         "create table M$img (id$img int identity(0,1) primary key,blk$img binary(3072),rid$img int references M(id))"},
        {createPartSql(t, "M", Part::Mask, 1024),
         "create table M$msk (id$msk int identity(0,1) primary key,blk$msk binary(1024),rid$msk int references M(id))"},
        {insertTagSql(t, "M"), "insert M (tag) values (?)"},
        {lastInsertedIdSql(t), "select @@identity"},
        {deletePartRowsSql(t, "M", Part::Raster, 7), "delete M$img where rid$img = 7"},
        {updateSizeSql("M", 100, 70, 1, 7), "update M set w = 100,h = 70,bp = 1 where id = 7"},
        {insertTileSql(t, "M", Part::Mask), "insert M$msk (blk$msk,rid$msk) values (?,?)"},
        {insertContourSql(t, "M"), "insert M$cnt (col$cnt,tot$cnt,rid$cnt) values (?,?,?)"},
        {insertVertexSql(t, "M"), "insert M$vtx (x$vtx,y$vtx,rid$vtx) values (?,?,?)"},
        {insertLabelSql(t, "M"), "insert M$lab (x$lab,y$lab,s$lab,rid$lab) values (?,?,?,?)"},
        {dropPartSql("M", Part::Vertices), "drop table M$vtx"},
        {insertRowsSql(insertVertexSql(t, "M"), 3),
         "insert M$vtx (x$vtx,y$vtx,rid$vtx) values (?,?,?),(?,?,?),(?,?,?)"},
        {insertRowsSql(insertTileSql(t, "M", Part::Raster), 1), "insert M$img (blk$img,rid$img) values (?,?)"},
    };
    for (const auto& [sql, expected] : cases)
        EXPECT_EQ(sql, expected);
    // dialectOf picks the dialect from a backend's product name.
    EXPECT_EQ(dialectOf("Microsoft SQL Server"), Dialect::TransactSql);
    EXPECT_EQ(dialectOf("SQLite"), Dialect::Sqlite);
    EXPECT_EQ(dialectOf("PostgreSQL"), Dialect::PostgreSql);
}

}  // namespace
}  // namespace tarkel
