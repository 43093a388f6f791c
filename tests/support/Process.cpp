/*
 * Runs POSIX children in two ways that share execChild. runProcess feeds and drains pipes in one
 * poll loop, then reaps the child, all against a single deadline. ChildProcess lets its child
 * write to files in a scratch folder, so nobody has to read while it runs; running() and wait()
 * share the pid, the reaped flag and the saved status, because the kernel hands out an exit status
 * once. The remaining functions are thin wrappers for scratch folders, FIFOs and environment
 * variables.
 */
#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

#include <cerrno>
#include <cstdio>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

void closePipe(int fds[2])
{
    if (fds[0] >= 0)
        close(fds[0]);
    if (fds[1] >= 0)
        close(fds[1]);
}

// In a forked child: takes the three descriptors as standard input, output
// and error, applies the options and runs argv; never returns.
[[noreturn]] void execChild(const std::vector<std::string>& argv, const ProcessOptions& options, int in, int out,
                            int err)
{
    // dup2 clears close-on-exec on the copies, so these three survive the exec while the original
    // pipe ends close.
    dup2(in, 0);
    dup2(out, 1);
    dup2(err, 2);
    // The directory changes before the exec, so a relative argv[0] containing a slash is resolved
    // against workingDir. A failure here ends with 127, the same status as a failed exec.
    if (!options.workingDir.empty() && chdir(options.workingDir.c_str()) != 0)
        _exit(127);
    // putenv keeps the pointer it is given, hence the copy. Running it before execvp means that a
    // PATH entry in extraEnv also decides where the program is looked up.
    for (const std::string& entry : options.extraEnv)
        putenv(strdup(entry.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    // Reached only if the exec failed. _exit skips the exit handlers and stdio buffers inherited
    // from the parent, which would otherwise run or be flushed twice.
    _exit(127);
}

double cpuSecondsOf(const rusage& usage)
{
    // User plus system time: 1 s 500000 us and 0 s 250000 us give 1.75.
    return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
}

} // namespace

ProcessResult runProcess(const std::vector<std::string>& argv, const ProcessOptions& options)
{
    ProcessResult result;
    // The -1 marks let closePipe skip pipes not yet created when a later pipe2 fails.
    int outPipe[2] = { -1, -1 }, errPipe[2] = { -1, -1 }, inPipe[2] = { -1, -1 };
    if (argv.empty() || pipe2(outPipe, O_CLOEXEC) || pipe2(errPipe, O_CLOEXEC) || pipe2(inPipe, O_CLOEXEC)) {
        closePipe(outPipe);
        closePipe(errPipe);
        closePipe(inPipe);
        return result;
    }

    pid_t pid = fork();
    if (pid == 0)
        execChild(argv, options, inPipe[0], outPipe[1], errPipe[1]);
    // The parent must drop its copies of the child's ends: while it held a write end, reading the
    // output would never report end of file.
    close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    if (pid < 0) {
        close(inPipe[1]);
        close(outPipe[0]);
        close(errPipe[0]);
        return result;
    }

    // A child that exits without reading its input makes the write below fail with EPIPE instead
    // of ending this process. The setting stays in force for the whole process.
    signal(SIGPIPE, SIG_IGN);
    // A blocking write of more than the pipe holds would wait for a child
    // that itself waits for its output to be read.
    fcntl(inPipe[1], F_SETFL, O_NONBLOCK);
    size_t written = 0;
    // With no input the child sees end of file at once.
    if (options.input.empty()) {
        close(inPipe[1]);
        inPipe[1] = -1;
    }

    const auto deadline = std::chrono::steady_clock::now()
        + std::chrono::milliseconds(static_cast<long>(options.timeoutSeconds * 1000));
    bool outOpen = true, errOpen = true, killed = false;
    // Runs until both outputs reach end of file, not until the child exits: a grandchild that
    // keeps them open holds the loop up to the deadline.
    while (outOpen || errOpen) {
        pollfd fds[3];
        int count = 0;
        if (outOpen)
            fds[count++] = { outPipe[0], POLLIN, 0 };
        if (errOpen)
            fds[count++] = { errPipe[0], POLLIN, 0 };
        if (inPipe[1] >= 0)
            fds[count++] = { inPipe[1], POLLOUT, 0 };
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            kill(pid, SIGKILL);
            killed = true;
            break;
        }
        // After EINTR the zeroed revents make the pass below do nothing, and the time left is
        // worked out again.
        if (poll(fds, count, static_cast<int>(left)) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < count; i++) {
            if (!fds[i].revents)
                continue;
            if (fds[i].fd == inPipe[1]) {
                ssize_t n = write(inPipe[1], options.input.data() + written, options.input.size() - written);
                if (n > 0)
                    written += static_cast<size_t>(n);
                // Closing gives the child its end of file. EAGAIN only means that the pipe is
                // full, so the rest waits for the next POLLOUT.
                if ((n < 0 && errno != EAGAIN) || written == options.input.size()) {
                    close(inPipe[1]);
                    inPipe[1] = -1;
                }
                continue;
            }
            char buffer[65536];
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            std::string& target = fds[i].fd == outPipe[0] ? result.out : result.err;
            if (n > 0)
                target.append(buffer, static_cast<size_t>(n));
            else if (fds[i].fd == outPipe[0])
                outOpen = false;
            else
                errOpen = false;
        }
    }
    if (inPipe[1] >= 0)
        close(inPipe[1]);
    close(outPipe[0]);
    close(errPipe[0]);

    int status = 0;
    rusage usage = {};
    pid_t ended = 0;
    if (!killed) {
        // The pipes closed; wait for the exit, still within the deadline.
        while ((ended = wait4(pid, &status, WNOHANG, &usage)) == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                kill(pid, SIGKILL);
                break;
            }
            usleep(1000);
        }
    }
    // Blocks only when the child was killed or not yet collected; a timeout therefore yields
    // signal 9 and leaves exitStatus at -1.
    if (ended != pid && wait4(pid, &status, 0, &usage) != pid)
        return result;
    if (WIFEXITED(status))
        result.exitStatus = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    result.cpuSeconds = cpuSecondsOf(usage);
    return result;
}

ProcessResult runShell(const std::string& command, const ProcessOptions& options)
{
    return runProcess({ "/bin/sh", "-c", command }, options);
}

std::string temporaryRoot()
{
    return std::filesystem::temp_directory_path().string();
}

std::string makeTemporaryDirectory(const std::string& prefix)
{
    // mkdtemp rewrites the X characters in place, so pattern then holds the real name; on failure
    // the result is empty.
    std::string pattern = temporaryRoot() + "/" + prefix + "-XXXXXXXX";
    return mkdtemp(pattern.data()) ? pattern : "";
}

bool makeFifo(const std::string& path)
{
    return mkfifo(path.c_str(), 0600) == 0;
}

void setEnvironment(const std::string& name, const char* value)
{
    // The 1 replaces an existing value. An empty string leaves the variable set but empty, unlike
    // null.
    if (value)
        setenv(name.c_str(), value, 1);
    else
        unsetenv(name.c_str());
}

// Standard input is /dev/null; of the options, only workingDir and extraEnv take effect here. If
// the folder cannot be made, pid stays -1 and started() is false.
ChildProcess::ChildProcess(const std::vector<std::string>& argv, const ProcessOptions& options)
{
    if (argv.empty())
        return;
    folder = makeTemporaryDirectory("demokit-child");
    if (folder.empty())
        return;
    const std::string outFile = folder + "/out", errFile = folder + "/err";
    pid = fork();
    if (pid == 0) {
        int in = open("/dev/null", O_RDONLY);
        int out = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0)
            _exit(127);
        execChild(argv, options, in, out, err);
    }
}

bool ChildProcess::started() const
{
    return pid > 0;
}

// The call that notices the exit also reaps the child and keeps its status and CPU time for
// wait().
bool ChildProcess::running()
{
    if (pid <= 0 || reaped)
        return false;
    rusage usage = {};
    if (wait4(pid, &status, WNOHANG, &usage) == pid) {
        reaped = true;
        cpuSeconds = cpuSecondsOf(usage);
    }
    return !reaped;
}

ProcessResult ChildProcess::wait(double timeoutSeconds)
{
    ProcessResult result;
    if (pid <= 0)
        return result;
    const auto deadline = std::chrono::steady_clock::now()
        + std::chrono::milliseconds(static_cast<long>(timeoutSeconds * 1000));
    while (running() && std::chrono::steady_clock::now() < deadline)
        usleep(10000);
    // Still unreaped means that the deadline passed; after SIGKILL the blocking wait4 is short.
    if (!reaped) {
        kill(pid, SIGKILL);
        rusage usage = {};
        wait4(pid, &status, 0, &usage);
        reaped = true;
        cpuSeconds = cpuSecondsOf(usage);
    }
    if (WIFEXITED(status))
        result.exitStatus = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        result.signal = WTERMSIG(status);
    result.cpuSeconds = cpuSeconds;
    result.out = readFileBytes(folder + "/out");
    result.err = readFileBytes(folder + "/err");
    return result;
}

ChildProcess::~ChildProcess()
{
    // Once reaped, the pid may belong to another process, so it must not be signalled.
    if (pid > 0 && !reaped) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    if (!folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
}
