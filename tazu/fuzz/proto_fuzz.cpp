// Feeds arbitrary bytes through the receive path: the frame buffer in chunks chosen by the
// input, every packet decoder, payload decryption and the envelope readers.
#include <cstddef>
#include <cstdint>

#include "proto/envelopes.hpp"
#include "proto/frame.hpp"
#include "proto/key_agreement.hpp"
#include "proto/packets.hpp"
#include "proto/payload_cipher.hpp"

namespace {

using namespace qv::proto;

// Fixed values, so the same input takes the same path on every run.
constexpr std::string_view kKey = "0123456789abcdef";
constexpr std::string_view kIv = "fedcba9876543210";

// Runs the readers twice: on the decryption's output, whatever its outcome, and on the raw bytes.
// Arbitrary input seldom decrypts to anything structured, so the second pass lets the fuzzer shape
// what the parsers see.
void read_payload(std::string_view encrypted) {
    const DecryptResult plain = decrypt_payload(encrypted, kKey, kIv);
    for (const std::string_view text : {std::string_view(plain.plain), encrypted}) {
        (void)read_payload_type(text);
        (void)parse_command_payload(text);
        (void)parse_game_payload(text);
    }
}

// Results are dropped, as the aim is only to run the decoders. The type comes from the input, and
// a value that matches no case falls through the switch without effect.
void decode(const Frame& frame) {
    switch (static_cast<PacketType>(frame.header.type)) {
        case PacketType::Connack: {
            const auto connack = decode_connack(frame.header, frame.body, kProtocolVersion);
            if (connack.ok) {
                (void)decode_public_key(connack.packet.server_key);
            }
            break;
        }
        case PacketType::Sendack:
            (void)decode_sendack(frame.header, frame.body);
            break;
        case PacketType::Message: {
            const auto message = decode_message(frame.header, frame.body);
            if (message.ok) {
                read_payload(message.packet.payload);
            }
            break;
        }
        case PacketType::Disconnect:
            (void)decode_disconnect(frame.header, frame.body);
            break;
        case PacketType::Suback:
            (void)decode_suback(frame.header, frame.body);
            break;
        case PacketType::Event:
            (void)decode_event(frame.header, frame.body);
            break;
        // Known types that are not decoded here, listed so that the switch names them without a
        // `default`.
        case PacketType::Connect:
        case PacketType::Send:
        case PacketType::Ack:
        case PacketType::Pingreq:
        case PacketType::Pingresp:
        case PacketType::Sub:
            break;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte picks the chunk size, so splits at every offset get exercised.
    const std::size_t chunk = 1 + data[0] % 64;
    // The first byte is not part of the stream. An 11-byte input starting with 66 gives chunks of
    // 1 + 66 % 64 = 3, so the remaining 10 bytes arrive as 3, 3, 3 and 1. A single byte leaves the
    // stream empty and the loop never runs.
    const ByteView stream(data + 1, size - 1);
    FrameBuffer buffer;
    for (std::size_t at = 0; at < stream.size(); at += chunk) {
        buffer.append(stream.subspan(at, std::min(chunk, stream.size() - at)));
        // One chunk can complete several frames, so the buffer is drained until it asks for more.
        for (;;) {
            const FrameResult r = buffer.next_frame();
            // A malformed frame ends the run; the rest of the input is not fed.
            if (r.status == FrameStatus::malformed) {
                return 0;
            }
            if (r.status == FrameStatus::need_more) {
                break;
            }
            decode(r.frame);
        }
    }
    return 0;
}
