// Stopping a running line from the window. Lines run on the GUI thread, so while one runs a
// timer thread asks the interpreter to poll; the poll lets Qt paint and looks for Esc (or
// Ctrl+Break), swallowing every other input so that nothing else starts in the middle. The
// timer thread is started once and sleeps while no line runs: a line pays two lock round trips.
#pragma once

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
};

}  // namespace tarkel
