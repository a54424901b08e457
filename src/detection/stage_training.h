// One stage of the cascade: trees grown by boosting until the stage, at a threshold that keeps
// the wanted share of the positives, accepts few enough of the negatives.
#pragma once

#include <functional>
#include <vector>

#include "detection/haar_training.h"
#include "detection/training_windows.h"

namespace tarkel {

struct StageOutcome {
    CascadeStage stage;
    float hitRate = 0;
    float falseAlarm = 0;
    bool treeLimitReached = false;
};

// `samples` holds the positives first, then the negatives. The features are offered to every
// split in their order. `poll` is called after every tree.
StageOutcome trainStage(const std::vector<HaarFeature>& features, const std::vector<TrainingWindow>& samples,
                        int positives, const TrainingSetup& setup, const std::function<void()>& poll);

}  // namespace tarkel
