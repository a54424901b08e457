// The Annotation group's Open and Save on real files: the choice by extension, masks, warnings.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "../common/atl_process.h"
#include "../document/image_test_support.h"
#include "annotation/annotation_files.h"
#include "document/app_state.h"
#include "document/image_io.h"
#include "document/text_limits.h"
#include "document/user_interface.h"

namespace tarkel {
namespace {

// Collects each warning as text instead of showing it and answers no to every yes/no question, so
// a test can compare exactly what a load or save reported.
struct RecordingInterface final : UserInterface {
    std::vector<std::string> warnings;  // "caption|text"
    void warn(const std::string& caption, const std::string& text) override
    {
        warnings.push_back(caption + "|" + text);
    }
    bool askYesNo(const std::string&, const std::string&) override { return false; }
};

// Two open 4 x 3 images, the second current, each with one contour; no interpreter needed.
struct Workspace {
    AppState app;
    RecordingInterface ui;
    test::ScratchFolder folder;

    // The contour colours 10 and 11 show, after a load, which image received which item.
    Workspace()
    {
        app.ui = &ui;
        for (int i = 0; i < 2; ++i) {
            auto& entry = app.images.emplace_back(std::make_unique<ImageEntry>());
            entry->raster = cv::Mat(3, 4, CV_8UC1, cv::Scalar(50));
            // The points stay inside the 4 x 3 raster, whose largest pixel coordinates are x 3 and
            // y 2.
            entry->contours = {Contour{{{0, 0}, {3, 0}, {3, 2}}, 10 + i}};
        }
        app.current = app.images.back().get();
    }
    std::string file(const std::string& name) const { return folder.file(name); }
    std::string write(const std::string& name, const std::string& content) const
    {
        // The temporary stream is flushed and closed at the end of the statement, so the file is
        // complete before its path is returned.
        std::ofstream(file(name), std::ios::binary) << content;
        return file(name);
    }
};

// A missing file gives an empty string, which the save-failure test compares against.
std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(AnnotationFiles, CloseTakesOnlyTheCurrentImagesAnnotation)
{
    Workspace w;
    ImageEntry& current = *w.app.current;
    current.labels = {Label{1, 2, "a"}};
    current.mask = cv::Mat(3, 4, CV_8UC1, cv::Scalar(0));
    current.selectedContour = 1;
    // Only the current image loses contours, labels and mask; the front image keeps its contour
    // and the current raster stays.
    closeAnnotation(w.app);
    EXPECT_TRUE(current.contours.empty());
    EXPECT_TRUE(current.labels.empty());
    EXPECT_TRUE(current.mask.empty());
    EXPECT_EQ(current.selectedContour, 0);  // no contour is left to be the selected one
    EXPECT_EQ(w.app.images.front()->contours.size(), 1u);
    EXPECT_FALSE(current.raster.empty());
}

// Two items: the first has no contours, the second one label, so a load empties image 0's contours
// and gives image 1 a label.
const std::string kTwoItems =
    "%YAML:1.0\n-\n   cnt:\n      []\n-\n   cnt:\n      []\n   lab:\n      - [ 1, 2, \"a\" ]\n";

TEST(AnnotationFiles, LoadsYamlByTheExtensionsFirstLetterInEitherCase)
{
    // "d.Yxz" shows that only the extension's first letter decides, in either case.
    for (const char* name : {"a.yml", "b.YML", "c.yaml", "d.Yxz"}) {
        Workspace w;
        std::string path = w.write(name, kTwoItems);
        EXPECT_TRUE(loadAnnotation(w.app, path)) << name;
        EXPECT_TRUE(w.app.images[0]->contours.empty()) << name;
        EXPECT_EQ(w.app.images[1]->labels.size(), 1u) << name;
        EXPECT_EQ(w.app.recentAnnotation, path);
        EXPECT_TRUE(w.ui.warnings.empty());
    }
}

// Label texts hold 71 characters, counted as characters; a file's longer ones are cut to 71,
// never inside a character, and the load says so once.
TEST(AnnotationFiles, LongLabelsAreCutTo71CharactersWithAWarning)
{
    // 71 repetitions of one two-byte sequence, 142 bytes in all, so a byte count and the character
    // limit would disagree.
    std::string wide;
    for (int i = 0; i < 71; ++i)
        wide += "\xc3\xa9";
    const std::string item = "-\n   cnt:\n      []\n   lab:\n      - [ 1, 2, \"";
    for (bool longer : {false, true}) {
        Workspace w;
        // The longer case adds one more sequence and an "x"; both must be cut, leaving exactly the
        // 71 repetitions.
        const std::string text = wide + (longer ? "\xc3\xa9x" : "");
        std::string path = w.write("labels.yml", "%YAML:1.0\n" + item + text + "\" ]\n" + item + "short\" ]\n");
        EXPECT_TRUE(loadAnnotation(w.app, path));
        ASSERT_EQ(w.app.images[0]->labels.size(), 1u);
        EXPECT_EQ(w.app.images[0]->labels[0].text, wide);
        EXPECT_EQ(w.app.images[1]->labels[0].text, "short");
        // The warning joins the path and kLabelsCut once, however much text is cut.
        EXPECT_EQ(w.ui.warnings,
                  longer ? std::vector<std::string>{path + "|" + kLabelsCut} : std::vector<std::string>{});
    }
}

TEST(AnnotationFiles, NamesWithoutAKnownKindReadNothing)
{
    struct Case {
        const char* name;
        bool showsInCombo;
    } cases[] = {{"notes.pdf", true}, {"noextension", false}, {"folder.yml/plain", false}};
    for (const Case& c : cases) {
        Workspace w;
        std::filesystem::create_directories(w.file("folder.yml"));
        std::string path = w.write(c.name, kTwoItems);
        EXPECT_TRUE(loadAnnotation(w.app, path)) << c.name;
        EXPECT_EQ(w.app.images[0]->contours.size(), 1u) << c.name;
        EXPECT_EQ(w.app.recentAnnotation, c.showsInCombo ? path : "") << c.name;
        EXPECT_TRUE(w.ui.warnings.empty()) << c.name;
    }
}

TEST(AnnotationFiles, AnUnreadableFileIsReportedAndLeavesEverything)
{
    const std::string damaged = "%YAML:1.0\n- [ 1, 2 ]\n";
    const std::string noEntity =
        "  0\nSECTION\n  2\nHEADER\n  9\n$EXTMIN\n 10\n0.0\n 20\n0.0\n  9\n$EXTMAX\n"
        " 10\n4\n 20\n3\n  0\nENDSEC\n  0\nSECTION\n  2\nENTITIES\n  0\nENDSEC\n  0\nEOF\n";
    struct Case {
        const char* name;
        const std::string* content;  // none: the file is missing
    } cases[] = {{"damaged.yml", &damaged}, {"missing.yml", nullptr},  {"damaged.tif", &damaged},
                 {"missing.bmp", nullptr},  {"damaged.dxf", &damaged}, {"empty.dxf", &noEntity}};
    for (const auto& [name, content] : cases) {
        Workspace w;
        w.app.recentAnnotation = "before";
        std::string path = w.file(name);
        if (content)
            w.write(name, *content);
        EXPECT_FALSE(loadAnnotation(w.app, path)) << name;
        // Each failure gives exactly one warning and leaves the recent name, both images' contours
        // and the mask as they were.
        EXPECT_EQ(w.ui.warnings, std::vector<std::string>{path + "|Unable to read!"});
        EXPECT_EQ(w.app.recentAnnotation, "before");
        EXPECT_EQ(w.app.images[0]->contours.size(), 1u);
        EXPECT_EQ(w.app.current->contours.size(), 1u) << name;
        EXPECT_TRUE(w.app.current->mask.empty());
    }
}

TEST(AnnotationFiles, SavedYamlLoadsBackIntoEveryImage)
{
    Workspace w;
    w.app.images[0]->labels = {Label{1, 2, "first"}};
    // The mixed-case ".Yml" is saved as YAML.
    std::string path = w.file("all.Yml");
    ASSERT_TRUE(saveAnnotation(w.app, path));
    EXPECT_TRUE(contents(path).starts_with("%YAML:1.0\n-\n   cnt:\n"));
    for (auto& entry : w.app.images) {
        entry->contours.clear();
        entry->labels.clear();
    }
    ASSERT_TRUE(loadAnnotation(w.app, path));
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(w.app.images[i]->contours.size(), 1u);
        // Colours 10 and 11 come back to their own images, so items keep the order of the images.
        EXPECT_EQ(w.app.images[i]->contours[0].colour, 10 + i);
    }
    EXPECT_EQ(w.app.images[0]->labels.size(), 1u);
}

TEST(AnnotationFiles, MasksRoundTripAndMismatchesAreRefused)
{
    Workspace w;
    cv::Mat mask(3, 4, CV_8UC1, cv::Scalar(255));
    mask.at<uint8_t>(1, 2) = 0;
    w.app.current->mask = mask.clone();
    std::string tif = w.file("mask.TIF");
    ASSERT_TRUE(saveAnnotation(w.app, tif));
    w.app.current->mask.release();
    ASSERT_TRUE(loadAnnotation(w.app, tif));
    // An infinity-norm distance of 0 means every pixel of the reloaded mask equals the saved one.
    EXPECT_EQ(cv::norm(w.app.current->mask, mask, cv::NORM_INF), 0);

    struct Case {
        const char* name;
        cv::Mat image;
    } mismatches[] = {
        {"colour.bmp", cv::Mat(3, 4, CV_8UC3, cv::Scalar(0, 0, 0))},
        {"wide.bmp", cv::Mat(3, 5, CV_8UC1, cv::Scalar(0))},
        {"tall.tif", cv::Mat(4, 4, CV_8UC1, cv::Scalar(0))},
    };
    for (const Case& c : mismatches) {
        w.ui.warnings.clear();
        std::string path = w.file(c.name);
        ASSERT_TRUE(saveImageFile(path, c.image));
        EXPECT_FALSE(loadAnnotation(w.app, path)) << c.name;
        EXPECT_EQ(w.ui.warnings, std::vector<std::string>{path + "|Image size or depth (should be 1) mismatch!"});
        // After a refusal the mask keeps the round-tripped values.
        EXPECT_EQ(w.app.recentAnnotation, path);  // shown all the same
        EXPECT_EQ(cv::norm(w.app.current->mask, mask, cv::NORM_INF), 0) << c.name;
    }
}

TEST(AnnotationFiles, SaveFailuresKeepTheOldFile)
{
    struct Case {
        const char* name;
        bool withMask;
    } cases[] = {{"nomask.tif", false}, {"missing-folder/a.yml", true}, {"missing-folder/a.tif", true}};
    for (const Case& c : cases) {
        Workspace w;
        if (c.withMask)
            w.app.current->mask = cv::Mat(3, 4, CV_8UC1, cv::Scalar(0));
        std::string path = w.file(c.name);
        if (!c.withMask)
            w.write(c.name, "old");
        EXPECT_FALSE(saveAnnotation(w.app, path)) << c.name;
        EXPECT_EQ(w.ui.warnings, std::vector<std::string>{path + "|Unable to save!"});
        // The existing file keeps "old"; in the missing folder nothing is created, so reading it
        // gives an empty string.
        EXPECT_EQ(contents(path), c.withMask ? "" : "old");
    }
}

TEST(AnnotationFiles, DxfDrawingsReplaceTheCurrentContoursAndKeepThemOnFailure)
{
    Workspace w;
    w.app.current->contours = {Contour{{{1, 1}, {3, 1}, {3, 2}, {1, 2}}, 0}};
    ASSERT_TRUE(saveAnnotation(w.app, w.file("a.DXF")));
    // With CR LF line endings, the five characters before "SECTION" are the group line "  0\r\n".
    EXPECT_EQ(contents(w.file("a.DXF")).find("SECTION\r\n"), 5u);  // written as a drawing
    w.app.current->contours.clear();
    w.app.current->selectedContour = 1;
    ASSERT_TRUE(loadAnnotation(w.app, w.file("a.DXF")));
    ASSERT_EQ(w.app.current->contours.size(), 1u);
    EXPECT_EQ(w.app.current->contours[0].points.size(), 4u);
    // The selection is reset to 0, though 1 was set before the load.
    EXPECT_EQ(w.app.current->selectedContour, 0);
    EXPECT_EQ(w.app.images[0]->contours[0].colour, 10);  // only the current image takes the drawing
    EXPECT_EQ(w.app.recentAnnotation, w.file("a.DXF"));

    // Cut to 60 bytes, the drawing no longer reads, which shows that a partial drawing is refused.
    std::string truncated = w.write("cut.dxf", contents(w.file("a.DXF")).substr(0, 60));
    EXPECT_FALSE(loadAnnotation(w.app, truncated));
    EXPECT_EQ(w.app.current->contours.size(), 1u);  // a failed read keeps what the image had
    EXPECT_EQ(w.ui.warnings.back(), truncated + "|Unable to read!");
}

// A drawing's frame comes from its header: one made on a larger image lands on this one's edge,
// as every file and database read keeps contours to the image.
TEST(AnnotationFiles, ADrawingLargerThanTheImageIsKeptToIt)
{
    Workspace w;
    // The drawing is made on a 100 x 80 raster; reloading it onto the 4 x 3 one must put every
    // point within x 0..3 and y 0..2.
    w.app.current->raster = cv::Mat(80, 100, CV_8UC1, cv::Scalar(50));
    w.app.current->contours = {Contour{{{10, 1}, {90, 1}, {90, 70}, {10, 70}}, 0}};
    ASSERT_TRUE(saveAnnotation(w.app, w.file("large.dxf")));
    w.app.current->raster = cv::Mat(3, 4, CV_8UC1, cv::Scalar(50));
    ASSERT_TRUE(loadAnnotation(w.app, w.file("large.dxf")));
    ASSERT_EQ(w.app.current->contours.size(), 1u);
    for (const cv::Point& p : w.app.current->contours[0].points)
        EXPECT_TRUE(p.x >= 0 && p.x <= 3 && p.y >= 0 && p.y <= 2) << p;
    EXPECT_EQ(w.app.current->contours[0].points.front(), cv::Point(3, 1));  // (10, 1) on the right edge
}

TEST(AnnotationFiles, OtherNamesSaveNothingAndSayNothing)
{
    // Loading accepts "c.yaml", but saving to ".yaml" or ".bmp", or to a name with no extension,
    // writes no file yet still returns true without a warning.
    for (const char* name : {"a.txt", "a.yaml", "a.bmp", "noextension"}) {
        Workspace w;
        w.app.current->mask = cv::Mat(3, 4, CV_8UC1, cv::Scalar(0));
        EXPECT_TRUE(saveAnnotation(w.app, w.file(name))) << name;
        EXPECT_TRUE(w.ui.warnings.empty()) << name;
        EXPECT_EQ(w.folder.entryCount(), 0u) << name;
    }
}

TEST(AtlAnnotation, LoadAndSaveActions)
{
    test::ScratchFolder folder;
    std::string image = folder.file("grey.bmp");
    ASSERT_TRUE(saveImageFile(image, cv::Mat(3, 4, CV_8UC1, cv::Scalar(7))));
    const std::string stored =
        "%YAML:1.0\n-\n   cnt:\n      -\n         id: 13160664\n"
        "         vtx: [ 1, 1, 3, 1, 3, 2 ]\n   lab:\n      - [ 1, 2, \"cell \\\"a\\\"\" ]\n"
        "-\n   cnt:\n      []\n";
    std::string in = folder.file("in.yml"), out = folder.file("out.yml");
    std::ofstream(in, std::ios::binary) << stored;

    // Runs the command-line tool: one image opened twice, the YAML loaded, then --info and a save.
    test::AtlRun r =
        test::atl({"--open", image, "--open", image, "--load-annotation", in, "--info", "--save-annotation", out});
    EXPECT_EQ(r.status, 0) << r.err;
    // Only the second line carries the star, on the image opened last, and only the first image
    // got a contour and a label.
    EXPECT_EQ(r.out, "0\t\t" + image + "\t4\t3\t1\t1\t1\t0\n1\t*\t" + image + "\t4\t3\t1\t0\t0\t0\n");
    // Saving reproduces the loaded text byte for byte.
    EXPECT_EQ(contents(out), stored);

    // A third item has no image: the two are filled, the action fails, the rest still runs.
    std::ofstream(in, std::ios::binary) << stored + "-\n   cnt:\n      []\n";
    r = test::atl({"--open", image, "--load-annotation", in, "--info", "--save-annotation", folder.file("m.tif")});
    // Both failures make the exit status 1. --info still runs between them, showing that the first
    // item reached the image, and each failure is written to stderr as "path: message".
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "0\t*\t" + image + "\t4\t3\t1\t1\t1\t0\n");
    EXPECT_EQ(r.err, in + ": Unable to read!\n" + folder.file("m.tif") + ": Unable to save!\n");

    // The help text lists both annotation options with their PATH argument.
    r = test::atl({"--help"});
    EXPECT_NE(r.out.find("--load-annotation PATH"), std::string::npos);
    EXPECT_NE(r.out.find("--save-annotation PATH"), std::string::npos);
}

// The texts on which the old reader spun for ever: each load ends at once with the warning and
// leaves the image's annotation as it was.
TEST(AtlAnnotation, TextsThatOnceHungAreRefusedAtOnce)
{
    test::ScratchFolder folder;
    std::string image = folder.file("grey.bmp"), stored = folder.file("stored.yml"), hang = folder.file("hang.yml");
    ASSERT_TRUE(saveImageFile(image, cv::Mat(3, 4, CV_8UC1, cv::Scalar(7))));
    std::ofstream(stored, std::ios::binary) << "%YAML:1.0\n-\n   cnt:\n      - { id: 5, vtx: [ 1, 1, 3, 2 ] }\n";
    for (const char* text : {"%YAML:1.\n- 0\n...-\n ", "%YAML:1.0\n- 0\n...-\n ", "%YAML:1.0\n- 0\n...-\nx"}) {
        std::ofstream(hang, std::ios::binary) << text;
        // The valid file is loaded first, so the --info line shows that its contour survives the
        // refused load.
        test::AtlRun r = test::atl({"--open", image, "--load-annotation", stored, "--load-annotation", hang, "--info"});
        EXPECT_EQ(r.status, 1) << text;
        EXPECT_EQ(r.err, hang + ": Unable to read!\n") << text;
        EXPECT_EQ(r.out, "0\t*\t" + image + "\t4\t3\t1\t1\t0\t0\n") << text;
    }
}

}  // namespace
}  // namespace tarkel
