// The record cipher against raw OpenSSL on the same buffers, and a whole
// session-mode handshake over loopback TCP against a bare TCP connect.
#include "bench/BenchCrypto.hpp"
#include "bench/BenchLength.hpp"
#include "kit/base/SerialQueue.hpp"
#include "kit/protocol/secure/RecordCipher.hpp"
#include "kit/protocol/secure/SecureChannel.hpp"
#include "kit/protocol/transport/FramedConnection.hpp"
#include "kit/protocol/transport/TcpTransport.hpp"

#include <asio/connect.hpp>
#include <asio/ip/tcp.hpp>
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <future>
#include <vector>

using namespace vel;
using vel::testing::benchLength;

namespace {

// The plaintext bytes of one record in each of the cipher cases, so their byte rates compare
// directly.
constexpr std::size_t recordSize = 64 * 1024;
// Passed as both keys of each RecordCipher, so what one seals the other can open whichever
// direction each key serves.
const Bytes sendKey(32, 0x11);

// Aborts in every build, where an assert would vanish under NDEBUG and take the OpenSSL calls
// written inside its argument with it.
void require(bool ok) {
    if (!ok) std::abort();
}

// Baseline: one EVP context per direction, nonce from a counter, exactly what
// a hand-written caller of OpenSSL would do.
void BM_RawOpenSSL_SealOpen64KiB(benchmark::State& state) {
    // ChaCha20 keeps the length, so the sealed buffer needs only 16 bytes more, for the Poly1305
    // tag: 65536 + 16 = 65552.
    Bytes plaintext(recordSize, 0x42), sealed(recordSize + 16), opened(recordSize);
    EVP_CIPHER_CTX* enc = EVP_CIPHER_CTX_new();
    EVP_CIPHER_CTX* dec = EVP_CIPHER_CTX_new();
    // Cipher and key are set once, outside the timing. The loop passes null for both, which keeps
    // them and changes the nonce alone.
    require(EVP_EncryptInit_ex(enc, EVP_chacha20_poly1305(), nullptr, sendKey.data(), nullptr) == 1);
    require(EVP_DecryptInit_ex(dec, EVP_chacha20_poly1305(), nullptr, sendKey.data(), nullptr) == 1);
    std::uint64_t counter = 0;
    for (auto _ : state) {
        std::uint8_t nonce[12] = {};
        // The counter goes big-endian into the last eight bytes and the first four stay zero: a
        // counter of 258 gives nonce[10] = 1 and nonce[11] = 2.
        for (int i = 0; i < 8; ++i) nonce[4 + i] = static_cast<std::uint8_t>(counter >> (56 - 8 * i));
        ++counter;
        int n = 0;
        require(EVP_EncryptInit_ex(enc, nullptr, nullptr, nullptr, nonce) == 1);
        require(EVP_EncryptUpdate(enc, sealed.data(), &n, plaintext.data(), static_cast<int>(recordSize)) == 1);
        require(EVP_EncryptFinal_ex(enc, sealed.data() + n, &n) == 1);
        // The tag exists only after the final call, and is kept directly behind the ciphertext.
        require(EVP_CIPHER_CTX_ctrl(enc, EVP_CTRL_AEAD_GET_TAG, 16, sealed.data() + recordSize) == 1);
        require(EVP_DecryptInit_ex(dec, nullptr, nullptr, nullptr, nonce) == 1);
        require(EVP_DecryptUpdate(dec, opened.data(), &n, sealed.data(), static_cast<int>(recordSize)) == 1);
        // The expected tag has to be in place before the final call, which returns 1 only when it
        // matches; a mismatch therefore aborts the run.
        require(EVP_CIPHER_CTX_ctrl(dec, EVP_CTRL_AEAD_SET_TAG, 16, sealed.data() + recordSize) == 1);
        require(EVP_DecryptFinal_ex(dec, opened.data() + n, &n) == 1);
        benchmark::DoNotOptimize(opened.data());
    }
    EVP_CIPHER_CTX_free(enc);
    EVP_CIPHER_CTX_free(dec);
    // Each plaintext byte counts once although it is both sealed and opened, so the rate is that
    // of the round trip.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * recordSize));
}
BENCHMARK(BM_RawOpenSSL_SealOpen64KiB);

// The byte-string interface: a new record and a new plaintext each time.
void BM_RecordCipher_SealOpen64KiB(benchmark::State& state) {
    Bytes plaintext(recordSize, 0x42);
    // Both ciphers live through the whole run, so setting them up stays outside the timing.
    RecordCipher sender(sendKey, sendKey), receiver(sendKey, sendKey);
    for (auto _ : state) {
        auto record = sender.seal(plaintext);
        auto opened = receiver.open(record);
        benchmark::DoNotOptimize(opened.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * recordSize));
}
BENCHMARK(BM_RecordCipher_SealOpen64KiB);

// The channel's path: sealed behind a frame header, the record taken out of
// the frame as a receiving connection does, opened there into type and payload.
void BM_RecordCipher_SealIntoOpenInPlace64KiB(benchmark::State& state) {
    // One type byte and 65535 payload bytes make up the same 65536 as in the other cases. The
    // buffers live outside the loop so that their storage can serve again.
    Bytes payload(recordSize - 1, 0x42), frame, record;
    const std::uint8_t type[1] = {0x20};
    RecordCipher sender(sendKey, sendKey), receiver(sendKey, sendKey);
    for (auto _ : state) {
        frame.clear();
        sender.sealInto(type, payload, frame, 4);
        // Skips the 4 header bytes. The copy is part of the measured path, and gives openInPlace a
        // buffer of its own to overwrite.
        record.assign(frame.begin() + 4, frame.end());
        benchmark::DoNotOptimize(receiver.openInPlace(record));
        benchmark::DoNotOptimize(record.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * recordSize));
}
BENCHMARK(BM_RecordCipher_SealIntoOpenInPlace64KiB);

// Takes its own copy because nth_element reorders it. An even count gives the upper middle: of 300
// samples, index 150, the 151st smallest. No samples give 0.
double medianMs(std::vector<double> samples) {
    if (samples.empty()) return 0;
    std::nth_element(samples.begin(), samples.begin() + samples.size() / 2, samples.end());
    return samples[samples.size() / 2];
}

// A listener on a port the system picks, read back for the dialling side. Member order matters:
// the acceptor needs the queue's context, so the queue is built first and destroyed last, and the
// port can be read only once the acceptor is bound. The destructor closes the acceptor on the
// queue, where its handlers run, and waits for that.
struct Loopback {
    SerialQueue queue{"bench-loopback"};
    asio::ip::tcp::acceptor acceptor{queue.context(),
                                     asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
    std::uint16_t port = acceptor.local_endpoint().port();
    ~Loopback() {
        queue.sync([this] { acceptor.close(); });
    }
};

// Baseline: a bare TCP connection made and accepted on the same loopback.
void BM_TcpConnectBaseline(benchmark::State& state) {
    Loopback loop;
    std::vector<double> samples;
    for (auto _ : state) {
        std::promise<void> done;
        // Counted without a lock, as both handlers run on the queue's context. Whichever finishes
        // second ends the wait.
        int sides = 0;
        asio::ip::tcp::socket accepted(loop.queue.context()), dialled(loop.queue.context());
        const auto start = std::chrono::steady_clock::now();
        loop.queue.async([&] {
            loop.acceptor.async_accept(accepted, [&](const asio::error_code& error) {
                require(!error);
                if (++sides == 2) done.set_value();
            });
            dialled.async_connect(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), loop.port),
                                  [&](const asio::error_code& error) {
                                      require(!error);
                                      if (++sides == 2) done.set_value();
                                  });
        });
        // The handlers hold references to this iteration's locals, so the iteration must not go on
        // before both have run.
        done.get_future().wait();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        samples.push_back(elapsed.count() * 1000);
        // The sockets close on the queue before they leave scope. The elapsed time is already
        // taken, so this is not measured.
        loop.queue.sync([&] {
            asio::error_code ignored;
            accepted.close(ignored);
            dialled.close(ignored);
        });
    }
    state.counters["median_ms"] = medianMs(samples);
}
// Manual time counts only what SetIterationTime was given. The report is in microseconds, the
// median_ms counter in milliseconds.
BENCHMARK(BM_TcpConnectBaseline)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(benchLength(300, 3));

// Dial, accept, both hellos, keys on both sides: until both channels are
// established.
void BM_SessionHandshakeLoopback(benchmark::State& state) {
    Loopback loop;
    // Both sides get this same key: the client at its start, the host through its decision on the
    // hello.
    const Bytes key(32, 0x77);
    std::vector<double> samples;
    for (auto _ : state) {
        std::promise<void> done;
        int established = 0;
        std::shared_ptr<SecureChannel> host, client;
        auto onEstablished = [&] {
            if (++established == 2) done.set_value();
        };
        const auto start = std::chrono::steady_clock::now();
        loop.queue.async([&] {
            loop.acceptor.async_accept([&](const asio::error_code& error, asio::ip::tcp::socket socket) {
                require(!error);
                // The host's channel exists only once the accept handler has run. Its callback is
                // set before it starts, so that establishment cannot be missed.
                host = SecureChannel::make(
                    FramedConnection::make(TcpTransport::accepted(std::move(socket)), loop.queue),
                    SecureChannel::Role::host);
                host->setOnEstablished(onEstablished);
                host->startHost("7f26727889d2c6f4", "Bench Host",
                                [&](const HandshakeHello&) { return SecureChannel::HostDecision::accept(key); });
            });
            client = SecureChannel::make(FramedConnection::dial(loop.queue, "127.0.0.1", loop.port),
                                         SecureChannel::Role::client);
            client->setOnEstablished(onEstablished);
            client->startClient(HandshakeMode::session, "bench-phone", "Bench Phone", key);
        });
        // Both channels have reported by now, so host and client are set and the teardown can use
        // them unchecked.
        done.get_future().wait();
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(elapsed.count());
        samples.push_back(elapsed.count() * 1000);
        // Ends and releases both channels on the queue they work on; sync returns only afterwards,
        // while the locals their callbacks refer to still exist.
        loop.queue.sync([&] {
            host->fail(nullptr);
            client->fail(nullptr);
            host.reset();
            client.reset();
        });
    }
    state.counters["median_ms"] = medianMs(samples);
}
BENCHMARK(BM_SessionHandshakeLoopback)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(benchLength(300, 3));

}  // namespace
