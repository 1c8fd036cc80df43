// Arbitrary byte streams in arbitrary chunks through a framed connection's
// receive path, in frame and line mode, with callbacks that close, replace
// the consumer or switch framing mid-pass. What the connection delivers is
// compared with a plain model of the wire format.
#include "kit/base/ManualQueue.hpp"
#include "kit/base/Unicode.hpp"
#include "kit/protocol/transport/FramedConnection.hpp"
#include "kit/protocol/transport/MemoryTransport.hpp"
#include "kit/protocol/VelProtocol.hpp"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace vel;

namespace {

struct Options {
    bool framing;
    bool lateConsumer;   // the consumer is set only after every chunk arrived
    bool switchOnLine;   // the line waiter switches to frames
    bool closeOnFF;      // a payload starting with 0xFF closes from its callback
    bool replaceOnOdd;   // a payload of odd length replaces the frame consumer
    bool finish;         // the peer ends its stream after the chunks
};

void require(bool condition, const char* what) {
    if (!condition) {
        std::fprintf(stderr, "framed receive: %s\n", what);
        std::abort();
    }
}

std::string lineText(const Bytes& bytes) { return std::string(trimWhitespaceAndNewlines(decodeUTF8Lossy(bytes))); }

// The wire format as stated, fed the same receives.
struct Model {
    Options options;
    std::vector<std::string> events;
    Bytes buffer;
    bool framing;
    bool consumer;
    bool closed = false;
    int tag = 0;

    explicit Model(Options o) : options(o), framing(o.framing), consumer(!o.lateConsumer) {}

    void close(const std::string& why) {
        events.push_back("close:" + why);
        closed = true;
    }

    void receive(const Bytes& chunk) {
        if (closed) return;
        buffer.insert(buffer.end(), chunk.begin(), chunk.end());
        process();
    }

    void process() {
        while (!closed && consumer) {
            if (framing) {
                if (buffer.size() < 4) return;
                const std::uint64_t n = (std::uint64_t{buffer[0]} << 24) | (std::uint64_t{buffer[1]} << 16) |
                                        (std::uint64_t{buffer[2]} << 8) | buffer[3];
                if (n > static_cast<std::uint64_t>(VelProtocol::maxFrameSize)) {
                    close("frame too large (" + std::to_string(n) + " bytes)");
                    return;
                }
                if (buffer.size() - 4 < n) return;
                Bytes payload(buffer.begin() + 4, buffer.begin() + 4 + static_cast<std::ptrdiff_t>(n));
                buffer.erase(buffer.begin(), buffer.begin() + 4 + static_cast<std::ptrdiff_t>(n));
                events.push_back("f" + std::to_string(tag) + ":" + hexString(payload));
                if (options.closeOnFF && !payload.empty() && payload[0] == 0xFF) {
                    close("none");
                    return;
                }
                if (options.replaceOnOdd && payload.size() % 2 == 1) tag ^= 1;
            } else {
                std::size_t newline = 0;
                while (newline < buffer.size() && buffer[newline] != 0x0A) ++newline;
                if (newline == buffer.size()) {
                    if (buffer.size() > FramedConnection::maxLineLength) close("relay preamble too long");
                    return;
                }
                events.push_back("l:" + lineText(Bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(newline))));
                buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(newline) + 1);
                if (options.switchOnLine) framing = true;
            }
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint8_t flags = data[0];
    const Options options{(flags & 1) != 0, (flags & 2) != 0, (flags & 4) != 0,
                          (flags & 8) != 0, (flags & 16) != 0, (flags & 32) != 0};
    // The rest is a list of chunks, each led by its length (one byte; a
    // length of 255 takes the next byte as a multiplier of 64).
    std::vector<Bytes> chunks;
    std::size_t at = 1;
    while (at < size) {
        std::size_t length = data[at++];
        if (length == 255 && at < size) length = std::size_t{data[at++]} * 64;
        length = std::min(length, size - at);
        chunks.emplace_back(data + at, data + at + length);
        at += length;
    }

    ManualQueue queue;
    auto [transport, peer] = MemoryTransport::make(queue);
    auto connection = FramedConnection::make(std::move(transport), queue, options.framing);
    std::vector<std::string> events;
    int closeCount = 0;

    // Two frame consumers that differ only in their tag; an odd payload
    // hands over to the other one from inside the callback.
    std::function<void(Bytes)> handlers[2];
    std::function<void(std::string)> onLine;
    for (int handlerTag = 0; handlerTag < 2; ++handlerTag) {
        handlers[handlerTag] = [&, handlerTag](Bytes payload) {
            require(closeCount == 0, "frame after close");
            events.push_back("f" + std::to_string(handlerTag) + ":" + hexString(payload));
            if (options.closeOnFF && !payload.empty() && payload[0] == 0xFF) {
                connection->close();
                return;
            }
            if (options.replaceOnOdd && payload.size() % 2 == 1) connection->setOnFrame(handlers[1 - handlerTag]);
        };
    }
    auto& onFrame = handlers[0];
    onLine = [&](std::string line) {
        require(closeCount == 0, "line after close");
        events.push_back("l:" + line);
        if (options.switchOnLine) {
            connection->enableFraming();
            connection->setOnFrame(onFrame);
        } else {
            connection->readLine(onLine);
        }
    };
    const auto setConsumer = [&] {
        if (options.framing) {
            connection->setOnFrame(onFrame);
        } else {
            connection->readLine(onLine);
        }
    };

    connection->setOnClose([&](ErrorPtr error) {
        ++closeCount;
        events.push_back("close:" + (error ? error->description() : std::string("none")));
    });
    if (!options.lateConsumer) setConsumer();
    connection->start();
    queue.runUntilIdle();

    Model model(options);
    for (const auto& chunk : chunks) {
        peer->deliver(chunk);
        queue.runUntilIdle();
        model.receive(chunk);
    }
    if (options.lateConsumer) {
        setConsumer();
        queue.runUntilIdle();
        model.consumer = true;
        model.process();
    }
    if (options.finish) {
        peer->finish();
        queue.runUntilIdle();
        if (!model.closed) model.close("connection closed");
    }
    require(closeCount <= 1, "onClose ran twice");
    require(events == model.events, "delivered events differ from the model");
    require(connection->bytesInFlight() == 0, "bytes in flight without sends");
    return 0;
}
