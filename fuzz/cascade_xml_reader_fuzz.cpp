// Cascade files in either XML layout: a file that reads must be a cascade the detector can
// run, and write back in the older layout to the same text once read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "detection/cascade_xml.h"
#include "detection/haar_detector.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    tarkel::HaarCascade cascade;
    if (!tarkel::parseCascadeText(text, cascade).empty())
        return 0;
    const std::string written = tarkel::cascadeXmlText(cascade, "fuzz");
    tarkel::HaarCascade back;
    if (!tarkel::parseCascadeText(written, back).empty() || tarkel::cascadeXmlText(back, "fuzz") != written)
        std::abort();
    static const cv::Mat image(64, 64, CV_8UC1, cv::Scalar(9));
    tarkel::DetectSettings settings;
    settings.minNeighbors = 1;
    if (cascade.window.width <= 48 && cascade.window.height <= 48)
        tarkel::detectObjects(image, cascade, settings);
    return 0;
}
