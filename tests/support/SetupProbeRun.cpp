/*
 * Starts a probe program as a child process and checks what it printed and how it ended against
 * one SetupCase, which keeps the probe's GL state out of the test process.
 */
#include "tests/support/SetupProbe.h"

#include <gtest/gtest.h>

#include <cctype>

ProcessResult runSetupEntry(const std::string& probe, bool current, const std::string& entry,
                            const std::vector<std::string>& args)
{
    std::vector<std::string> argv = { probe, current ? "window" : "none", entry };
    argv.insert(argv.end(), args.begin(), args.end());
    return runProcess(argv);
}

void expectSetupEntry(const std::string& probe, const SetupCase& c, bool current,
                      const std::vector<std::string>& args)
{
    const ProcessResult result = runSetupEntry(probe, current, c.entry, args);
    EXPECT_EQ(result.signal, 0) << c.entry;
    EXPECT_EQ(result.exitStatus, 0) << c.entry;
    EXPECT_EQ(result.out, std::string(current ? c.withWindow : c.without) + "\n") << c.entry;
    const std::string refusal = std::string(c.caller) + ": no current GL context; open a window or a headless context first\n";
    // With a window standard error has to be empty, so a stray warning fails the case too.
    EXPECT_EQ(result.err, current ? "" : refusal) << c.entry;
}

void PrintTo(const SetupCase& c, std::ostream* out)
{
    *out << '"' << c.entry << '"';
}

std::string setupCaseName(const SetupCase& c)
{
    // GoogleTest wants the names of parameterised cases unique, so two entries must not differ in
    // punctuation alone.
    std::string name;
    for (const char* p = c.entry; *p; ++p)
        if (std::isalnum(static_cast<unsigned char>(*p)))
            name += *p;
    return name;
}
