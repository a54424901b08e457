// Helpers of the DXF tests: scratch files and ezdxf (python3-ezdxf) as a second opinion on what
// a drawing holds.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

namespace tarkel::test {

// A fresh folder removed again when the test ends.
class DxfScratch {
public:
    DxfScratch()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "tarkel-dxf-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~DxfScratch() { std::filesystem::remove_all(path_); }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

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

inline bool ezdxfAvailable()
{
    return std::system("/usr/bin/python3 -c 'import ezdxf' >/dev/null 2>&1") == 0;
}

// Runs a Python script with ezdxf imported; its standard output, or "FAILED" when it failed.
inline std::string runEzdxf(const std::string& script, const DxfScratch& scratch)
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
    DxfScratch scratch;
};

}  // namespace tarkel::test
