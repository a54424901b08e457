// The DXF reader on any bytes; every point it returns must lie in the pixel frame, so never
// below 0.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "annotation/dxf_reader.h"
#include "document/user_interface.h"

namespace {

class SilentUi : public tarkel::UserInterface {
public:
    void warn(const std::string&, const std::string&) override {}
    bool askYesNo(const std::string&, const std::string&) override { return false; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    SilentUi ui;
    const auto chain = tarkel::parseDxf({reinterpret_cast<const char*>(data), size}, ui);
    if (chain)
        for (const tarkel::Contour& contour : *chain)
            for (const cv::Point& p : contour.points)
                if (p.x < 0 || p.y < 0)
                    std::abort();
    return 0;
}
