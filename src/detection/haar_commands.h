// The command lines of the Haar tab's "Start" and "Detect", shared by the tab and `atl`.
#pragma once

#include <opencv2/core.hpp>

#include <string>

namespace tarkel {

// The boosting combo's entries in their order: "Gentle", "Logit", "Real", "Discrete".
constexpr int kBoostingEntries = 4;
// The engine's code of a combo position: each name trains what it says (Gentle AdaBoost is
// code 3, Discrete code 0); a position out of range counts as the first.
int boostingCode(int comboPosition);

struct TrainingValues {
    cv::Size sampleSize{20, 20};
    int stages = 10;
    int hitRate = 995;    // x 1000
    int falseAlarm = 50;  // x 100
    int splits = 1;
    int boostingPosition = 0;  // in the combo
};

struct DetectionValues {
    cv::Size sampleSize{20, 20};
    int scale = 110;  // x 100
    int neighbours = 3;
    int minSize = 0;
};

// Backslashes become slashes in every path.
std::string slashedPath(std::string path);

// The sample file "Start" writes: the folder's last component plus ".vec" ("out" gives
// "out.vec"), or "noname.vec" when the path is empty or ends in a separator.
std::string sampleFileNameFor(const std::string& folder);

std::string trainingCommandLine(const std::string& folder, const std::string& sampleFile, const std::string& background,
                                int images, const TrainingValues& v);
std::string detectionCommandLine(const std::string& cascade, const DetectionValues& v);

}  // namespace tarkel
