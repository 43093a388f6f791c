#pragma once

// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes away.

#include <string>
#include <vector>

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return root; }
    // Absolute path of name inside the directory.
    std::string file(const std::string& name) const;
    // Writes bytes to name (creating parent directories) and returns its path.
    std::string write(const std::string& name, const std::string& bytes) const;
    std::string write(const std::string& name, const std::vector<unsigned char>& bytes) const;

private:
    std::string root;
};

// Makes a FIFO (named pipe) at path, with no writer and no reader: opening it
// the ordinary way would wait for one. False when it cannot be made.
bool makeFifo(const std::string& path);

// The whole content of a file, or an empty string when it cannot be read.
std::string readFileBytes(const std::string& path);

// Makes the directory the current one for the object's lifetime.
class ScopedCurrentDir {
public:
    explicit ScopedCurrentDir(const std::string& dir);
    ~ScopedCurrentDir();
    ScopedCurrentDir(const ScopedCurrentDir&) = delete;
    ScopedCurrentDir& operator=(const ScopedCurrentDir&) = delete;

private:
    std::string previous;
};
