#pragma once

#include <SuitableStruct/Buffer.h>
#include <SuitableStruct/BufferReader.h>
#include <SuitableStruct/BufferWriter.h>

#include <cstdint>

namespace SuitableStruct {

// The protected envelope around a value V:
//   u64 S | u32 hash of the S content bytes | content
// content = five 0x00 bytes, then V's plain encoding (version byte and body for a composite V, the bytes
// themselves for an integer), optionally followed by padding.
//
// The hash leaves the last S mod 4 content bytes uncovered (see Hash.h), so a changed byte there would
// load unnoticed. WholeWords pads the content with 0x00 to a multiple of 4 bytes, which puts every byte
// under the hash. Readers ignore content after V, so padded envelopes read like unpadded ones everywhere.
// Use WholeWords for files this program owns; None where a peer expects the exact unpadded bytes.
enum class EnvelopePadding
{
    None,
    WholeWords,
};

namespace Envelope {

constexpr std::size_t HeaderSize = 12;
constexpr std::size_t ReservedSize = 5;

// Writes the header placeholder and the reserved bytes; the value's encoding follows.
void begin(Buffer& out);
// Pads, then fills in S and the hash of everything written since begin() (which started at offset 0).
void seal(Buffer& out, EnvelopePadding padding);
// Checks size and hash, consumes 12 + S bytes of source and returns a bounded reader positioned at V.
// Throws "Can't load! Buffer is too large!", "Out of range" or "Integrity check failed!".
BufferReader open(BufferReader& source);

} // namespace Envelope

template<typename T>
Buffer ssSaveProtected(const T& value, EnvelopePadding padding = EnvelopePadding::None)
{
    Buffer out;
    Envelope::begin(out);
    BufferWriter(out).write(value);
    Envelope::seal(out, padding);
    return out;
}

// Consumes one envelope from source; target changes only when the whole envelope was valid and read.
template<typename T>
void ssLoadProtected(BufferReader& source, T& target)
{
    BufferReader content = Envelope::open(source);
    content.read(target);
}

template<typename T>
void ssLoadProtected(const Buffer& source, T& target)
{
    BufferReader reader(source);
    ssLoadProtected(reader, target);
}

template<typename T>
void ssLoadProtected(const QByteArray& source, T& target)
{
    BufferReader reader(source);
    ssLoadProtected(reader, target);
}

} // namespace SuitableStruct
