// Whatever a host sends during a session, the phone client decodes it or
// drops it and ends in a clear state: records of any type and content
// arrive sealed on a real channel, with time passing between them.
//
// Input: records of [op][length u16 big-endian][payload]; op 0xFF lets
// (length mod 32) × 0.5 s pass instead of sending.
#include "kit/base/ManualQueue.hpp"
#include "kit/client/VelClient.hpp"
#include "kit/media/CursorShape.hpp"
#include "kit/media/VideoFrame.hpp"
#include "kit/protocol/secure/VelCrypto.hpp"
#include "kit/protocol/transport/MemoryTransport.hpp"

#include <cstddef>
#include <cstdint>

using namespace vel;

namespace {

// The host's accept decision and the phone's PairedHost both carry this one secret, so the two
// ends of the handshake agree.
const Bytes secret(32, 0x17);
const std::string hostID = "00112233445566778899aabbccddeeff";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Client, link and host channel share this queue, and the runUntilIdle and advance calls below
    // drive it, so the fuzzer decides when work runs and time passes.
    auto queue = std::make_shared<ManualQueue>("velmora.client");
    std::shared_ptr<SecureChannel> host;
    // Runs when the client dials. It joins the two sides in memory instead of opening a socket:
    // the first end goes back to the client, the second carries the host channel. `host` is
    // captured by reference, so another dial replaces it and later records go out on the newest
    // channel.
    Connector connector(*queue, [&](const std::string&, std::uint16_t, bool framing) {
        auto link = MemoryTransport::pair(*queue);
        host = SecureChannel::make(FramedConnection::make(std::move(link.second), *queue), SecureChannel::Role::host);
        host->startHost(VelCrypto::lanTag(hostID), "Desk",
                        [](const HandshakeHello&) { return SecureChannel::HostDecision::accept(secret); });
        return FramedConnection::make(std::move(link.first), *queue, framing);
    });
    auto client = VelClient::make({"a1b2c3d4e5f60718293a4b5c6d7e8f90", "Phone"}, {queue, connector});

    // Every callback looks at what it was given.
    std::size_t seen = 0;
    client->onState = [&](const ClientState& s) { seen += s.text().size(); };
    client->onHostInfo = [&](const HostInfo& i) { seen += i.hostName.size(); };
    client->onVideoFrame = [&](const VideoFrame& f) { seen += f.payload.size(); };
    client->onAudioConfig = [&](const AudioConfig& c) { seen += static_cast<std::size_t>(c.channels); };
    client->onAudioPacket = [&](const Bytes& b) { seen += b.size(); };
    client->onClipboard = [&](const std::string& t) { seen += t.size(); };
    client->onRoundTrip = [&](double ms) { seen += ms > 0; };
    client->onCursor = [&](float x, float y) { seen += x < y; };
    client->onFileResult = [&](const FileResult& r) { seen += r.detail.size(); };
    client->onFrontApp = [&](const FrontAppInfo& a) { seen += a.name.size(); };
    client->onCursorShape = [&](const CursorShape& c) { seen += c.png.size(); };
    client->onKeyboardLayout = [&](const MacKeyboardInfo& k) { seen += k.caps.size(); };
    client->onAppList = [&](const std::vector<MacApp>& apps) { seen += apps.size(); };
    client->onDisplayPreview = [&](std::uint32_t, const Bytes& jpeg) { seen += jpeg.size(); };
    client->onAppIcon = [&](const std::string& id, const Bytes& png) { seen += id.size() + png.size(); };
    client->onMacNotice = [&](const MacNotice& n) { seen += n.prompt; };
    client->onSpaces = [&](const MacSpaces& s) { seen += s.spaces.size(); };
    client->onStatus = [&](const MacStatus& s) { seen += s.hostName.size(); };

    client->connect(PairedHost(hostID, "Desk", secret, std::nullopt, std::nullopt, std::nullopt, Date{}),
                    ClientRoute::direct(NetworkEndpoint::hostPort("127.0.0.1", 7701)), ClientInfo{});
    queue->runUntilIdle();
    // The records below reach the session code only once the handshake is done, so a client that
    // is not connected here counts as a failure.
    if (client->state() != ClientState::connected(PathKind::lan)) __builtin_trap();

    std::size_t offset = 0;
    // A header takes three bytes; one or two bytes left over at the end are ignored.
    while (offset + 3 <= size) {
        const std::uint8_t op = data[offset];
        const std::size_t length = (std::size_t{data[offset + 1]} << 8) | data[offset + 2];
        offset += 3;
        if (op == 0xFF) {
            // The remainder keeps one pause between 0 and 15.5 s: length 33 gives 33 % 32 = 1, so
            // 0.5 s.
            queue->advance(seconds(0.5 * static_cast<double>(length % 32)));
            continue;
        }
        // A length may promise more than is left: 500 with 20 bytes remaining sends those 20. The
        // loop condition keeps offset within size, so the subtraction cannot wrap.
        const std::size_t take = std::min(length, size - offset);
        host->sendOnQueue(static_cast<MessageType>(op), ByteSpan(data + offset, take));
        offset += take;
        // Drained per record, so the client has dealt with one before the next is sent.
        queue->runUntilIdle();
    }
    // No record is sent during these 30 s, so the client has to give the session up by itself if
    // it has not ended already.
    queue->advance(seconds(30));
    // A session that was not kept alive has ended with a reason.
    const auto kind = client->state().kind();
    if (kind != ClientState::Case::failed && kind != ClientState::Case::closed) __builtin_trap();
    (void)seen;
    return 0;
}
