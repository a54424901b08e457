// Runs ATL lines on a fresh interpreter, as the workstation does: the line "0" first.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/console.h"
#include "script/interp.h"

namespace tarkel::test {

struct Session {
    InterpState st;
    StringConsole console;
    std::vector<int> results;

    explicit Session(const std::vector<std::string>& directives = {})
    {
        st.console = &console;
        for (const std::string& d : directives)
            results.push_back(evaluateLine(st, d));
        evaluateLine(st, "0");
    }
    int line(const std::string& text)
    {
        int r = evaluateLine(st, text);
        results.push_back(r);
        return r;
    }
    std::string run(const std::vector<std::string>& lines)
    {
        for (const std::string& l : lines)
            line(l);
        return console.text();
    }
    int depth() const { return static_cast<int>(st.stackPointer - st.stackBottom); }
};

// One case of a table: lines typed one after the other and the exact console output.
struct LinesCase {
    const char* title;
    std::vector<std::string> lines;
    std::string output;
};

// A test name made from a case's title.
inline std::string caseName(const ::testing::TestParamInfo<LinesCase>& info)
{
    std::string name;
    for (const char* p = info.param.title; *p; ++p)
        name += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

inline void expectOutput(const LinesCase& c)
{
    Session s;
    EXPECT_EQ(s.run(c.lines), c.output) << c.title;
}

}  // namespace tarkel::test
