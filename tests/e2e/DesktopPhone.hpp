#pragma once

// The kit's own phone client for tests that look at what a host streams:
// it pairs, connects over loopback and records the colour at the centre of
// every picture it decodes.

#include "kit/base/SerialQueue.hpp"
#include "kit/client/VelClient.hpp"
#include "kit/media/CursorShape.hpp"
#include "kit/media/decoding/H264Decoder.hpp"
#include "kit/media/H264Depacketizer.hpp"
#include "kit/media/VideoFrame.hpp"
#include "kit/protocol/secure/VelCrypto.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

namespace vel::testing {

struct PhoneSeen {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<PairedHost> paired;
    bool connected = false;
    std::vector<std::uint32_t> centreColours;  // 0xRRGGBB of each decoded picture's centre
    std::vector<CursorShape> shapes;
    std::vector<HostInfo> hostInfos;
    // The latest decoded picture and the keyboard layouts received.
    std::shared_ptr<const PixelBuffer> latest;
    std::size_t keyboardLayouts = 0;

    template <typename F>
    void change(F f) {
        {
            std::lock_guard lock(mutex);
            f();
        }
        changed.notify_all();
    }
    template <typename F>
    bool waitUntil(F done, std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, timeout, [&] { return done(); });
    }
};

// Colours equal but for the codec's rounding.
inline bool nearColour(std::uint32_t a, std::uint32_t b) {
    for (int shift : {0, 8, 16}) {
        if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > 6) return false;
    }
    return true;
}

struct DesktopPhone {
    std::shared_ptr<SerialQueue> queue = std::make_shared<SerialQueue>("velmora.client");
    std::shared_ptr<VelClient> client;
    std::shared_ptr<PhoneSeen> seen = std::make_shared<PhoneSeen>();
    std::string name = "Desktop Phone";

    // Pairs with the host on `port`; false when no pairing came back.
    bool pair(std::uint16_t port) {
        port_ = port;
        client = VelClient::make({VelCrypto::newID(), name}, {queue, Connector::tcp(*queue)});
        std::weak_ptr<PhoneSeen> weak = seen;
        auto depacketizer = std::make_shared<H264Depacketizer>();
        auto decoder = std::make_shared<H264Decoder>();
        client->onState = [weak](const ClientState& state) {
            if (auto s = weak.lock(); s && state.kind() == ClientState::Case::connected)
                s->change([&] { s->connected = true; });
        };
        client->onPaired = [weak](const PairedHost& h) {
            if (auto s = weak.lock()) s->change([&] { s->paired = h; });
        };
        client->onHostInfo = [weak](const HostInfo& info) {
            if (auto s = weak.lock()) s->change([&] { s->hostInfos.push_back(info); });
        };
        client->onCursorShape = [weak](const CursorShape& shape) {
            if (auto s = weak.lock()) s->change([&] { s->shapes.push_back(shape); });
        };
        client->onKeyboardLayout = [weak](const MacKeyboardInfo&) {
            if (auto s = weak.lock()) s->change([&] { ++s->keyboardLayouts; });
        };
        client->onVideoFrame = [weak, depacketizer, decoder](const VideoFrame& frame) {
            auto s = weak.lock();
            if (!s) return;
            decoder->onImage = [&](std::shared_ptr<const PixelBuffer> image, std::int64_t) {
                const auto* p = image->data(0) + (image->height() / 2) * image->bytesPerRow(0) + (image->width() / 2) * 4;
                const std::uint32_t rgb = std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
                s->change([&] {
                    s->centreColours.push_back(rgb);
                    s->latest = image;
                });
            };
            try {
                if (auto sample = depacketizer->sampleBuffer(frame, true)) decoder->decode(*sample);
            } catch (const Error&) {
            }
        };
        client->pair(NetworkEndpoint::hostPort("127.0.0.1", port));
        return seen->waitUntil([&] { return seen->paired.has_value(); });
    }

    // Starts a session on the paired host; false when it never connected.
    bool connect() {
        ClientInfo info;
        info.viewportWidth = 1170;
        info.viewportHeight = 2532;
        info.localPointer = true;
        return connect(std::move(info));
    }
    // The same with the phone's own wishes.
    bool connect(ClientInfo info) {
        info.deviceName = name;
        info.appVersion = "e2e";
        {
            std::lock_guard lock(seen->mutex);
            seen->connected = false;
        }
        std::optional<PairedHost> paired;
        {
            std::lock_guard lock(seen->mutex);
            paired = seen->paired;
        }
        if (!paired) return false;
        client->connect(*paired, ClientRoute::direct(NetworkEndpoint::hostPort("127.0.0.1", port_)), info);
        return seen->waitUntil([&] { return seen->connected; });
    }

    // Whether a picture from the `from`th on shows `rgb` at its centre, within 20 s.
    bool sawColour(std::uint32_t rgb, std::size_t from) {
        return seen->waitUntil([&] {
            for (std::size_t i = from; i < seen->centreColours.size(); ++i) {
                if (nearColour(seen->centreColours[i], rgb)) return true;
            }
            return false;
        });
    }
    std::size_t picturesSoFar() {
        std::lock_guard lock(seen->mutex);
        return seen->centreColours.size();
    }

    // Ends the session (on purpose when `ended`) and lets the client go.
    void end(bool ended = true) {
        if (!client) return;
        client->disconnect(ended);
        queue->sync([this] { client.reset(); });
    }

private:
    std::uint16_t port_ = 0;
};

}  // namespace vel::testing
