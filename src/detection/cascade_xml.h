// Cascade files in XML (or YAML): the older layout ("opencv-haar-classifier"), which training
// writes, and the current one ("opencv-cascade-classifier", Haar features), which is read only.
#pragma once

#include <string>

#include "detection/haar_cascade.h"

namespace tarkel {

// Reads either layout from a file. Empty on success, else why not.
std::string readCascadeFile(const std::string& path, HaarCascade& cascade);
// The same from text already in memory.
std::string parseCascadeText(const std::string& text, HaarCascade& cascade);

// The element name a cascade file gets from its path: "cells.xml" gives "cells".
std::string cascadeElementName(const std::string& path);

// The cascade in the older XML layout under the given element name.
std::string cascadeXmlText(const HaarCascade& cascade, const std::string& elementName);

// Writes cascadeXmlText to path, named after it.
bool writeCascadeFile(const std::string& path, const HaarCascade& cascade);

}  // namespace tarkel
