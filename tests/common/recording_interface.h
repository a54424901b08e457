// Answers for what the core asks of the person at the screen: warnings are kept as
// "caption|text", questions are answered No.
#pragma once

#include <string>
#include <vector>

#include "document/user_interface.h"

namespace tarkel::test {

struct RecordingInterface final : UserInterface {
    std::vector<std::string> warnings;
    void warn(const std::string& caption, const std::string& text) override
    {
        warnings.push_back(caption + "|" + text);
    }
    bool askYesNo(const std::string&, const std::string&) override { return false; }
};

}  // namespace tarkel::test
