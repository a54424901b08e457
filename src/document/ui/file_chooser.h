// The open, save and folder dialogs behind one small interface, so that tests answer without a
// window. Filter positions count from 1 as the dialogs show them; 0 means the first filter.
#pragma once

#include <QString>

#include <string>
#include <vector>

class QWidget;

namespace tarkel {

struct FileFilter {
    QString name;      // "All"
    QString patterns;  // "*.jpg;*.tif;*.gif;*.bmp"
};

extern const std::vector<FileFilter> kImageOpenFilters;
extern const std::vector<FileFilter> kImageSaveFilters;
extern const std::vector<FileFilter> kAnnotationOpenFilters;
extern const std::vector<FileFilter> kAnnotationSaveFilters;
extern const std::vector<FileFilter> kScriptFilters;
extern const std::vector<FileFilter> kResultsSaveFilters;

// The filter positions the dialogs remember: the image open dialog's and the annotation open
// dialog's are settings; the save dialogs share one, kept for the run.
struct FilterMemory {
    int imageOpen = 0;
    int annotationOpen = 0;
    int save = 0;
};

class FileChooser {
public:
    virtual ~FileChooser() = default;
    // The chosen files (several only when `several`), empty when cancelled. The dialog starts
    // at `filter` and leaves the position chosen in it.
    virtual std::vector<std::string> openFiles(const std::vector<FileFilter>& filters, int& filter, bool several) = 0;
    // The name to save under, with the chosen filter's extension when none was typed; empty when
    // cancelled.
    virtual std::string saveFile(const std::vector<FileFilter>& filters, int& filter) = 0;
    // A folder, empty when cancelled.
    virtual std::string chooseFolder(const QString& title) = 0;
};

// A name typed without extension gets the first pattern of the chosen filter without its "*".
std::string withFilterExtension(const std::string& name, const FileFilter& chosen);

class DialogFileChooser final : public FileChooser {
public:
    explicit DialogFileChooser(QWidget* owner) : owner_(owner) {}
    std::vector<std::string> openFiles(const std::vector<FileFilter>& filters, int& filter, bool several) override;
    std::string saveFile(const std::vector<FileFilter>& filters, int& filter) override;
    std::string chooseFolder(const QString& title) override;

private:
    QWidget* owner_;
};

}  // namespace tarkel
