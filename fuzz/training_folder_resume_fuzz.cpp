// A training folder given as its stage files, one after the other and cut apart at form feeds,
// from which training resumes: every folder must be refused with a reason or trained on, never
// crash or hang, and a refused folder must be left as it was.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "detection/haar_training.h"
#include "detection/sample_file.h"
#include "detection/stage_files.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMaxStages = 8;
const cv::Size kWindow(8, 8);

// A bright square in the middle on a darker ground, and flat or striped backgrounds, so that a
// stage is learnt in a few trees.
std::vector<cv::Mat> positives()
{
    std::vector<cv::Mat> samples;
    for (int i = 0; i < 12; ++i) {
        cv::Mat m(kWindow, CV_8UC1, cv::Scalar(40 + i));
        m(cv::Rect(2, 2, 4, 4)).setTo(200 - i);
        samples.push_back(m);
    }
    return samples;
}

std::vector<cv::Mat> backgrounds()
{
    std::vector<cv::Mat> images;
    for (int i = 0; i < 3; ++i) {
        cv::Mat m(24, 24, CV_8UC1);
        for (int y = 0; y < m.rows; ++y)
            for (int x = 0; x < m.cols; ++x)
                m.at<uchar>(y, x) = static_cast<uchar>((x * (7 + i) + y * (3 + 2 * i)) % 256);
        images.push_back(m);
    }
    return images;
}

struct Place {
    fs::path root;
    Place()
    {
        root = fs::temp_directory_path() / ("tarkel-resume-fuzz-" + std::to_string(getpid()));
        fs::create_directories(root);
        if (!tarkel::writeSampleFile((root / "samples.vec").string(), positives(), kWindow).empty())
            std::abort();
    }
    ~Place() { fs::remove_all(root); }
};

std::string folderText(const fs::path& folder)
{
    std::string all;
    for (int k = 0; fs::exists(tarkel::stageFilePath(folder.string(), k)); ++k) {
        std::ifstream in(tarkel::stageFilePath(folder.string(), k), std::ios::binary);
        all += std::string(std::istreambuf_iterator<char>(in), {}) + '\f';
    }
    return all;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Place place;
    static const std::vector<cv::Mat> images = backgrounds();
    const fs::path folder = place.root / "folder";
    fs::remove_all(folder);
    fs::remove(place.root / "folder.xml");
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    int stages = 0;
    while (!rest.empty() && stages < kMaxStages) {
        const size_t cut = std::min(rest.find('\f'), rest.size());
        const std::string path = tarkel::stageFilePath(folder.string(), stages++);
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << rest.substr(0, cut);
        rest.remove_prefix(std::min(cut + 1, rest.size()));
    }
    const std::string before = folderText(folder);

    tarkel::TrainingSetup setup;
    setup.folder = folder.string();
    setup.sampleFile = (place.root / "samples.vec").string();
    setup.backgrounds = images;
    setup.positives = 12;
    setup.stages = stages + 1;
    setup.window = kWindow;
    setup.features = tarkel::FeatureSet::Basic;
    setup.maxTreeSplits = 2;
    setup.minPositives = 4;
    const std::string fault = tarkel::trainCascade(setup, {});
    // Refused before training: nothing written.
    if (fault.rfind("Unable to read", 0) == 0 || fault == "Invalid tree links") {
        if (folderText(folder) != before || fs::exists(place.root / "folder.xml"))
            std::abort();
    }
    return 0;
}
