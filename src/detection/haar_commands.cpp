/*
 * Builds the argument strings for training and detection. Each path has its backslashes turned to
 * slashes and is quoted, the numbers follow in a fixed order, and a trailing name ends the line.
 */
#include "detection/haar_commands.h"

#include <algorithm>
#include <cstdio>

namespace tarkel {

int boostingCode(int comboPosition)
{
    if (comboPosition < 0 || comboPosition >= kBoostingEntries)
        comboPosition = 0;
    // The combo order is reversed: position 0 ("Gentle") gives 4 - 1 - 0 = 3, and position 3
    // ("Discrete") gives 0.
    return kBoostingEntries - 1 - comboPosition;
}

std::string slashedPath(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::string sampleFileNameFor(const std::string& folder)
{
    const std::string path = slashedPath(folder);
    if (path.empty() || path.back() == '/')
        return "noname.vec";
    // With no separator the whole path is the name, so "out" gives npos, substr(0), and "out.vec".
    const size_t slash = path.find_last_of('/');
    return path.substr(slash == std::string::npos ? 0 : slash + 1) + ".vec";
}

std::string trainingCommandLine(const std::string& folder, const std::string& sampleFile, const std::string& background,
                                int images, const TrainingValues& v)
{
    char numbers[256];
    // Sixteen numbers in a fixed order: images, stages, 0, splits, hit rate, false alarm, four
    // fixed values, sample width and height, boosting code, then three more fixed values.
    std::snprintf(numbers, sizeof numbers, " %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d", images, v.stages, 0,
                  v.splits, v.hitRate, v.falseAlarm, 90, 2, 0, 1, v.sampleSize.width, v.sampleSize.height,
                  boostingCode(v.boostingPosition), 2, 2, 500);
    return "\"" + slashedPath(folder) + "\" \"" + slashedPath(sampleFile) + "\" \"" + slashedPath(background) + "\"" +
           numbers + " cvCreateTreeClassifier";
}

std::string detectionCommandLine(const std::string& cascade, const DetectionValues& v)
{
    char numbers[128];
    std::snprintf(numbers, sizeof numbers, " %d %d %d %d %d", v.sampleSize.width, v.sampleSize.height, v.scale,
                  v.neighbours, v.minSize);
    return "\"" + slashedPath(cascade) + "\"" + numbers + " cvHaarDetectObjects";
}

}  // namespace tarkel
