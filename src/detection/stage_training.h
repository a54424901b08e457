// One stage of the cascade: trees grown by boosting until the stage, at a threshold that keeps
// the wanted share of the positives, accepts few enough of the negatives.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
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

// The samples' feature values in sorted order, kept from one stage to the next so that their
// memory (hundreds of megabytes) is not taken from the system afresh for every stage.
struct SortedValues {
    std::unique_ptr<float[]> values;
    std::unique_ptr<uint16_t[]> order;
    size_t capacity = 0;
};

// `samples` holds the positives first, then the negatives. The features are offered to every
// split in their order. `poll` is called after every tree. With a `splitLimit` above 0 the
// stage also ends once its trees hold that many internal nodes, short of its false-alarm rate
// when that was not reached.
StageOutcome trainStage(const std::vector<HaarFeature>& features, const std::vector<TrainingWindow>& samples,
                        int positives, const TrainingSetup& setup, SortedValues& store,
                        const std::function<void()>& poll, int splitLimit = 0);

}  // namespace tarkel
