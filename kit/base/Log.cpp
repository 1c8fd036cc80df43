#include "kit/base/Log.hpp"

#include "kit/base/Unicode.hpp"

#include <cstdint>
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

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

void appendHex(std::string& out, std::uint32_t value, int digits) {
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out.push_back(hexDigits[(value >> shift) & 0xf]);
}

// Characters that would change how the rest of a line reads without being
// seen: C1 controls (a terminal may take U+009B as the start of an escape
// sequence), and the zero-width and direction marks, embeddings, overrides
// and isolates that can reorder a line or hide part of it.
bool isHiddenFormatting(char32_t c) {
    return (c >= 0x80 && c <= 0x9f) || (c >= 0x200b && c <= 0x200f) || (c >= 0x202a && c <= 0x202e) ||
           (c >= 0x2060 && c <= 0x2069) || c == 0xfeff;
}

}  // namespace

std::string Log::escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            switch (c) {
                case '\n': out += "\\n"; break;
                case '\r': out += "\\r"; break;
                case '\t': out += "\\t"; break;
                case '\\': out += "\\\\"; break;
                default:
                    if (c < 0x20 || c == 0x7f) {
                        out += "\\x";
                        appendHex(out, c, 2);
                    } else {
                        out.push_back(static_cast<char>(c));
                    }
            }
            ++i;
            continue;
        }
        const auto decoded = decodeUTF8At(text, i);
        if (!decoded) {
            // A stray byte of a broken sequence: a terminal that is not
            // reading UTF-8 could take it for a C1 control.
            out += "\\x";
            appendHex(out, c, 2);
            ++i;
            continue;
        }
        if (isHiddenFormatting(decoded->value)) {
            out += "\\u";
            appendHex(out, decoded->value, 4);
        } else {
            out.append(text.substr(i, decoded->length));
        }
        i += decoded->length;
    }
    return out;
}

}  // namespace vel
