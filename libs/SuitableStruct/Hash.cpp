/*
 * Computes the envelope hash by folding 32-bit little-endian words into h with mix(). A remainder
 * of 2 or 3 bytes adds a 16-bit value from the start of the range, and an odd remainder then adds
 * the first byte.
 */
#include <SuitableStruct/Hash.h>

#include <SuitableStruct/Buffer.h>

namespace SuitableStruct {

namespace {

constexpr std::uint32_t mix(std::uint32_t h, std::uint32_t w) noexcept
{
    return h ^ (w + 0x9E3779B9u + (h << 6) + (h >> 2));
}

} // namespace

std::uint32_t hash(const std::uint8_t* data, std::size_t size) noexcept
{
    std::uint32_t h = 0;
    const std::size_t words = size / 4;
    for (std::size_t i = 0; i < words; ++i) {
        const std::uint8_t* p = data + i * 4;
        // The word is assembled byte by byte, so the result is the same on hosts of either byte
        // order.
        const std::uint32_t w = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16
                                | std::uint32_t(p[3]) << 24;
        h = mix(h, w);
    }
    // For example, size 7 gives one word, then rest 3: data[0..1] is mixed, then data[0].
    const std::size_t rest = size % 4;
    if (rest >= 2)
        h = mix(h, std::uint32_t(data[0]) | std::uint32_t(data[1]) << 8);
    if (rest % 2 == 1)
        h = mix(h, data[0]);
    return h;
}

std::uint32_t hash(const Buffer& buffer) noexcept
{
    return hash(buffer.data(), buffer.size());
}

} // namespace SuitableStruct
