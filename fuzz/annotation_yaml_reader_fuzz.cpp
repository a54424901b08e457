// Arbitrary bytes as a YAML annotation file read into three annotated images: the reader must
// accept or refuse them, never crash, hang or read outside the buffer. What it accepts must
// keep the model's limits (contours inside an image with pixels) and survive being written and
// read again.
#include "annotation/annotation_yaml.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "document/app_state.h"

namespace {

using Images = std::vector<std::unique_ptr<tarkel::ImageEntry>>;

Images annotatedImages()
{
    Images images;
    for (int i = 0; i < 3; ++i) {
        auto entry = std::make_unique<tarkel::ImageEntry>();
        entry->contours = {tarkel::Contour{{{i, 0}, {0, i}}, i}};
        entry->labels = {tarkel::Label{i, i, "old"}};
        images.push_back(std::move(entry));
    }
    // The first image has pixels, so its contours are kept to them; the others have none.
    images[0]->raster = cv::Mat(5, 6, CV_8UC1, cv::Scalar(0));
    return images;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Images images = annotatedImages();
    std::string_view text(reinterpret_cast<const char*>(data), size);
    bool ok = tarkel::readYamlAnnotation(text, images);
    for (const auto& entry : images)
        for (const tarkel::Label& label : entry->labels)
            if (label.text.size() > 71)
                __builtin_trap();
    for (const tarkel::Contour& c : images[0]->contours)
        for (const cv::Point& p : c.points)
            if (p.x < 0 || p.y < 0 || p.x >= 6 || p.y >= 5)
                __builtin_trap();
    if (!ok)
        return 0;

    // Written again and read into bare images, the annotation comes back, less the contours
    // too short to be written.
    Images again;
    for (size_t i = 0; i < images.size(); ++i)
        again.push_back(std::make_unique<tarkel::ImageEntry>());
    if (!tarkel::readYamlAnnotation(tarkel::yamlAnnotationText(images), again))
        __builtin_trap();
    for (size_t i = 0; i < images.size(); ++i) {
        if (again[i]->labels.size() != images[i]->labels.size())
            __builtin_trap();
        for (size_t k = 0; k < images[i]->labels.size(); ++k) {
            const tarkel::Label &a = images[i]->labels[k], &b = again[i]->labels[k];
            if (a.x != b.x || a.y != b.y || a.text.size() != b.text.size())
                __builtin_trap();
        }
        std::vector<tarkel::Contour> written;
        for (const tarkel::Contour& c : images[i]->contours)
            if (c.points.size() >= 2)
                written.push_back(c);
        if (again[i]->contours.size() != written.size())
            __builtin_trap();
        for (size_t k = 0; k < written.size(); ++k)
            if (again[i]->contours[k].points != written[k].points || again[i]->contours[k].colour != written[k].colour)
                __builtin_trap();
    }
    return 0;
}
