#include "kit/base/Log.hpp"

#include <cstdio>
#include <mutex>

namespace vel {

namespace {

std::mutex& logMutex() {
    static std::mutex mutex;
    return mutex;
}
std::shared_ptr<LogWriter> currentWriter;
Log::Sink currentSink;

}  // namespace

void Log::setWriter(std::shared_ptr<LogWriter> writer) {
    std::lock_guard lock(logMutex());
    currentWriter = std::move(writer);
}

void Log::setSink(Sink sink) {
    std::lock_guard lock(logMutex());
    currentSink = std::move(sink);
}

void Log::write(std::string_view category, std::string_view line) {
    Sink sink;
    std::shared_ptr<LogWriter> writer;
    {
        std::lock_guard lock(logMutex());
        sink = currentSink;
        writer = currentWriter;
        if (!writer) {
            std::fprintf(stdout, "[host] %.*s\n", static_cast<int>(line.size()), line.data());
            std::fflush(stdout);
        }
    }
    if (writer) writer->write(category, line);
    if (sink) sink(category, line);
}

std::string Log::escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        switch (c) {
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\\': out += "\\\\"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    static constexpr char digits[] = "0123456789abcdef";
                    out += "\\x";
                    out.push_back(digits[c >> 4]);
                    out.push_back(digits[c & 0xf]);
                } else {
                    out.push_back(static_cast<char>(c));
                }
        }
    }
    return out;
}

}  // namespace vel
