#include "tests/support/TempDir.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

TempDir::TempDir(const std::string& prefix) : root(makeTemporaryDirectory(prefix))
{
    if (root.empty())
        throw std::runtime_error("cannot make a temporary directory under " + temporaryRoot());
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

std::string TempDir::write(const std::string& name, const void* bytes, size_t size) const
{
    const fs::path target = file(name);
    fs::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + target.generic_string());
    return file(name);
}

std::string TempDir::write(const std::string& name, const std::string& bytes) const
{
    return write(name, bytes.data(), bytes.size());
}

std::string TempDir::write(const std::string& name, const std::vector<unsigned char>& bytes) const
{
    return write(name, bytes.data(), bytes.size());
}

// Through stdio, which reports a folder or a read error as a short read,
// where a stream's iterators throw.
std::string readFileBytes(const std::string& path)
{
    std::string bytes;
    if (FILE* in = std::fopen(path.c_str(), "rb")) {
        char buffer[65536];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0)
            bytes.append(buffer, n);
        std::fclose(in);
    }
    return bytes;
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
