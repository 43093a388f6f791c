/*
 * Formats messages and passes them to the program's handler, or to the standard streams when none
 * is set. The handler is shared by all threads behind a mutex, while the last error text is kept
 * per thread and needs no lock.
 */
#include "system/Message.h"

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

namespace {

std::mutex handlerMutex;
// Shared so that a report runs the handler it found even while another
// thread replaces it.
std::shared_ptr<const MessageHandler> currentHandler;

thread_local std::string lastError;

void printToStandardStreams(MessageLevel level, const char*, const char* text)
{
    FILE* stream = level == MessageLevel::info ? stdout : stderr;
    std::fputs(text, stream);
    std::fputc('\n', stream);
    if (stream == stdout)
        std::fflush(stdout);
}

std::string format(const char* format, va_list arguments)
{
    // Shorter texts need no heap buffer: 511 characters still fit with the terminator, 512 take
    // the second pass. Formatting uses up an argument list, so the first pass works on a copy.
    char small[512];
    va_list copy;
    va_copy(copy, arguments);
    const int length = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (length < 0)
        return std::string();
    if (static_cast<size_t>(length) < sizeof small)
        return std::string(small, static_cast<size_t>(length));
    std::vector<char> large(static_cast<size_t>(length) + 1);
    std::vsnprintf(large.data(), large.size(), format, arguments);
    return std::string(large.data(), static_cast<size_t>(length));
}

} // namespace

void setMessageHandler(MessageHandler handler)
{
    std::shared_ptr<const MessageHandler> replacement;
    // An empty handler leaves the pointer null, which is what selects the standard streams.
    if (handler)
        replacement = std::make_shared<const MessageHandler>(std::move(handler));
    std::lock_guard<std::mutex> lock(handlerMutex);
    currentHandler = std::move(replacement);
}

void reportMessage(MessageLevel level, const char* source, const char* formatText, ...)
{
    va_list arguments;
    va_start(arguments, formatText);
    reportMessageV(level, source, formatText, arguments);
    va_end(arguments);
}

void reportMessageV(MessageLevel level, const char* source, const char* formatText, va_list arguments)
{
    std::string text = format(formatText ? formatText : "", arguments);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    // Stored before the handler runs, so a handler that calls lastMessage already sees this error.
    if (level == MessageLevel::error)
        lastError = text;

    std::shared_ptr<const MessageHandler> handler;
    {
        // The lock covers only the copy of the pointer. Held during the call, it would deadlock a
        // handler that reports a message itself.
        std::lock_guard<std::mutex> lock(handlerMutex);
        handler = currentHandler;
    }
    if (handler)
        (*handler)(level, source ? source : "", text.c_str());
    else
        printToStandardStreams(level, source, text.c_str());
}

std::string lastMessage()
{
    return lastError;
}

void clearLastMessage()
{
    lastError.clear();
}
