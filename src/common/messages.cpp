// Library messages: formatting and the installed handler.
#include "common/messages.hpp"

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

#include "telva_messages.h"

namespace telva {
namespace {

// The installed handler and its user pointer; a null handler means the C standard output.
// Read and written under the lock; the handler itself is called outside it, so a handler
// that sets another handler does not deadlock.
struct Sink {
    telva_message_handler handler = nullptr;
    void *user = nullptr;
};
std::mutex g_sink_lock;
Sink g_sink;

} // namespace

void message(const char *format, ...) {
    std::va_list args;
    va_start(args, format);
    std::va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text;
    try {
        if (n > 0) text.resize(static_cast<std::size_t>(n));
    } catch (...) {
        // No memory for the text: print it as it is formatted, to the standard output.
        std::vfprintf(stdout, format, again);
        va_end(again);
        return;
    }
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);

    Sink sink;
    {
        const std::lock_guard<std::mutex> hold(g_sink_lock);
        sink = g_sink;
    }
    if (sink.handler != nullptr) {
        sink.handler(text.c_str(), sink.user);
    } else {
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
}

} // namespace telva

extern "C" TELVA_API void telva_set_message_handler(telva_message_handler handler, void *user) {
    const std::lock_guard<std::mutex> hold(telva::g_sink_lock);
    telva::g_sink = {handler, handler != nullptr ? user : nullptr};
}
