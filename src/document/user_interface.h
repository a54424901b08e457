// What a core operation may ask of the person at the screen: the workstation answers with
// dialogs, `atl` from its options and standard error, tests from a script.
#pragma once

#include <string>

namespace tarkel {

// The caption of a warning or question that concerns no one file or tag: the product's name.
inline constexpr char kProductCaption[] = "Tarkel";

class UserInterface {
public:
    virtual ~UserInterface() = default;
    // A warning box with an OK button.
    virtual void warn(const std::string& caption, const std::string& text) = 0;
    // A question with Yes and No; true for Yes.
    virtual bool askYesNo(const std::string& caption, const std::string& question) = 0;
    // The same for a step that loses data: No is the default answer.
    virtual bool askYesNoDefaultNo(const std::string& caption, const std::string& question)
    {
        return askYesNo(caption, question);
    }
    // A password the connection needs; false when the person declines (or cannot be asked).
    virtual bool askPassword(const std::string& /*caption*/, const std::string& /*prompt*/, std::string& /*password*/)
    {
        return false;
    }
    // The wait cursor while an operation runs.
    virtual void setWaitCursor(bool /*on*/) {}
};

}  // namespace tarkel
