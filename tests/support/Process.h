#pragma once

// Runs a child process and collects what it printed and how it ended.

#include <string>
#include <vector>

struct ProcessResult {
    int exitStatus = -1;   // the status passed to exit, or -1 when killed or not started
    int signal = 0;        // the signal that ended it, if any
    std::string out;       // standard output
    std::string err;       // standard error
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

    bool started() const { return pid > 0; }
    bool running();
    // Waits up to timeoutSeconds for the exit; kills the child past that.
    ProcessResult wait(double timeoutSeconds);

private:
    int pid = -1;
    std::string outFile;
    std::string errFile;
    bool reaped = false;
    int status = 0;
};

// Runs a shell command line (sh -c) and returns its result.
ProcessResult runShell(const std::string& command, const ProcessOptions& options = {});
