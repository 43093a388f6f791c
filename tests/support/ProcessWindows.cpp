// Child processes on Windows, through CreateProcess.
//
// Under Wine the tests also start the machine's Unix tools (ImageMagick, zip,
// python3, xdotool, ...). Wine starts a Unix program named by its path, but
// hands back neither its output nor its exit status, so such a program runs
// from a small /bin/sh script that sends its streams and its status to files
// in a private folder, which this side then reads. A program counts as a
// Unix one when Wine is there and its name does not end in ".exe".

#include "tests/support/Process.h"

#include <windows.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <direct.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <thread>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point deadlineAfter(double seconds)
{
    return Clock::now() + std::chrono::milliseconds(static_cast<long>(seconds * 1000));
}

void pause()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

// Wine's own export that maps a Windows path to the Unix one, or null when
// this is no Wine.
using UnixFileNameFunction = char*(CDECL*)(LPCWSTR);
UnixFileNameFunction wineUnixFileName()
{
    static const auto function = reinterpret_cast<UnixFileNameFunction>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    return function;
}

std::string unixPathOf(const std::string& path)
{
    UnixFileNameFunction toUnix = wineUnixFileName();
    if (!toUnix)
        return "";
    const std::wstring wide = fs::path(path).wstring();
    char* unixPath = toUnix(wide.c_str());
    if (!unixPath)
        return "";
    std::string result = unixPath;
    HeapFree(GetProcessHeap(), 0, unixPath);
    return result;
}

bool isUnixProgram(const std::string& program)
{
    if (!wineUnixFileName())
        return false;
    if (program.size() < 4)
        return true;
    std::string suffix = program.substr(program.size() - 4);
    for (char& c : suffix)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return suffix != ".exe";
}

// One argument as the C run time's command-line parser splits it back out:
// quotes around it, backslashes doubled only where a quote follows them.
std::string quoteArgument(const std::string& argument)
{
    if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos)
        return argument;
    std::string quoted = "\"";
    for (size_t i = 0;; i++) {
        size_t backslashes = 0;
        while (i < argument.size() && argument[i] == '\\') {
            i++;
            backslashes++;
        }
        if (i == argument.size()) {
            quoted.append(backslashes * 2, '\\');
            break;
        }
        if (argument[i] == '"')
            quoted.append(backslashes * 2 + 1, '\\');
        else
            quoted.append(backslashes, '\\');
        quoted.push_back(argument[i]);
    }
    quoted.push_back('"');
    return quoted;
}

std::string commandLine(const std::vector<std::string>& argv)
{
    std::string line;
    for (const std::string& argument : argv)
        line += (line.empty() ? "" : " ") + quoteArgument(argument);
    return line;
}

// One word for /bin/sh, taken literally.
std::string shellWord(const std::string& word)
{
    std::string quoted = "'";
    for (char c : word) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted.push_back(c);
    }
    return quoted + "'";
}

std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The environment of a new process: this one's with the extra entries, or
// null (inherit) when there are none. A block of NUL-ended entries.
std::string environmentBlock(const std::vector<std::string>& extraEnv)
{
    if (extraEnv.empty())
        return "";
    std::string block;
    char* own = GetEnvironmentStringsA();
    for (const char* entry = own; *entry; entry += std::strlen(entry) + 1) {
        const std::string text = entry;
        const std::string name = text.substr(0, text.find('=', 1));
        bool replaced = false;
        for (const std::string& extra : extraEnv)
            replaced = replaced || _stricmp(extra.substr(0, extra.find('=')).c_str(), name.c_str()) == 0;
        if (!replaced)
            block.append(text).push_back('\0');
    }
    FreeEnvironmentStringsA(own);
    for (const std::string& extra : extraEnv)
        block.append(extra).push_back('\0');
    block.push_back('\0');
    return block;
}

HANDLE inheritableFile(const std::string& path, bool write)
{
    SECURITY_ATTRIBUTES inherit = { sizeof inherit, nullptr, TRUE };
    return CreateFileA(path.c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       &inherit, write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Starts a Windows program with the three handles as its standard streams.
HANDLE startProgram(const std::vector<std::string>& argv, const ProcessOptions& options, HANDLE in, HANDLE out,
                    HANDLE err)
{
    STARTUPINFOA startup {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION info {};
    std::string line = commandLine(argv);
    std::string environment = environmentBlock(options.extraEnv);
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0,
                        environment.empty() ? nullptr : environment.data(),
                        options.workingDir.empty() ? nullptr : options.workingDir.c_str(), &startup, &info))
        return nullptr;
    CloseHandle(info.hThread);
    return info.hProcess;
}

// The files a Unix program run through /bin/sh leaves behind.
struct UnixRun {
    std::string folder;  // Windows name of the private folder
    std::string status;  // its status file, present once the program ended
};

// Writes the script that runs argv with the options and starts it.
bool startUnixProgram(const std::vector<std::string>& argv, const ProcessOptions& options, UnixRun& run)
{
    run.folder = makeTemporaryDirectory("demokit-run");
    const std::string unixFolder = unixPathOf(run.folder);
    if (run.folder.empty() || unixFolder.empty())
        return false;
    run.status = run.folder + "/status";
    {
        std::ofstream input(run.folder + "/in", std::ios::binary);
        input << options.input;
    }
    std::string script;
    if (!options.workingDir.empty())
        script += "cd " + shellWord(unixPathOf(options.workingDir)) + " || exit 127\n";
    for (const std::string& entry : options.extraEnv)
        script += "export " + shellWord(entry) + "\n";
    // timeout ends a hung program, which this side cannot reach to kill.
    const long seconds = static_cast<long>(options.timeoutSeconds) + 1;
    script += "timeout -s KILL " + std::to_string(seconds);
    for (const std::string& argument : argv)
        script += " " + shellWord(argument);
    script += " <" + shellWord(unixFolder + "/in") + " >" + shellWord(unixFolder + "/out") + " 2>"
            + shellWord(unixFolder + "/err") + "\n";
    script += "echo $? >" + shellWord(unixFolder + "/status.part") + "\n";
    script += "mv " + shellWord(unixFolder + "/status.part") + " " + shellWord(unixFolder + "/status") + "\n";
    {
        std::ofstream out(run.folder + "/run.sh", std::ios::binary);
        out << script;
    }
    STARTUPINFOA startup {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info {};
    std::string line = commandLine({ "/bin/sh", unixFolder + "/run.sh" });
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return false;
    if (info.hProcess)
        CloseHandle(info.hProcess);
    if (info.hThread)
        CloseHandle(info.hThread);
    return true;
}

// The shell's status: 128 + n for a program that signal n ended.
void readUnixStatus(const UnixRun& run, ProcessResult& result)
{
    const int status = std::atoi(slurp(run.status).c_str());
    if (status > 128) {
        result.signal = status - 128;
        result.exitStatus = -1;
    } else {
        result.exitStatus = status;
    }
    result.out = slurp(run.folder + "/out");
    result.err = slurp(run.folder + "/err");
}

ProcessResult runUnixProgram(const std::vector<std::string>& argv, const ProcessOptions& options)
{
    ProcessResult result;
    UnixRun run;
    if (startUnixProgram(argv, options, run)) {
        const auto deadline = deadlineAfter(options.timeoutSeconds + 10);
        std::error_code ignored;
        while (!fs::exists(run.status, ignored) && Clock::now() < deadline)
            pause();
        if (fs::exists(run.status, ignored))
            readUnixStatus(run, result);
    }
    std::error_code ignored;
    if (!run.folder.empty())
        fs::remove_all(run.folder, ignored);
    return result;
}

void fillExitCode(HANDLE process, ProcessResult& result)
{
    DWORD code = 0;
    if (GetExitCodeProcess(process, &code))
        result.exitStatus = static_cast<int>(code);
}

} // namespace

std::string temporaryRoot()
{
    // Under Wine "/tmp" on the current drive is the Unix /tmp, so a name
    // there means the same file to this program and to the Unix tools.
    if (wineUnixFileName() && unixPathOf("/tmp") == "/tmp")
        return "/tmp";
    std::string root = fs::temp_directory_path().generic_string();
    while (root.size() > 3 && root.back() == '/')
        root.pop_back();
    return root;
}

std::string makeTemporaryDirectory(const std::string& prefix)
{
    static std::mt19937 random(std::random_device {}() ^ GetCurrentProcessId());
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; attempt++) {
        std::string name = temporaryRoot() + "/" + prefix + "-";
        for (int i = 0; i < 8; i++)
            name.push_back(letters[random() % (sizeof letters - 1)]);
        if (_mkdir(name.c_str()) == 0)
            return name;
    }
    return "";
}

void setEnvironment(const std::string& name, const char* value)
{
    // An empty value removes a variable on Windows; callers that want an
    // empty one get it removed, which the code under test reads alike.
    _putenv_s(name.c_str(), value ? value : "");
}

ProcessResult runProcess(const std::vector<std::string>& argv, const ProcessOptions& options)
{
    if (argv.empty())
        return ProcessResult();
    if (isUnixProgram(argv[0]))
        return runUnixProgram(argv, options);

    ProcessResult result;
    const std::string folder = makeTemporaryDirectory("demokit-run");
    if (folder.empty())
        return result;
    {
        std::ofstream input(folder + "/in", std::ios::binary);
        input << options.input;
    }
    HANDLE in = inheritableFile(folder + "/in", false);
    HANDLE out = inheritableFile(folder + "/out", true);
    HANDLE err = inheritableFile(folder + "/err", true);
    HANDLE process = nullptr;
    if (in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE)
        process = startProgram(argv, options, in, out, err);
    for (HANDLE h : { in, out, err })
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
    if (process) {
        const DWORD wait = WaitForSingleObject(process, static_cast<DWORD>(options.timeoutSeconds * 1000));
        if (wait == WAIT_OBJECT_0) {
            fillExitCode(process, result);
        } else {
            TerminateProcess(process, 1);
            WaitForSingleObject(process, INFINITE);
        }
        CloseHandle(process);
        result.out = slurp(folder + "/out");
        result.err = slurp(folder + "/err");
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return result;
}

ProcessResult runShell(const std::string& command, const ProcessOptions& options)
{
    return runProcess({ "/bin/sh", "-c", command }, options);
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const ProcessOptions& options)
{
    // Only Windows programs run in the background: a Unix one started by
    // Wine could be neither watched nor ended.
    if (argv.empty() || isUnixProgram(argv[0]))
        return;
    folder = makeTemporaryDirectory("demokit-child");
    if (folder.empty())
        return;
    HANDLE in = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                            nullptr);
    SetHandleInformation(in, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    HANDLE out = inheritableFile(folder + "/out", true);
    HANDLE err = inheritableFile(folder + "/err", true);
    if (in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE)
        process = startProgram(argv, options, in, out, err);
    for (HANDLE h : { in, out, err })
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
}

bool ChildProcess::running()
{
    return process && WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
}

bool ChildProcess::started() const
{
    return process != nullptr;
}

ProcessResult ChildProcess::wait(double timeoutSeconds)
{
    ProcessResult result;
    if (!process)
        return result;
    if (WaitForSingleObject(process, static_cast<DWORD>(timeoutSeconds * 1000)) == WAIT_OBJECT_0) {
        fillExitCode(process, result);
    } else {
        TerminateProcess(process, 1);
        WaitForSingleObject(process, INFINITE);
    }
    result.out = slurp(folder + "/out");
    result.err = slurp(folder + "/err");
    return result;
}

ChildProcess::~ChildProcess()
{
    if (process) {
        TerminateProcess(process, 1);
        WaitForSingleObject(process, INFINITE);
        CloseHandle(process);
    }
    std::error_code ignored;
    if (!folder.empty())
        fs::remove_all(folder, ignored);
}
