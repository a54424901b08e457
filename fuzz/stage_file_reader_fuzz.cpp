// Stage files of a training folder: the text is parsed as the detector and the training engine
// read it, and a stage that parses is checked as a cascade and evaluated on a window.
#include <cstddef>
#include <cstdint>
#include <string>

#include "detection/haar_detector.h"
#include "detection/stage_files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    tarkel::CascadeStage stage;
    if (!tarkel::parseStageText(text, stage, true).empty())
        return 0;
    tarkel::HaarCascade cascade{{20, 20}, {stage}};
    cascade.stages[0].parent = -1;
    cascade.stages[0].next = -1;
    if (!tarkel::cascadeFault(cascade).empty())
        return 0;
    tarkel::stageText(stage);
    static const cv::Mat image(40, 40, CV_8UC1, cv::Scalar(7));
    tarkel::DetectSettings settings;
    settings.minNeighbors = 0;
    tarkel::scanWindows(image, cascade, settings);
    return 0;
}
