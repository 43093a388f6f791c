#pragma once

// The one place where the framework's messages go: every loader, reader,
// archive source and GL layer reports through reportMessage, and a program
// decides where its messages end up with setMessageHandler. Without a
// handler, information goes to standard output and warnings and errors to
// standard error, each message on a line of its own.
//
// Thread-safe: any thread may report while another sets the handler; the
// handler itself is called on the reporting thread, so a handler shared by
// several decoding threads guards its own state.

#include <cstdarg>
#include <functional>
#include <string>

enum class MessageLevel {
    info,    // progress a program may show ("Added zip source: ...")
    warning, // the result is usable, but something was left out or mended
    error    // the call failed; its failure result follows
};

// level, the reporting subsystem ("texture", "model", "files", "rar",
// "glext", "glsl", "mesh", "window", "system") and the text without a
// trailing line feed.
using MessageHandler = std::function<void(MessageLevel level, const char* source, const char* text)>;

// An empty handler restores the default (stdout for information, stderr
// for the rest).
void setMessageHandler(MessageHandler handler);

// printf-style checking of the framework's message formats. The Windows
// build formats with MinGW's own C99 printf (it defines
// __USE_MINGW_ANSI_STDIO), which takes %zu and %lld as everywhere else.
#if defined(__MINGW32__)
#define DEMOKIT_PRINTF_FORMAT(formatIndex, firstArgument) \
    __attribute__((format(gnu_printf, formatIndex, firstArgument)))
#elif defined(__GNUC__) || defined(__clang__)
#define DEMOKIT_PRINTF_FORMAT(formatIndex, firstArgument) \
    __attribute__((format(printf, formatIndex, firstArgument)))
#else
#define DEMOKIT_PRINTF_FORMAT(formatIndex, firstArgument)
#endif

// Formats as printf does and hands the text to the handler. A trailing line
// feed in format is dropped, so that texts may be written as they print.
void reportMessage(MessageLevel level, const char* source, const char* format, ...) DEMOKIT_PRINTF_FORMAT(3, 4);
void reportMessageV(MessageLevel level, const char* source, const char* format, va_list arguments);

// The text of the most recent error reported on the calling thread, or an
// empty text when there has been none since the thread started or since
// clearLastMessage.
std::string lastMessage();
void clearLastMessage();
