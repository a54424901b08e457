#include "annotation/dxf_reader.h"

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <locale.h>
#include <map>

#include "annotation/dxf_curves.h"
#include "document/file_bytes.h"
#include "document/user_interface.h"

namespace tarkel {

namespace {

// Points (and contours) one drawing may make; block inserts multiply, so a small damaged file
// could otherwise ask for more memory than there is.
constexpr size_t kPointBudget = size_t{1} << 22;

enum class Keyword {
    Other,
    Section,
    EndSec,
    Header,
    ExtMin,
    ExtMax,
    Blocks,
    Block,
    EndBlk,
    Insert,
    Entities,
    Line,
    Polyline,
    LwPolyline,
    Arc,
    Ellipse,
    Solid,
    Face3d,
    Vertex,
    SeqEnd,
    Eof
};

struct Pair {
    int code = -1;  // -1: a line that is no group code
    std::string_view value;
};

std::string_view skipBlanks(std::string_view line)
{
    const size_t first = line.find_first_not_of(" \t");
    return first == std::string_view::npos ? std::string_view() : line.substr(first);
}

// A code line is classified apart from a value line, so a value that starts with digits
// ("3DFACE") is never taken for a group code.
int groupCode(std::string_view line)
{
    line = skipBlanks(line);
    int code = 0;
    size_t digits = 0;
    for (; digits < line.size() && digits < 6 && line[digits] >= '0' && line[digits] <= '9'; ++digits)
        code = code * 10 + (line[digits] - '0');
    return digits == 0 ? -1 : code;
}

// Keywords match by their leading characters, so trailing characters do not hide one.
Keyword keyword(std::string_view value)
{
    static const std::pair<std::string_view, Keyword> kTable[] = {
        {"SECTION", Keyword::Section}, {"ENDSEC", Keyword::EndSec},     {"HEADER", Keyword::Header},
        {"$EXTMIN", Keyword::ExtMin},  {"$EXTMAX", Keyword::ExtMax},    {"BLOCKS", Keyword::Blocks},
        {"ENDBLK", Keyword::EndBlk},   {"INSERT", Keyword::Insert},     {"ENTITIES", Keyword::Entities},
        {"LINE", Keyword::Line},       {"POLYLINE", Keyword::Polyline}, {"LWPOLYLINE", Keyword::LwPolyline},
        {"ARC", Keyword::Arc},         {"CIRCLE", Keyword::Arc},        {"ELLIPSE", Keyword::Ellipse},
        {"SOLID", Keyword::Solid},     {"TRACE", Keyword::Solid},       {"3DFACE", Keyword::Face3d},
        {"VERTEX", Keyword::Vertex},   {"SEQEND", Keyword::SeqEnd},     {"EOF", Keyword::Eof},
    };
    value = skipBlanks(value);
    for (const auto& [word, kind] : kTable)
        if (value.starts_with(word))
            return kind;
    // "BLOCK" alone: "BLOCKS" names the section, and other words begin with it.
    if (value.starts_with("BLOCK") && skipBlanks(value.substr(5)).empty())
        return Keyword::Block;
    return Keyword::Other;
}

// Decimal text to number in the C locale: a decimal-comma locale must not change the drawing.
double number(std::string_view value)
{
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    const std::string text(value);
    return strtod_l(text.c_str(), nullptr, cLocale);
}

long integer(std::string_view value)
{
    const std::string text(value);
    return std::strtol(text.c_str(), nullptr, 10);
}

using DrawingContour = std::vector<cv::Point2f>;

// The pixel frame that the header's extents give.
struct Frame {
    bool known = false;
    int width = 0, height = 0, x0 = 0, y0 = 0;
};

struct Reader {
    std::string_view text;
    size_t offset = 0;
    Frame frame;
    // By name, so an insert finds its block at once however many a file defines; the first
    // of two blocks with one name counts.
    std::map<std::string, std::vector<DrawingContour>, std::less<>> blocks;
    std::vector<DrawingContour>* block = nullptr;  // the chain of the block being read, if any
    std::vector<Contour> chain;
    size_t budget = kPointBudget;
};

bool nextLine(Reader& r, std::string_view& line)
{
    if (r.offset >= r.text.size())
        return false;
    size_t end = r.text.find('\n', r.offset);
    if (end == std::string_view::npos)
        end = r.text.size();
    line = r.text.substr(r.offset, end - r.offset);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    r.offset = end + 1;
    return true;
}

bool nextPair(Reader& r, Pair& pair)
{
    std::string_view codeLine;
    if (!nextLine(r, codeLine) || !nextLine(r, pair.value))
        return false;
    pair.code = groupCode(codeLine);
    return true;
}

bool isMarker(const Pair& pair, Keyword kind) { return pair.code == 0 && keyword(pair.value) == kind; }

// Hands the pairs of an entity to `field` up to the next code-0 pair, which is left in `pair`.
// False at the end of the file.
bool readFields(Reader& r, Pair& pair, const std::function<void(int, std::string_view)>& field)
{
    while (nextPair(r, pair)) {
        if (pair.code == 0)
            return true;
        field(pair.code, pair.value);
    }
    return false;
}

bool skipFields(Reader& r, Pair& pair)
{
    return readFields(r, pair, [](int, std::string_view) {});
}

int pixel(double v, int size)
{
    if (!(v > 0))  // also a coordinate that is no number
        return 0;
    return v >= size - 1 ? size - 1 : static_cast<int>(v);
}

// Appends a contour in drawing units: kept so inside a block, mapped onto pixels outside.
bool addContour(Reader& r, const std::vector<cv::Point2d>& points)
{
    if (points.size() >= r.budget)
        return false;
    r.budget -= points.size() + 1;
    if (r.block) {
        // An empty contour adds nothing to an insert; kept, it would cost every insert a visit
        // that the budget does not count.
        if (points.empty())
            return true;
        DrawingContour& contour = r.block->emplace_back();
        for (const cv::Point2d& p : points)
            contour.emplace_back(static_cast<float>(p.x), static_cast<float>(p.y));
        return true;
    }
    Contour& contour = r.chain.emplace_back();
    for (const cv::Point2d& p : points)
        contour.points.emplace_back(pixel(p.x - r.frame.x0, r.frame.width), pixel(r.frame.y0 - p.y, r.frame.height));
    return true;
}

constexpr double kDegree = 0.017453292519943295;

bool readLine(Reader& r, Pair& pair)
{
    cv::Point2d a, b;
    const bool complete = readFields(r, pair, [&](int code, std::string_view v) {
        switch (code) {
        case 10: a.x = number(v); break;
        case 20: a.y = number(v); break;
        case 11: b.x = number(v); break;
        case 21: b.y = number(v); break;
        }
    });
    return complete && addContour(r, {a, b});
}

bool readArc(Reader& r, Pair& pair)
{
    cv::Point2d centre;
    double radius = 0, start = 2 * CV_PI, end = 0;  // without angles: the whole circle
    const bool complete = readFields(r, pair, [&](int code, std::string_view v) {
        switch (code) {
        case 10: centre.x = number(v); break;
        case 20: centre.y = number(v); break;
        case 40: radius = number(v); break;
        case 50: start = number(v) * kDegree; break;
        case 51: end = number(v) * kDegree; break;
        }
    });
    return complete && addContour(r, circularArcPoints(centre, radius, start, end));
}

bool readEllipse(Reader& r, Pair& pair)
{
    cv::Point2d centre, major;
    double ratio = 1, start = 0, end = 2 * CV_PI;
    const bool complete = readFields(r, pair, [&](int code, std::string_view v) {
        switch (code) {
        case 10: centre.x = number(v); break;
        case 20: centre.y = number(v); break;
        case 11: major.x = number(v); break;
        case 21: major.y = number(v); break;
        case 40: ratio = number(v); break;
        case 41: start = number(v); break;
        case 42: end = number(v); break;
        }
    });
    return complete && addContour(r, ellipticalArcPoints(centre, major, ratio, start, end));
}

// SOLID and TRACE keep their third and fourth corners swapped; a 3D face lists them in order.
bool readQuad(Reader& r, Pair& pair, bool cornersInOrder)
{
    cv::Point2d c[4];
    const bool complete = readFields(r, pair, [&](int code, std::string_view v) {
        if (code >= 10 && code <= 13)
            c[code - 10].x = number(v);
        else if (code >= 20 && code <= 23)
            c[code - 20].y = number(v);
    });
    if (!complete)
        return false;
    return cornersInOrder ? addContour(r, {c[0], c[1], c[2], c[3], c[0]})
                          : addContour(r, {c[0], c[1], c[3], c[2], c[0]});
}

// The vertices of a polyline as their pairs come in.
struct PolylinePoints {
    std::vector<cv::Point2d> points;
    double x = 0, bulge = 0;
    bool bulgePending = false;
    bool closed = false;
};

void polylineField(PolylinePoints& p, int code, std::string_view v)
{
    switch (code) {
    case 10: p.x = number(v); break;
    case 20: {
        const cv::Point2d vertex(p.x, number(v));
        if (p.bulgePending && !p.points.empty())
            appendBulgePoints(p.points, p.points.back(), vertex, p.bulge);
        p.bulgePending = false;
        p.points.push_back(vertex);
        break;
    }
    case 42:
        p.bulge = number(v);
        p.bulgePending = true;
        break;
    case 70: p.closed = integer(v) & 1; break;
    }
}

bool addPolyline(Reader& r, PolylinePoints& p)
{
    if (p.closed && !p.points.empty())
        p.points.push_back(p.points.front());
    return addContour(r, p.points);
}

// Past the budget a polyline stops growing; addContour then refuses it.
bool readLwPolyline(Reader& r, Pair& pair)
{
    PolylinePoints p;
    const bool complete = readFields(r, pair, [&](int code, std::string_view v) {
        if (p.points.size() < r.budget)
            polylineField(p, code, v);
    });
    return complete && addPolyline(r, p);
}

bool readPolyline(Reader& r, Pair& pair)
{
    PolylinePoints p;
    // The polyline's own position (10/20) is no vertex.
    if (!readFields(r, pair, [&](int code, std::string_view v) {
            if (code == 70)
                polylineField(p, code, v);
        }))
        return false;
    while (isMarker(pair, Keyword::Vertex)) {
        if (!readFields(r, pair, [&](int code, std::string_view v) {
                if (p.points.size() < r.budget)
                    polylineField(p, code, v);
            }))
            return false;
    }
    if (isMarker(pair, Keyword::SeqEnd) && !skipFields(r, pair))
        return false;
    return addPolyline(r, p);
}

bool readInsert(Reader& r, Pair& pair)
{
    std::string name;
    cv::Point2d at;
    double sx = 1, sy = 1, rotation = 0;
    const bool complete = readFields(r, pair, [&](int code, std::string_view v) {
        switch (code) {
        case 2: name = v; break;
        case 10: at.x = number(v); break;
        case 20: at.y = number(v); break;
        case 41: sx = number(v); break;
        case 42: sy = number(v); break;
        case 50: rotation = number(v); break;
        }
    });
    if (!complete)
        return false;
    const auto block = r.blocks.find(name);
    if (block == r.blocks.end())
        return true;
    const double phi = -rotation * CV_PI / 180, c = std::cos(phi), s = std::sin(phi);
    for (const DrawingContour& contour : block->second) {
        std::vector<cv::Point2d> points;
        points.reserve(contour.size());
        for (const cv::Point2f& p : contour)
            points.emplace_back(p.x * c * sx + p.y * s * sy + at.x, -p.x * s * sx + p.y * c * sy + at.y);
        if (!addContour(r, points))
            return false;
    }
    return true;
}

// Reads entities from the pair at hand until the code-0 pair `end`, which it consumes.
bool readEntities(Reader& r, Pair& pair, Keyword end)
{
    if (pair.code != 0 && !skipFields(r, pair))
        return false;
    for (;;) {
        bool ok;
        switch (keyword(pair.value)) {
        case Keyword::Line: ok = readLine(r, pair); break;
        case Keyword::Polyline: ok = readPolyline(r, pair); break;
        case Keyword::LwPolyline: ok = readLwPolyline(r, pair); break;
        case Keyword::Arc: ok = readArc(r, pair); break;
        case Keyword::Ellipse: ok = readEllipse(r, pair); break;
        case Keyword::Solid: ok = readQuad(r, pair, false); break;
        case Keyword::Face3d: ok = readQuad(r, pair, true); break;
        case Keyword::Insert: ok = readInsert(r, pair); break;
        default:
            if (keyword(pair.value) == end)
                return true;
            ok = skipFields(r, pair);
        }
        if (!ok)
            return false;
    }
}

bool readBlocks(Reader& r)
{
    Pair pair;
    while (nextPair(r, pair)) {
        if (isMarker(pair, Keyword::EndSec))
            return true;
        if (!isMarker(pair, Keyword::Block))
            continue;
        std::string name;
        std::vector<DrawingContour> contours;
        if (!readFields(r, pair, [&](int code, std::string_view v) {
                if (code == 2)
                    name = v;
            }))
            return false;
        r.block = &contours;
        const bool ok = readEntities(r, pair, Keyword::EndBlk);
        r.block = nullptr;
        if (!ok)
            return false;
        r.blocks.try_emplace(std::move(name), std::move(contours));
    }
    return false;
}

bool fitsInt(double v) { return v >= INT_MIN && v <= INT_MAX; }

void warnHeader(UserInterface& ui) { ui.warn(kProductCaption, "Invalid DXF header !"); }

// The frame from $EXTMIN and $EXTMAX; false when the file ends first or, with a warning, when
// they give no whole pixel or a frame beyond the integers.
bool readHeader(Reader& r, UserInterface& ui)
{
    cv::Point2d extMin(FLT_MAX, FLT_MAX), extMax(FLT_MAX, -FLT_MAX);
    cv::Point2d* selected = nullptr;
    Pair pair;
    while (nextPair(r, pair)) {
        if (isMarker(pair, Keyword::EndSec)) {
            const double width = extMax.x - extMin.x, height = extMax.y - extMin.y;
            if (!(width >= 1 && height >= 1 && fitsInt(width) && fitsInt(height) && fitsInt(extMin.x) &&
                  fitsInt(extMax.y))) {
                warnHeader(ui);
                return false;
            }
            r.frame = {true, static_cast<int>(width), static_cast<int>(height), static_cast<int>(extMin.x),
                       static_cast<int>(extMax.y)};
            return true;
        }
        if (pair.code == 9) {
            const Keyword name = keyword(pair.value);
            selected = name == Keyword::ExtMin ? &extMin : name == Keyword::ExtMax ? &extMax : nullptr;
        } else if (selected && pair.code == 10) {
            selected->x = number(pair.value);
        } else if (selected && pair.code == 20) {
            selected->y = number(pair.value);
        } else {
            selected = nullptr;
        }
    }
    return false;
}

}  // namespace

std::optional<std::vector<Contour>> parseDxf(std::string_view text, UserInterface& ui)
{
    Reader r;
    r.text = text;
    Pair pair;
    while (nextPair(r, pair)) {
        // A drawing without a single entity is as good as unreadable: taking it would wipe the
        // image's contours.
        if (isMarker(pair, Keyword::Eof))
            return r.chain.empty() ? std::nullopt : std::optional(std::move(r.chain));
        if (!isMarker(pair, Keyword::Section) || !nextPair(r, pair) || pair.code != 2)
            continue;
        bool ok = true;
        switch (keyword(pair.value)) {
        case Keyword::Header: ok = readHeader(r, ui); break;
        case Keyword::Blocks: ok = readBlocks(r); break;
        case Keyword::Entities:
            // Entities need the pixel frame; a drawing without a header has none.
            if (!r.frame.known) {
                warnHeader(ui);
                return std::nullopt;
            }
            ok = readEntities(r, pair, Keyword::EndSec);
            break;
        default: break;
        }
        if (!ok)
            return std::nullopt;
    }
    return std::nullopt;
}

std::optional<std::vector<Contour>> readDxf(const std::string& path, UserInterface& ui)
{
    const auto bytes = readFileBytes(path);
    if (!bytes)
        return std::nullopt;
    return parseDxf({reinterpret_cast<const char*>(bytes->data()), bytes->size()}, ui);
}

}  // namespace tarkel
