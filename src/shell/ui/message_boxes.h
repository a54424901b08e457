// What the core asks of the person at the screen, answered with message boxes owned by the main
// window; the wait cursor goes through the workstation's cursor setter.
#pragma once

#include "document/user_interface.h"

namespace tarkel {

class Workstation;

class MessageBoxInterface final : public UserInterface {
public:
    explicit MessageBoxInterface(Workstation& workstation) : ws_(workstation) {}
    void warn(const std::string& caption, const std::string& text) override;
    bool askYesNo(const std::string& caption, const std::string& question) override;
    bool askYesNoDefaultNo(const std::string& caption, const std::string& question) override;
    bool askPassword(const std::string& caption, const std::string& prompt, std::string& password) override;
    void setWaitCursor(bool on) override;

private:
    Workstation& ws_;
};

}  // namespace tarkel
