/*
 * Formats error lines as "where: message" in a fixed buffer and passes each one to a single sink.
 * When no sink is set, lines go to the debugger output on Windows and to stderr elsewhere. One
 * lock guards the sink and its context and stays held while a line is emitted, so a sink sees one
 * line at a time and SetLogSink never swaps it during a call. LogCaughtException describes the
 * exception currently being handled.
 */
#include "base/log.h"

#include <cstdio>
#include <exception>

#include "base/platform.h"
#include "base/thread.h"

namespace {

// Constant-initialised: a line logged while statics are torn down still finds them.
CriticalSection g_lock;
LogSink g_sink = nullptr;
void* g_sinkContext = nullptr;

void Emit(const char* line) {
    SingleLock hold(&g_lock);
    if (g_sink) {
        g_sink(line, g_sinkContext);
        return;
    }
#ifdef _WIN32
    char out[kLogLineSize + 1];
    std::snprintf(out, sizeof out, "%s\n", line);
    OutputDebugStringA(out);
#else
    std::fprintf(stderr, "velmora: %s\n", line);
#endif
}

}  // namespace

void LogErrorV(const char* where, const char* fmt, va_list args) {
    char line[kLogLineSize];
    // The prefix is written first. A message that overruns kLogLineSize is cut, and if the prefix
    // alone fills the buffer the message is dropped.
    int used = std::snprintf(line, sizeof line, "%s: ", where ? where : "?");
    if (used < 0) used = 0;
    if (size_t(used) < sizeof line) std::vsnprintf(line + used, sizeof line - size_t(used), fmt ? fmt : "", args);
    Emit(line);
}

void LogError(const char* where, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    LogErrorV(where, fmt, args);
    va_end(args);
}

void LogCaughtException(const char* where, const char* about) {
    // With about "read" the line becomes "read: caught ..."; without about, both it and the
    // separator are empty.
    const char* sep = about ? ": " : "";
    if (!about) about = "";
    std::exception_ptr caught = std::current_exception();
    // Called outside a catch handler there is no current exception, and the line says so.
    if (!caught) {
        LogError(where, "%s%sno exception", about, sep);
        return;
    }
    try {
        // Rethrowing the stored exception is how its type is learned; the handlers try
        // std::exception, then int, then anything else.
        std::rethrow_exception(caught);
    } catch (const std::exception& e) {
        LogError(where, "%s%scaught %s", about, sep, e.what());
    } catch (int value) {
        LogError(where, "%s%scaught the integer %d", about, sep, value);
    } catch (...) {
        LogError(where, "%s%scaught an exception of another type", about, sep);
    }
}

LogSink SetLogSink(LogSink sink, void* context, void** previousContext) {
    SingleLock hold(&g_lock);
    LogSink previous = g_sink;
    // previousContext lets a caller later restore the earlier sink and its context together.
    if (previousContext) *previousContext = g_sinkContext;
    g_sink = sink;
    g_sinkContext = context;
    return previous;
}
