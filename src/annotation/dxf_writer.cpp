#include "annotation/dxf_writer.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>

#include "document/file_replace.h"

namespace tarkel {

namespace {

// The tables CAD programs expect to find: line types, the layer "0" and the standard text style.
constexpr const char* kTables =
    "  0\nSECTION\n  2\nTABLES\n  0\nTABLE\n  2\nLTYPE\n 70\n5\n"
    "  0\nLTYPE\n  2\nBYBLOCK\n  3\n\n 70\n0\n 72\n65\n 73\n0\n 40\n0.0\n"
    "  0\nLTYPE\n  2\nCONTINUOUS\n  3\n\n 70\n0\n 72\n65\n 73\n0\n 40\n0.0\n"
    "  0\nLTYPE\n  2\nDASHED\n  3\n\n 70\n0\n 72\n65\n 73\n2\n 40\n0.75\n 49\n0.5\n 49\n-0.25\n"
    "  0\nLTYPE\n  2\nDOT\n  3\n\n 70\n0\n 72\n65\n 73\n2\n 40\n0.25\n 49\n0.0\n 49\n-0.25\n"
    "  0\nLTYPE\n  2\nDASHDOT\n  3\n\n 70\n0\n 72\n65\n 73\n4\n 40\n1.0\n 49\n0.5\n 49\n-0.25\n"
    " 49\n0.0\n 49\n-0.25\n  0\nENDTAB\n"
    "  0\nTABLE\n  2\nLAYER\n 70\n1\n  0\nLAYER\n 70\n0\n  2\n0\n 62\n  7\n  6\nCONTINUOUS\n"
    "  0\nENDTAB\n"
    "  0\nTABLE\n  2\nSTYLE\n 70\n1\n  0\nSTYLE\n  2\nSTANDARD\n 70\n0\n 40\n0.0\n 41\n1.0\n"
    " 50\n0.0\n 71\n0\n 42\n0.18\n  3\n\n  0\nENDTAB\n  0\nENDSEC\n";

constexpr const char* kPolylineHead =
    "  0\nPOLYLINE\n  8\n0\n 62\n1\n  6\nCONTINUOUS\n 10\n0.0\n 20\n0.0\n 40\n1.0\n 41\n1.0\n"
    " 66\n1\n";

// printf's %g (general) or %.6f (fixed), but always with a decimal point: the user's locale must
// not change the file.
std::string number(double value, std::chars_format format)
{
    char text[64];
    const int precision = 6;
    auto end = std::to_chars(text, text + sizeof text, value, format, precision).ptr;
    return std::string(text, end);
}

// The drawing's text with "\n" line ends.
std::string drawingText(const std::vector<Contour>& chain, int maxX, int maxY)
{
    std::string out = "  0\nSECTION\n  2\nHEADER\n  9\n$EXTMIN\n 10\n0.0\n 20\n0.0\n  9\n$EXTMAX\n 10\n" +
                      number(maxX, std::chars_format::general) + "\n 20\n" + number(maxY, std::chars_format::general) +
                      "\n  0\nENDSEC\n";
    out += kTables;
    out += "  0\nSECTION\n  2\nENTITIES\n";
    for (const Contour& contour : chain) {
        out += kPolylineHead;
        for (const cv::Point& p : contour.points) {
            out += "  0\nVERTEX\n  8\n0\n 62\n2\n 10\n" + number(p.x, std::chars_format::fixed) + "\n 20\n" +
                   number(static_cast<double>(maxY) - p.y, std::chars_format::fixed) + "\n";
        }
        out += "  0\nSEQEND\n";
    }
    out += "  0\nENDSEC\n  0\nEOF\n";
    return out;
}

}  // namespace

bool writeDxf(const std::string& path, const std::vector<Contour>& chain)
{
    int maxX = -INT_MAX, maxY = -INT_MAX;
    bool anyPoint = false;
    for (const Contour& contour : chain) {
        for (const cv::Point& p : contour.points) {
            maxX = std::max(maxX, p.x);
            maxY = std::max(maxY, p.y);
            anyPoint = true;
        }
    }
    // Without a point the extents would stay at their start values, a header no reader accepts.
    if (!anyPoint)
        return false;
    std::string text = drawingText(chain, maxX, maxY);
    // CAD programs of the platform the format comes from expect CR LF line ends.
    std::string crlf;
    crlf.reserve(text.size() + text.size() / 4);
    for (char c : text) {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    return writeFileReplacing(
        path, [&](std::FILE* file) { return std::fwrite(crlf.data(), 1, crlf.size(), file) == crlf.size(); });
}

}  // namespace tarkel
