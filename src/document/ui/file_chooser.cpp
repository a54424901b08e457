/*
 * Builds the filter tables of the file dialogs and runs a QFileDialog over them. prepare turns
 * each filter into a "Name (patterns)" entry and preselects the remembered position. Once the
 * dialog is accepted, chosenFilter maps the selected entry back to a 1-based position, which is
 * written into the caller's filter. A save then appends the chosen filter's first extension when
 * the typed name has none. Paths come back in the local 8-bit encoding, and are empty on cancel.
 */
#include "document/ui/file_chooser.h"

#include <QFileDialog>
#include <QStringList>

#include <filesystem>

namespace tarkel {

// Position 1 is "All", so the default position 0 also opens on it.
const std::vector<FileFilter> kImageOpenFilters = {
    {"All", "*.jpg;*.tif;*.gif;*.bmp;*.png"},
    {"JPG", "*.jpg"},
    {"TIF", "*.tif"},
    {"GIF", "*.gif"},
    {"BMP", "*.bmp"},
    {"CSV", "*.csv"},
    {"PNG", "*.png"},
};
const std::vector<FileFilter> kImageSaveFilters = {
    {"JPG", "*.jpg"}, {"TIF", "*.tif"}, {"BMP", "*.bmp"}, {"PNG", "*.png"}};
const std::vector<FileFilter> kAnnotationOpenFilters = {
    {"Contours", "*.yml"}, {"AutoCAD", "*.dxf"}, {"Mask", "*.tif;*.bmp;*.jpg"}};
const std::vector<FileFilter> kAnnotationSaveFilters = {{"Contours", "*.yml"}, {"AutoCAD", "*.dxf"}, {"Mask", "*.tif"}};
const std::vector<FileFilter> kScriptFilters = {{"Script", "*.atl"}};
const std::vector<FileFilter> kResultsSaveFilters = {{"Comma-separated", "*.csv"}, {"Tab-separated", "*.txt"}};

namespace {

QStringList nameFilters(const std::vector<FileFilter>& filters)
{
    QStringList list;
    for (const FileFilter& f : filters)
        list << f.name + QStringLiteral(" (") + QString(f.patterns).replace(QLatin1Char(';'), QLatin1Char(' ')) +
                    QLatin1Char(')');
    return list;
}

// Position 0 and positions beyond the list start on the first filter.
int listIndex(const std::vector<FileFilter>& filters, int filter)
{
    // With 4 filters, position 3 gives index 2, and 0, -1 or 5 give index 0.
    return filter >= 1 && filter <= static_cast<int>(filters.size()) ? filter - 1 : 0;
}

void prepare(QFileDialog& dialog, const std::vector<FileFilter>& filters, int filter)
{
    QStringList names = nameFilters(filters);
    dialog.setNameFilters(names);
    // filters must not be empty: index 0 is read even for position 0.
    dialog.selectNameFilter(names[listIndex(filters, filter)]);
}

int chosenFilter(const QFileDialog& dialog, const std::vector<FileFilter>& filters)
{
    // indexOf gives -1 when the selected entry matches no name, so the result is 0, which reads as
    // the first filter.
    return static_cast<int>(nameFilters(filters).indexOf(dialog.selectedNameFilter())) + 1;
}

}  // namespace

std::string withFilterExtension(const std::string& name, const FileFilter& chosen)
{
    // Only the last path component is searched, so a dot in a folder name ("a.b/scan") is not an
    // extension.
    std::string file = std::filesystem::path(name).filename().string();
    size_t dot = file.rfind('.');
    // A dot followed by at least one character keeps the name as typed: "scan.tif" stays
    // unchanged, while "scan" and "scan." go on.
    if (dot != std::string::npos && dot + 1 < file.size())
        return name;
    // Only the first pattern counts: "*.tif;*.bmp" gives "*.tif", then ".tif", so "scan" becomes
    // "scan.tif" and "scan." also becomes "scan.tif".
    std::string extension = chosen.patterns.section(QLatin1Char(';'), 0, 0).toStdString();
    if (!extension.empty() && extension.front() == '*')
        extension.erase(0, 1);
    // A name ending in "." gets the extension without a second dot.
    if (dot != std::string::npos && !extension.empty() && extension.front() == '.')
        extension.erase(0, 1);
    return name + extension;
}

std::vector<std::string> DialogFileChooser::openFiles(const std::vector<FileFilter>& filters, int& filter, bool several)
{
    QFileDialog dialog(owner_);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(several ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    prepare(dialog, filters, filter);
    std::vector<std::string> names;
    // Cancelling leaves the caller's filter untouched.
    if (dialog.exec() != QDialog::Accepted)
        return names;
    filter = chosenFilter(dialog, filters);
    for (const QString& file : dialog.selectedFiles())
        names.push_back(file.toLocal8Bit().toStdString());
    return names;
}

std::string DialogFileChooser::saveFile(const std::vector<FileFilter>& filters, int& filter)
{
    QFileDialog dialog(owner_);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    prepare(dialog, filters, filter);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    filter = chosenFilter(dialog, filters);
    // listIndex maps a 0 from chosenFilter to the first filter, keeping the lookup in range.
    return withFilterExtension(dialog.selectedFiles().front().toLocal8Bit().toStdString(),
                               filters[listIndex(filters, filter)]);
}

std::string DialogFileChooser::chooseFolder(const QString& title)
{
    return QFileDialog::getExistingDirectory(owner_, title).toLocal8Bit().toStdString();
}

}  // namespace tarkel
