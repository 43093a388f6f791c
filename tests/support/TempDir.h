#pragma once

// Scratch folders and whole files, for the tests, the benchmarks and the fuzz
// targets alike (the demokit_support library, which needs no GoogleTest).
// Failures throw std::runtime_error: a test reports it as its failure, a
// benchmark or fuzz target stops with the message.

#include <cstddef>
#include <string>
#include <vector>

// The folder for temporary files that this process and the programs it
// starts reach under the same name, with '/' between parts.
std::string temporaryRoot();

// A new folder temporaryRoot()/prefix-XXXXXXXX; its path, or "" on failure.
std::string makeTemporaryDirectory(const std::string& prefix);

// A fresh folder under temporaryRoot(), removed with everything in it when
// the object goes away.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "demokit-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return root; }
    // Absolute path of name inside the directory.
    std::string file(const std::string& name) const;
    // Writes bytes to name (creating parent directories) and returns its path.
    std::string write(const std::string& name, const std::string& bytes) const;
    std::string write(const std::string& name, const std::vector<unsigned char>& bytes) const;
    std::string write(const std::string& name, const void* bytes, size_t size) const;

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
