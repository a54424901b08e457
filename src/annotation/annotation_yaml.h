// The YAML annotation file of a whole image sequence: one root item per image, a map with its
// contours ("cnt": "id" and "vtx" of each) and its labels ("lab": x, y and text of each).
//
// The layout is the one the first OpenCV file storage wrote, which stored files follow. The
// OpenCV we build on cannot write a root sequence, and its reader can loop for ever on a few
// damaged texts, so the file is written here and read with our own YAML reader.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarkel {

struct ImageEntry;

// The whole file for the entries, in order. "cnt" is always written (an empty one as "[]"),
// contours of fewer than 2 points are left out, "lab" only for an entry with labels.
std::string yamlAnnotationText(const std::vector<std::unique_ptr<ImageEntry>>& images);

// Reads the file's text into the entries: root item i into entry i. An item's "cnt" replaces
// the entry's contours and its "lab" its labels; a key that is absent leaves them as they were.
// An entry takes its item only when the whole item reads. False for a text that is not such a
// file, and at the first item that is damaged or has no entry: the entries before it keep what
// was read, it and the later ones keep what they had. Label texts longer than 71 characters are
// cut to 71; `labelsCut`, when given, receives how many were.
bool readYamlAnnotation(std::string_view text, const std::vector<std::unique_ptr<ImageEntry>>& images,
                        size_t* labelsCut = nullptr);

}  // namespace tarkel
