/*
 * Routes the Annotation group's open, save and close to the YAML, DXF and mask readers and writers
 * by the file's extension, and reports failures through the app's user interface when it has one.
 * loadAnnotation picks by the extension letter from fileLetterOf, saveAnnotation by the lowercased
 * extension; both return false exactly when a warning was called for, so a run without an
 * interface still learns of failure from the result.
 */
#include "annotation/annotation_files.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "annotation/annotation_yaml.h"
#include "annotation/dxf_reader.h"
#include "annotation/dxf_writer.h"
#include "document/file_bytes.h"
#include "document/file_kinds.h"
#include "document/file_replace.h"
#include "document/image_files.h"
#include "document/image_io.h"
#include "document/text_limits.h"
#include "document/tiff_codec.h"
#include "document/user_interface.h"
#include "script/text_format.h"

namespace tarkel {

namespace {

void warn(AppState& app, const std::string& caption, const std::string& text)
{
    if (app.ui)
        app.ui->warn(caption, text);
}

bool loadYaml(AppState& app, const std::string& path)
{
    std::optional<std::vector<std::uint8_t>> bytes = readFileBytes(path);
    if (!bytes)
        return false;
    std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    size_t labelsCut = 0;
    // readYamlAnnotation sets the count only when the whole file read, so the cut warning comes
    // only with a successful read.
    const bool read = readYamlAnnotation(text, app.images, &labelsCut);
    if (labelsCut)
        warn(app, path, kLabelsCut);
    return read;
}

// False only when the file is no image at all; a mismatch is warned about but still counts as
// read, so the combo shows the file.
bool loadMask(AppState& app, const std::string& path, bool& mismatch)
{
    cv::Mat image = loadImageFile(path);
    if (image.empty())
        return false;
    // With no current image there is no raster to match, which counts as a mismatch.
    const cv::Mat* raster = app.current ? &app.current->raster : nullptr;
    mismatch = !raster || image.channels() != 1 || image.size() != raster->size();
    if (mismatch)
        warn(app, path, kMaskMismatch);
    else
        app.current->mask = std::move(image);
    return true;
}

// The drawing replaces the current image's contours only when it was read: a failed read
// keeps the contours the image had.
bool loadDxf(AppState& app, const std::string& path)
{
    // readDxf needs an interface; when the app has none, its warnings are dropped and every
    // question is answered no.
    struct Silent final : UserInterface {
        void warn(const std::string&, const std::string&) override {}
        bool askYesNo(const std::string&, const std::string&) override { return false; }
    } silent;
    if (!app.current)
        return false;
    std::optional<std::vector<Contour>> chain = readDxf(path, app.ui ? *app.ui : silent);
    if (!chain)
        return false;
    app.current->contours = std::move(*chain);
    // The old selected number would name a contour of the replaced chain.
    app.current->selectedContour = 0;
    // The drawing's frame comes from its header, which may declare far more than the image.
    keepContoursInRaster(*app.current);
    return true;
}

bool saveYaml(const AppState& app, const std::string& path)
{
    std::string text = yamlAnnotationText(app.images);
    return writeFileReplacing(
        path, [&text](std::FILE* file) { return std::fwrite(text.data(), 1, text.size(), file) == text.size(); });
}

bool saveMask(const AppState& app, const std::string& path)
{
    // No current image or an empty mask counts as a failed save and is warned about.
    return app.current && !app.current->mask.empty() && writeTiffFile(path, {app.current->mask});
}

}  // namespace

bool loadAnnotation(AppState& app, const std::string& path)
{
    char letter = fileLetterOf(path);
    // A name without extension is not an error and records nothing.
    if (letter == '\0')
        return true;
    // An unknown letter leaves read true, so its path is still recorded and true is returned.
    bool read = true, mismatch = false;
    if (letter == 'y')
        read = loadYaml(app, path);
    else if (letter == 'd')
        read = loadDxf(app, path);
    else if (letter == 'b' || letter == 'j' || letter == 't')
        read = loadMask(app, path, mismatch);
    if (!read) {
        warn(app, path, kUnableToRead);
        return false;
    }
    app.recentAnnotation = path;
    return !mismatch;
}

bool saveAnnotation(AppState& app, const std::string& path)
{
    std::string extension = lowerCase(extensionOf(path));
    if (extension != ".yml" && extension != ".tif" && extension != ".dxf")
        return true;
    if (app.ui)
        app.ui->setWaitCursor(true);
    // Only .tif reaches saveMask here; a DXF save without a current image counts as failed.
    bool saved = extension == ".yml"   ? saveYaml(app, path)
                 : extension == ".dxf" ? app.current && writeDxf(path, app.current->contours)
                                       : saveMask(app, path);
    if (!saved)
        warn(app, path, kUnableToSave);
    // The wait cursor is reset on failure too, after the warning.
    if (app.ui)
        app.ui->setWaitCursor(false);
    return saved;
}

void closeAnnotation(AppState& app)
{
    if (app.current) {
        releaseContours(*app.current);
        releaseLabels(*app.current);
        app.current->selectedContour = 0;
        app.current->mask.release();
    }
}

}  // namespace tarkel
