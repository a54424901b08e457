/*
 * When the stage 0 file under path opens, loads path as a training folder and checks it with
 * cascadeFault; otherwise path must name a cascade file and must not end in a separator.
 */
#include "detection/cascade_source.h"

#include <fstream>

#include "detection/cascade_xml.h"
#include "detection/stage_files.h"

namespace tarkel {

std::string loadCascade(const std::string& path, cv::Size window, HaarCascade& cascade)
{
    if (std::ifstream(stageFilePath(path, 0)).is_open()) {
        std::string fault = loadStageFolder(path, window, true, cascade);
        return fault.empty() ? cascadeFault(cascade) : fault;
    }
    if (path.empty() || path.back() == '/' || path.back() == '\\')
        return "Invalid path";
    return readCascadeFile(path, cascade);
}

}  // namespace tarkel
