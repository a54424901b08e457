/*
 * Writes console text to a C stream and formats printf-style messages into a fixed buffer before
 * handing them to any Console's print.
 */
#include "script/console.h"

#include <cstdarg>
#include <cstdio>

namespace tarkel {

void StdoutConsole::print(std::string_view text)
{
    fwrite(text.data(), 1, text.size(), out_);
    if (!text.empty())
        atLineStart_ = text.back() == '\n';
}

void consolePrint(Console* console, const char* format, ...)
{
    if (!console)
        return;
    char buffer[260];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (n < 0)
        return;
    // vsnprintf returns the length it wanted, not what it wrote; n = 300 prints only 259 bytes.
    size_t length = static_cast<size_t>(n) < sizeof buffer ? static_cast<size_t>(n) : sizeof buffer - 1;
    console->print(std::string_view(buffer, length));
}

}  // namespace tarkel
