#pragma once

// Runs a child process and collects what it printed and how it ended, and
// the few other calls of the operating system that tests, benchmarks and
// fuzz targets share. One source file per system implements it and the
// scratch folders of TempDir.h (Process.cpp for POSIX, ProcessWindows.cpp).

#include "tests/support/TempDir.h"

#include <string>
#include <vector>

struct ProcessResult {
    int exitStatus = -1;   // the status passed to exit, or -1 when killed or not started
    int signal = 0;        // the signal that ended it, if any
    std::string out;       // standard output
    std::string err;       // standard error
    double cpuSeconds = 0; // the child's user and system time; 0 where the system does not tell
                           // (a program started from the Unix side under Wine)
};

struct ProcessOptions {
    std::string workingDir;                 // empty: the current directory
    std::vector<std::string> extraEnv;      // "NAME=value" entries added to the environment
    std::string input;                      // written to standard input, then closed
    double timeoutSeconds = 60;             // killed with SIGKILL past this
};

ProcessResult runProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});

// A program running in the background while a test talks to it. Its output
// goes to files; wait() collects it. A child still running when the object
// goes away is killed.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& argv, const ProcessOptions& options = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const;
    bool running();
    // Waits up to timeoutSeconds for the exit; kills the child past that.
    ProcessResult wait(double timeoutSeconds);

private:
#ifdef _WIN32
    void* process = nullptr;   // without Wine; under Wine the child's files tell
    bool launched = false;
    bool windowsProgram = false;
#else
    int pid = -1;
    bool reaped = false;
    int status = 0;
    double cpuSeconds = 0;
#endif
    std::string folder; // holds the child's standard output and error
};

// Runs a shell command line (sh -c) and returns its result.
ProcessResult runShell(const std::string& command, const ProcessOptions& options = {});

// Sets an environment variable of this process, which the programs it starts
// inherit; null removes it.
void setEnvironment(const std::string& name, const char* value);
