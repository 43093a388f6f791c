// Child processes on Windows, through CreateProcess.
//
// Under Wine every child starts from the Unix side instead. The tests start
// the machine's Unix tools (ImageMagick, zip, python3, xdotool, ...), which
// Wine starts when named by their path but hands back neither their output
// nor their exit status; and a Windows program that Wine starts inherits the
// Unix environment of this process, not its Windows one, so neither extra
// variables nor a changed DISPLAY would reach the driver it loads. So under
// Wine a child runs from a small /bin/sh script (a Windows program through
// "wine") that sends its streams, its process id and its status to files in
// a private folder, which this side reads. A program counts as a Windows one
// when its name ends in ".exe".

#include "tests/support/Process.h"
#include "tests/support/TempDir.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <direct.h>
#include <filesystem>
#include <fstream>
#include <cstdint>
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

bool underWine()
{
    return wineUnixFileName() != nullptr;
}

bool isWindowsProgram(const std::string& program)
{
    if (program.size() < 4)
        return false;
    std::string suffix = program.substr(program.size() - 4);
    for (char& c : suffix)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return suffix == ".exe";
}

// One argument as the C run time's command-line parser splits it back out:
// quotes around it (always, or where it needs them), backslashes doubled
// only where a quote follows them.
std::string quoteArgument(const std::string& argument, bool always = false)
{
    if (!always && !argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos)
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

// Text for a batch file, where '%' starts a variable.
std::string batchText(const std::string& text)
{
    std::string escaped;
    for (char c : text) {
        if (c == '%')
            escaped += '%';
        escaped += c;
    }
    return escaped;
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

// A Windows program's standard streams are text with CRLF line ends, which
// tests compare with the LF text the program wrote. Under Wine, freeglut
// also warns at start-up that it cannot measure the screen, a harmless
// complaint that no native run has; it is dropped.
std::string windowsText(const std::string& text)
{
    std::string lines;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        lines.push_back(text[i]);
    }
    static const char* const warnings[] = {
        "fgPlatformInitialize: CreateDC failed, Screen size info may be incorrect\n",
        "This is quite likely caused by a bad '-display' parameter\n",
    };
    for (const char* warning : warnings) {
        const size_t at = lines.find(warning);
        if (at == std::string::npos)
            continue;
        const size_t start = lines.rfind('\n', at);
        const size_t lineStart = start == std::string::npos ? 0 : start + 1;
        lines.erase(lineStart, at + std::strlen(warning) - lineStart);
    }
    return lines;
}

ProcessResult collect(const std::string& folder, bool windowsProgram)
{
    ProcessResult result;
    result.out = readFileBytes(folder + "/out");
    result.err = readFileBytes(folder + "/err");
    if (windowsProgram) {
        result.out = windowsText(result.out);
        result.err = windowsText(result.err);
    }
    return result;
}

// Under Wine: writes the script that runs argv with the options in folder
// and starts it. A positive timeout ends a hung child, which this side could
// not reach; without one the child's process id goes to the file "pid".
bool startFromUnix(const std::vector<std::string>& argv, const ProcessOptions& options, double timeoutSeconds,
                   const std::string& folder)
{
    const std::string unixFolder = unixPathOf(folder);
    if (unixFolder.empty())
        return false;
    {
        std::ofstream input(folder + "/in", std::ios::binary);
        input << options.input;
    }
    const auto file = [&](const char* name) { return shellWord(unixFolder + "/" + name); };
    std::string script;
    if (!options.workingDir.empty())
        script += "cd " + shellWord(unixPathOf(options.workingDir)) + " || exit 127\n";
    for (const std::string& entry : options.extraEnv)
        script += "export " + shellWord(entry) + "\n";
    std::string command;
    if (timeoutSeconds > 0)
        command += "timeout -s KILL " + std::to_string(static_cast<long>(timeoutSeconds) + 1) + " ";
    if (isWindowsProgram(argv[0]) && !options.extraEnv.empty()) {
        // Wine resets some variables (LOCALAPPDATA, APPDATA, ...) from the
        // user's profile when it starts a program from the Unix side, but a
        // Windows parent hands its own on: cmd sets them and starts it.
        std::string batch = "@echo off\r\n";
        for (const std::string& entry : options.extraEnv)
            batch += "set \"" + batchText(entry) + "\"\r\n";
        std::string program = argv[0];
        std::replace(program.begin(), program.end(), '/', '\\');
        // Quoted, cmd takes & | < > ^ in them literally.
        batch += batchText(quoteArgument(program, true));
        for (size_t i = 1; i < argv.size(); i++)
            batch += " " + batchText(quoteArgument(argv[i], true));
        batch += "\r\nexit /b %ERRORLEVEL%\r\n";
        std::ofstream out(folder + "/run.cmd", std::ios::binary);
        out << batch;
        command += "wine cmd /c " + shellWord(fs::absolute(folder + "/run.cmd").string());
    } else {
        if (isWindowsProgram(argv[0]))
            command += "wine ";
        for (const std::string& argument : argv)
            command += shellWord(argument) + " ";
    }
    command += " <" + file("in") + " >" + file("out") + " 2>" + file("err");
    if (timeoutSeconds > 0)
        script += command + "\n";
    else
        script += command + " &\necho $! >" + file("pid") + "\nwait $!\n";
    script += "echo $? >" + file("status.part") + "\nmv " + file("status.part") + " " + file("status") + "\n";
    {
        std::ofstream out(folder + "/run.sh", std::ios::binary);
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

bool endedFromUnix(const std::string& folder)
{
    std::error_code ignored;
    return fs::exists(folder + "/status", ignored);
}

// The shell's status is 128 + n for a child that signal n ended.
ProcessResult resultFromUnix(const std::string& folder, bool windowsProgram)
{
    ProcessResult result = collect(folder, windowsProgram);
    const int status = std::atoi(readFileBytes(folder + "/status").c_str());
    if (status > 128)
        result.signal = status - 128;
    else
        result.exitStatus = status;
    return result;
}

void killFromUnix(const std::string& folder)
{
    const std::string pid = readFileBytes(folder + "/pid");
    if (std::atoi(pid.c_str()) > 0)
        runProcess({ "kill", "-KILL", pid.substr(0, pid.find('\n')) });
}

bool waitFromUnix(const std::string& folder, double timeoutSeconds)
{
    const auto deadline = deadlineAfter(timeoutSeconds);
    while (!endedFromUnix(folder) && Clock::now() < deadline)
        pause();
    return endedFromUnix(folder);
}

// Without Wine: a Windows program with files for its standard streams.
HANDLE startDirectly(const std::vector<std::string>& argv, const ProcessOptions& options, const std::string& folder)
{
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
    return process;
}

// Waits for the process up to timeoutSeconds and ends it past that.
ProcessResult finishDirectly(HANDLE process, double timeoutSeconds, const std::string& folder)
{
    int status = -1;
    if (WaitForSingleObject(process, static_cast<DWORD>(timeoutSeconds * 1000)) == WAIT_OBJECT_0) {
        DWORD code = 0;
        if (GetExitCodeProcess(process, &code))
            status = static_cast<int>(code);
    } else {
        TerminateProcess(process, 1);
        WaitForSingleObject(process, INFINITE);
    }
    ProcessResult result = collect(folder, true);
    result.exitStatus = status;
    FILETIME created, exited, kernel, user;
    if (GetProcessTimes(process, &created, &exited, &kernel, &user)) {
        const auto seconds = [](const FILETIME& t) {
            return ((static_cast<uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e7;
        };
        result.cpuSeconds = seconds(kernel) + seconds(user);
    }
    return result;
}

} // namespace

std::string temporaryRoot()
{
    // Under Wine "/tmp" on the current drive is the Unix /tmp, so a name
    // there means the same file to this program and to the Unix tools.
    if (underWine() && unixPathOf("/tmp") == "/tmp")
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

// Windows has no FIFOs.
bool makeFifo(const std::string&)
{
    return false;
}

void setEnvironment(const std::string& name, const char* value)
{
    // An empty value removes a variable on Windows, which the code under
    // test reads as empty all the same.
    _putenv_s(name.c_str(), value ? value : "");
}

ProcessResult runProcess(const std::vector<std::string>& argv, const ProcessOptions& options)
{
    ProcessResult result;
    if (argv.empty())
        return result;
    const std::string folder = makeTemporaryDirectory("demokit-run");
    if (folder.empty())
        return result;
    if (underWine()) {
        if (startFromUnix(argv, options, options.timeoutSeconds, folder)
            && waitFromUnix(folder, options.timeoutSeconds + 10))
            result = resultFromUnix(folder, isWindowsProgram(argv[0]));
    } else if (HANDLE process = startDirectly(argv, options, folder)) {
        result = finishDirectly(process, options.timeoutSeconds, folder);
        CloseHandle(process);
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
    if (argv.empty())
        return;
    folder = makeTemporaryDirectory("demokit-child");
    if (folder.empty())
        return;
    windowsProgram = isWindowsProgram(argv[0]);
    if (underWine())
        launched = startFromUnix(argv, options, 0, folder);
    else
        launched = (process = startDirectly(argv, options, folder)) != nullptr;
}

bool ChildProcess::started() const
{
    return launched;
}

bool ChildProcess::running()
{
    if (!launched)
        return false;
    if (process)
        return WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    return !endedFromUnix(folder);
}

ProcessResult ChildProcess::wait(double timeoutSeconds)
{
    ProcessResult result;
    if (!launched)
        return result;
    if (process)
        return finishDirectly(process, timeoutSeconds, folder);
    if (!waitFromUnix(folder, timeoutSeconds)) {
        killFromUnix(folder);
        waitFromUnix(folder, 10);
        result = collect(folder, windowsProgram);
        result.signal = 9;
        return result;
    }
    return resultFromUnix(folder, windowsProgram);
}

ChildProcess::~ChildProcess()
{
    if (process) {
        TerminateProcess(process, 1);
        WaitForSingleObject(process, INFINITE);
        CloseHandle(process);
    } else if (launched && !endedFromUnix(folder)) {
        killFromUnix(folder);
        waitFromUnix(folder, 10);
    }
    std::error_code ignored;
    if (!folder.empty())
        fs::remove_all(folder, ignored);
}
