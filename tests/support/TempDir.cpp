#include "tests/support/TempDir.h"

#include "tests/support/Process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

TempDir::TempDir() : root(makeTemporaryDirectory("demokit-test"))
{
    if (root.empty())
        ADD_FAILURE() << "cannot make a temporary directory";
}

TempDir::~TempDir()
{
    std::error_code ignored;
    fs::remove_all(root, ignored);
}

// In the generic form, with '/' between parts, which every system takes, so
// that the names can go to the programs a test starts just as they are.
std::string TempDir::file(const std::string& name) const
{
    return (fs::path(root) / name).generic_string();
}

std::string TempDir::write(const std::string& name, const std::string& bytes) const
{
    const fs::path target = file(name);
    fs::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        ADD_FAILURE() << "cannot write " << target;
    return file(name);
}

std::string TempDir::write(const std::string& name, const std::vector<unsigned char>& bytes) const
{
    return write(name, std::string(bytes.begin(), bytes.end()));
}

std::string readFileBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ScopedCurrentDir::ScopedCurrentDir(const std::string& dir) : previous(fs::current_path().string())
{
    fs::current_path(dir);
}

ScopedCurrentDir::~ScopedCurrentDir()
{
    std::error_code ignored;
    fs::current_path(previous, ignored);
}
