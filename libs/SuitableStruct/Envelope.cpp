/*
 * Builds and checks the size-and-hash envelope. begin() reserves zeroed space for the header and
 * reserved bytes, the caller writes the value, and seal() pads and fills the header in place.
 * open() reverses this and hands back a reader limited to the content.
 */
#include <SuitableStruct/Envelope.h>

#include <SuitableStruct/Hash.h>

#include <stdexcept>

namespace SuitableStruct::Envelope {

void begin(Buffer& out)
{
    std::memset(out.grow(HeaderSize + ReservedSize), 0, HeaderSize + ReservedSize);
}

void seal(Buffer& out, EnvelopePadding padding)
{
    if (padding == EnvelopePadding::WholeWords) {
        // For example, 5 reserved bytes plus a 4-byte integer give 9 content bytes, so 3 zero
        // bytes are added to reach 12.
        while ((out.size() - HeaderSize) % 4 != 0)
            out.appendByte(0);
    }
    const std::uint64_t contentSize = out.size() - HeaderSize;
    const std::uint32_t contentHash = hash(out.data() + HeaderSize, contentSize);

    // The header is encoded separately: a u64 and a u32 make exactly HeaderSize (12) bytes, which
    // overwrite the zero placeholder.
    Buffer header;
    BufferWriter writer(header);
    writer.writeInteger(contentSize);
    writer.writeInteger(contentHash);
    std::memcpy(out.data(), header.data(), HeaderSize);
}

BufferReader open(BufferReader& source)
{
    const auto contentSize = source.readInteger<std::uint64_t>();
    const auto storedHash = source.readInteger<std::uint32_t>();
    // Sizes of 2^32 or more are rejected before any bounded reader is made.
    if (contentSize >> 32)
        throw std::runtime_error("Can't load! Buffer is too large!");

    BufferReader content = source.bounded(static_cast<std::size_t>(contentSize));
    // The hash covers the reserved bytes too, just as seal() hashed everything from offset
    // HeaderSize.
    if (hash(content.current(), content.remaining()) != storedHash)
        throw std::runtime_error("Integrity check failed!");
    content.skip(ReservedSize);
    return content;
}

} // namespace SuitableStruct::Envelope
