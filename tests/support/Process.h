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

// Runs a shell command line (sh -c) and returns its result.
ProcessResult runShell(const std::string& command, const ProcessOptions& options = {});
