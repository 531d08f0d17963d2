/*
 * Writes the three length-prefixed types: a version byte, a u64 length and the bytes. Strings are
 * stored as UTF-8, with a fast path for pure-ASCII content.
 */
#include <SuitableStruct/BufferWriter.h>

#include <SuitableStruct/JsonStream.h>

#include <QByteArray>
#include <QJsonValue>
#include <QString>

namespace SuitableStruct {

void BufferWriter::writeByteArray(const QByteArray& value)
{
    writeVersion();
    writeBytesBody(value.constData(), static_cast<std::size_t>(value.size()));
}

void BufferWriter::writeString(const QString& value)
{
    writeVersion();

    // Most strings are ASCII (URLs, identifiers): copy them straight in and avoid toUtf8()'s temporary.
    const auto n = static_cast<std::size_t>(value.size());
    // This is the offset of the length field, remembered so that the ASCII attempt can be undone
    // completely.
    const std::size_t lengthAt = m_buffer.size();
    writeInteger(static_cast<std::uint64_t>(n));
    // The pointer stays valid through the loop, since nothing else grows the buffer until
    // truncate().
    std::uint8_t* out = m_buffer.grow(n);
    const QChar* in = value.constData();
    for (std::size_t i = 0; i < n; ++i) {
        const ushort c = in[i].unicode();
        // At the first non-ASCII unit, truncate() removes the length and any copied bytes. The
        // whole string is then rewritten as UTF-8. For example, "aé" has size 2 but 3 UTF-8 bytes,
        // so the length written first would be wrong.
        if (c >= 0x80) {
            m_buffer.truncate(lengthAt);
            const QByteArray utf8 = value.toUtf8();
            writeBytesBody(utf8.constData(), static_cast<std::size_t>(utf8.size()));
            return;
        }
        // A UTF-16 unit below 0x80 is the same single byte in UTF-8, so n bytes match n units.
        out[i] = static_cast<std::uint8_t>(c);
    }
}

void BufferWriter::writeJson(const QJsonValue& value)
{
    writeVersion();
    const QByteArray bytes = JsonStream::toBytes(value);
    writeBytesBody(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace SuitableStruct
