// The training folder: one subfolder per stage, named by its number from 0, each holding the
// stage as text in "AdaBoostCARTHaarClassifier.txt".
#pragma once

#include <string>

#include "detection/haar_cascade.h"

namespace tarkel {

std::string stageFilePath(const std::string& folder, int stage);

// Stage files that can be opened, counted from 0 up to the first gap.
int countStageFiles(const std::string& folder);

// The stage as text, byte for byte as the training engine writes it.
std::string stageText(const CascadeStage& stage);

// Parses a stage file's text. The parent and next lines are optional only when `linksOptional`
// (an older layout): then the caller's defaults stay in `stage`. Empty on success, else why not.
std::string parseStageText(const std::string& text, CascadeStage& stage, bool linksOptional);

// Reads the stages 0 .. first gap of a folder as a cascade of the given window, each stage's
// trees checked against the window. The detector lets the link lines be missing (parent k-1,
// next -1); training does not. Empty on success.
std::string loadStageFolder(const std::string& folder, cv::Size window, bool linksOptional, HaarCascade& cascade);

// Writes one stage file, creating the folders on its path. Written beside and renamed over, so
// that an interrupted write never leaves half a stage behind.
bool writeStageFile(const std::string& folder, int stage, const CascadeStage& content);

}  // namespace tarkel
