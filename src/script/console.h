// The console under the canvas: every interpreter message and every executed command line
// goes through it.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace tarkel {

class Console {
public:
    virtual ~Console() = default;
    virtual void print(std::string_view text) = 0;
    virtual void clear() = 0;
};

// Writes to standard output; used by `atl`.
class StdoutConsole final : public Console {
public:
    void print(std::string_view text) override;
    void clear() override {}
    // Whether the output so far ends a line (so a prompt can start on a fresh one).
    bool atLineStart() const { return atLineStart_; }
    // Another stream for the console's text (standard error, to keep standard output for data).
    void sendTo(std::FILE* out) { out_ = out; }

private:
    bool atLineStart_ = true;
    std::FILE* out_ = stdout;
};

// Collects everything printed; used by tests and by callers that want the text.
class StringConsole final : public Console {
public:
    void print(std::string_view text) override { text_.append(text); }
    void clear() override { text_.clear(); }
    const std::string& text() const { return text_; }
    std::string take()
    {
        std::string t;
        t.swap(text_);
        return t;
    }

private:
    std::string text_;
};

// Formats into a 260-byte buffer, so one call prints at most 259 characters.
// Nothing happens while there is no console.
void consolePrint(Console* console, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace tarkel
