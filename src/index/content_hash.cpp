/*
 * Hashes a text by packing its bytes, low byte first, into 64-bit words and mixing each full word
 * into a four-word state. A closing word carries the leftover bytes and the length, and three
 * further rounds end the hash. A change to the byte order or the round count alters the results,
 * so fingerprints stored earlier would stop matching.
 */
#include "index/content_hash.h"

#include <bit>
#include <cstdint>

#include <fmt/format.h>

namespace pagora::index {

namespace {

struct SipState {
    std::uint64_t v0 = 0x736f6d6570736575ULL;
    std::uint64_t v1 = 0x646f72616e646f6dULL;
    std::uint64_t v2 = 0x6c7967656e657261ULL;
    std::uint64_t v3 = 0x7465646279746573ULL;

    void round() {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }
    void compress(std::uint64_t word) {
        v3 ^= word;
        round();
        v0 ^= word;
    }
};

}  // namespace

std::string compute_content_hash(std::string_view text) {
    // The keys are zero, so the initial state is the constants themselves.
    SipState state;
    const std::uint64_t length = text.size() + 1;
    std::uint64_t word = 0;
    int filled = 0;
    auto push = [&](unsigned char byte) {
        word |= static_cast<std::uint64_t>(byte) << (8 * filled);
        if (++filled == 8) {
            state.compress(word);
            word = 0;
            filled = 0;
        }
    };
    for (char byte : text) push(static_cast<unsigned char>(byte));
    push(0xFF);
    // At most seven bytes are left over here, so the top byte is free for the length, which counts
    // the 0xFF too: "abc" closes with 0x04000000FF636261.
    word |= (length & 0xFF) << 56;
    state.compress(word);
    state.v2 ^= 0xFF;
    for (int round = 0; round < 3; ++round) state.round();
    return fmt::format("{:016x}", state.v0 ^ state.v1 ^ state.v2 ^ state.v3);
}

}  // namespace pagora::index
