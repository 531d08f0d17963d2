#pragma once

#include <cstddef>
#include <cstdint>

namespace SuitableStruct {

class Buffer;

// 32-bit hash stored in protected envelopes. Full little-endian words are mixed in order; a trailing
// remainder of 2 or 3 bytes mixes the 16-bit value of the range's FIRST two bytes, and an odd remainder
// then mixes the range's FIRST byte. Reading the head instead of the tail looks odd but every stored
// envelope depends on it, so it must stay that way (the consequence: trailing bytes of a range whose
// length is not a multiple of 4 are not covered; see EnvelopePadding).
std::uint32_t hash(const std::uint8_t* data, std::size_t size) noexcept;
std::uint32_t hash(const Buffer& buffer) noexcept;

} // namespace SuitableStruct
