// Helpers of the DXF tests: whole-file text and ezdxf (python3-ezdxf) as a second opinion on what
// a drawing holds.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "../document/image_test_support.h"

namespace tarkel::test {

inline std::string fileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeText(const std::string& path, const std::string& text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline bool ezdxfAvailable() { return std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1") == 0; }

// Runs a Python script with ezdxf imported; its standard output, or "FAILED" when it failed.
inline std::string runEzdxf(const std::string& script, const ScratchFolder& scratch)
{
    const std::string scriptPath = scratch.file("probe.py");
    writeText(scriptPath, "import sys, ezdxf\n" + script);
    FILE* pipe = popen(("/usr/bin/python3 '" + scriptPath + "' 2>/dev/null").c_str(), "r");
    if (!pipe)
        return "FAILED";
    std::string out;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    return pclose(pipe) == 0 ? out : "FAILED";
}

// Tests that ask ezdxf; skipped where python3-ezdxf is not installed.
class WithEzdxf : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!ezdxfAvailable())
            GTEST_SKIP() << "python3-ezdxf is not installed";
    }
    ScratchFolder scratch;
};

}  // namespace tarkel::test
