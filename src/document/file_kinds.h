// Classifying image file names by their extension. Two rules exist and differ on purpose: the
// Open dialog's list is classified on the whole extension, loading and saving look only at the
// extension's first letter (so ".tiff" is a TIFF and ".fpx" reads as JPEG).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarkel {

// The extension of the file name, from its last '.' on (".jpg"), or empty when the name has
// none. Only the last path component counts: a '.' in a folder name is no extension.
std::string_view extensionOf(std::string_view path);

// The first character after the extension's '.', lower-cased; '\0' when there is none.
char fileLetterOf(std::string_view path);

struct ClassifiedName {
    std::string name;
    char kind;  // 't', 'j', 'b', 'g', 'c', 'p', or '\0' for none of these
};

constexpr std::size_t kMaxClassifiedNames = 99;

// Classifies each name that has an extension, in order, by comparing the four characters from
// its '.' on with ".tif", ".jpg", ".bmp", ".gif", ".csv" and ".png" regardless of case. Names
// without an extension are skipped; at most 99 names are returned.
std::vector<ClassifiedName> fileKindOf(const std::vector<std::string>& names);

}  // namespace tarkel
