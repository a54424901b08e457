// Stopping a running line from the window. Lines run on the GUI thread, so while one runs a
// timer thread asks the interpreter to poll; the poll lets Qt paint and looks for Esc (or
// Ctrl+Break), swallowing every other input so that nothing else starts in the middle.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace tarkel {

struct InterpState;

class InterruptibleLine {
public:
    explicit InterruptibleLine(InterpState& st);
    ~InterruptibleLine();
    InterruptibleLine(const InterruptibleLine&) = delete;
    InterruptibleLine& operator=(const InterruptibleLine&) = delete;

    // Whether a line is being evaluated now (a second one must not start from a nested event).
    static bool running();

private:
    InterpState& st_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread timer_;
};

}  // namespace tarkel
