// The receive and send paths of the packet codec against raw mbed TLS AES-128-CBC.
#include <mbedtls/aes.h>

#include <array>
#include <cstring>

#include "proto/frame.hpp"
#include "proto/message_sign.hpp"
#include "proto/packets.hpp"
#include "proto/payload_cipher.hpp"
#include "ratio_reporter.hpp"
#include "testing/server_codec.hpp"

namespace {

using namespace qv::proto;

// The AES calls take exactly 16 bytes each for the key and the IV, so both strings must stay 16
// characters long. The raw baselines and the codec benchmarks share them, which keeps the cipher
// work comparable.
const std::string kKey = "0123456789abcdef";
const std::string kIv = "fedcba9876543210";

// Repeats a to z: index 25 gives 'z' and index 26 starts again at 'a'.
std::string filler(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) {
        s[i] = static_cast<char>('a' + i % 26);
    }
    return s;
}

// Raw CBC over whole blocks, key schedule outside the loop.
void raw_cbc(benchmark::State& state, int mode, std::size_t bytes_per_op,
             std::int64_t items_per_op) {
    mbedtls_aes_context ctx;
    mbedtls_aes_init(&ctx);
    const auto* key = reinterpret_cast<const unsigned char*>(kKey.data());
    // CBC decryption needs the inverse key schedule, so the schedule must match the mode handed to
    // the crypt call below.
    mode == MBEDTLS_AES_ENCRYPT ? mbedtls_aes_setkey_enc(&ctx, key, 128)
                                : mbedtls_aes_setkey_dec(&ctx, key, 128);
    // The size must be a multiple of 16, because mbed TLS refuses CBC input that ends inside a
    // block. 1024 bytes make 64 blocks.
    std::string data = filler(bytes_per_op);
    std::array<unsigned char, 16> iv{};
    for (auto _ : state) {
        // The crypt call overwrites the IV with its chaining state, so each iteration has to
        // restore it to start from the same point.
        std::memcpy(iv.data(), kIv.data(), 16);
        auto* p = reinterpret_cast<unsigned char*>(data.data());
        // Input and output are the same buffer, so every iteration transforms the previous result.
        // That changes the bytes but not the number of blocks processed.
        mbedtls_aes_crypt_cbc(&ctx, mode, data.size(), iv.data(), p, p);
        benchmark::DoNotOptimize(data.data());
    }
    mbedtls_aes_free(&ctx);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes_per_op));
    // Zero items per operation means that only a byte rate is reported.
    if (items_per_op > 0) {
        state.SetItemsProcessed(state.iterations() * items_per_op);
    }
}

constexpr std::size_t kPayload = 1024;

void BM_RawAesEncrypt1KiB(benchmark::State& state) {
    raw_cbc(state, MBEDTLS_AES_ENCRYPT, kPayload, 0);
}
void BM_RawAesDecrypt1KiB(benchmark::State& state) {
    raw_cbc(state, MBEDTLS_AES_DECRYPT, kPayload, 0);
}

// Pad, encrypt, Base64 and sign: everything a SEND needs of its content.
void BM_Seal1KiB(benchmark::State& state) {
    // The content and the packet's fixed fields are built once, outside the timed loop; only
    // sealing is measured.
    const std::string content = filler(kPayload);
    SendPacket packet;
    packet.client_seq = 1;
    packet.client_msg_no = std::string(32, 'f');
    packet.channel_id = "channel";
    packet.channel_type = 2;
    for (auto _ : state) {
        seal_send(packet, content, kKey, kIv);
        benchmark::DoNotOptimize(packet.sign.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kPayload));
}

void BM_Open1KiB(benchmark::State& state) {
    // Sealing happens once before the loop, so the timing covers only the opening of an already
    // sealed payload.
    const std::string sealed = encrypt_payload(filler(kPayload), kKey, kIv);
    for (auto _ : state) {
        DecryptResult r = decrypt_payload(sealed, kKey, kIv);
        benchmark::DoNotOptimize(r.plain.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kPayload));
}

constexpr std::size_t kPacketSize = 512;
// 4 MiB divided by 512 gives 8192 messages per burst.
constexpr std::size_t kBurst = 4 << 20;
// 16 KiB holds exactly 32 packets, so the end of a chunk always falls on a packet boundary.
constexpr std::size_t kChunk = 16 << 10;
constexpr std::size_t kCipherPerMessage = 320;  // the ciphertext each burst message carries

// One MESSAGE of exactly kPacketSize bytes; the message key pads it to size.
Bytes message_packet() {
    MessagePacket m;
    m.from_uid = "alice";
    m.channel_id = "group";
    m.channel_type = 2;
    m.client_msg_no = std::string(32, 'c');
    m.message_id = 1;
    m.message_seq = 1;
    m.timestamp = 1700000000;
    // One byte short of 320 leaves room for a single padding byte, so the ciphertext fills exactly
    // 20 blocks of 16.
    m.payload = encrypt_payload(filler(kCipherPerMessage - 1), kKey, kIv);
    Bytes out;
    qv::testing::encode_message(m, out);
    // The first encoding measures the packet without its key, and the key then supplies the
    // missing bytes. That encoding must therefore not exceed 512 bytes, or the unsigned
    // subtraction wraps.
    m.message_key.assign(kPacketSize - out.size(), 'k');
    out.clear();
    qv::testing::encode_message(m, out);
    return out;
}

// 4 MiB of 512-byte MESSAGE packets in 16 KiB reads: frame, decode, decrypt.
void BM_DecodeMessageBurst(benchmark::State& state) {
    const Bytes one = message_packet();
    // The burst loop and the raw baseline both derive their message count from kPacketSize, so a
    // packet of another size would make the comparison meaningless.
    if (one.size() != kPacketSize) {
        state.SkipWithError("packet size");
        return;
    }
    Bytes burst;
    for (std::size_t i = 0; i < kBurst / kPacketSize; ++i) {
        burst.insert(burst.end(), one.begin(), one.end());
    }
    std::int64_t messages = 0;
    for (auto _ : state) {
        // A new buffer for every iteration means no bytes carry over, and the buffer's own growth
        // is part of the measured time.
        FrameBuffer buffer;
        for (std::size_t at = 0; at < burst.size(); at += kChunk) {
            // The fixed count is valid because the burst is a whole number of chunks: 4 MiB makes
            // 256 of them.
            buffer.append(ByteView(burst).subspan(at, kChunk));
            // Takes out every complete frame before the next chunk is appended; any other status
            // ends the inner loop.
            for (FrameResult r = buffer.next_frame(); r.status == FrameStatus::frame;
                 r = buffer.next_frame()) {
                const auto m = decode_message(r.frame.header, r.frame.body);
                const DecryptResult plain = decrypt_payload(m.packet.payload, kKey, kIv);
                // Only payloads that decrypt successfully count, so failures lower the reported
                // item rate.
                messages += plain.ok ? 1 : 0;
            }
        }
    }
    state.SetItemsProcessed(messages);
}

// The same number of messages' ciphertext through raw CBC decryption alone.
void BM_RawAesDecryptBurst(benchmark::State& state) {
    // Decrypts 8192 times 320, or 2,621,440 bytes, as one CBC chain in a single call. Passing 8192
    // items makes its rate messages per second, like that of the full decode.
    raw_cbc(state, MBEDTLS_AES_DECRYPT, kBurst / kPacketSize * kCipherPerMessage,
            kBurst / kPacketSize);
}

BENCHMARK(BM_RawAesEncrypt1KiB);
BENCHMARK(BM_Seal1KiB);
BENCHMARK(BM_RawAesDecrypt1KiB);
BENCHMARK(BM_Open1KiB);
BENCHMARK(BM_RawAesDecryptBurst)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeMessageBurst)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Each pair names a codec benchmark and then its raw baseline. The strings must match the
    // registered names; setting a unit does not alter a name.
    return mirvok::bench::run_with_ratios(argc, argv,
                                          {{"BM_Seal1KiB", "BM_RawAesEncrypt1KiB"},
                                           {"BM_Open1KiB", "BM_RawAesDecrypt1KiB"},
                                           {"BM_DecodeMessageBurst", "BM_RawAesDecryptBurst"}});
}
