/*
 * Holds the out-of-line parts of BufferReader: making bounded sub-readers and decoding the
 * length-prefixed bodies of byte arrays, strings and JSON values. Each of these three readers
 * skips the version byte, then reads the u64 length and takes that many bytes through
 * readBytesBody.
 */
#include <SuitableStruct/BufferReader.h>

#include <SuitableStruct/JsonStream.h>

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <limits>

namespace SuitableStruct {

BufferReader::BufferReader(const QByteArray& source) noexcept
    : BufferReader(reinterpret_cast<const std::uint8_t*>(source.constData()),
                   static_cast<std::size_t>(source.size()))
{
}

void BufferReader::throwOutOfRange()
{
    throw std::out_of_range("Out of range");
}

BufferReader BufferReader::bounded(std::size_t n)
{
    // take() checks and consumes the n bytes in this reader first, so a too-short source throws
    // "Out of range" before a sub-reader exists.
    const std::uint8_t* at = take(n);
    BufferReader sub(at, n);
    sub.m_bounded = true;
    return sub;
}

std::pair<const char*, int> BufferReader::readBytesBody()
{
    // Only the low 32 bits of the stored length count; stored data relies on it.
    const auto length = static_cast<std::uint32_t>(readInteger<std::uint64_t>());
    // The bytes are consumed before the int check, so a length_error leaves the reader past them.
    const auto* bytes = reinterpret_cast<const char*>(take(length));
    if (length > static_cast<std::uint32_t>(std::numeric_limits<int>::max()))
        throw std::length_error("Can't load! Byte array is too large!");
    return {bytes, static_cast<int>(length)};
}

void BufferReader::readByteArray(QByteArray& fresh)
{
    skipVersion();
    const auto [bytes, size] = readBytesBody();
    fresh = QByteArray(bytes, size);
}

void BufferReader::readString(QString& fresh)
{
    skipVersion();
    const auto [bytes, size] = readBytesBody();
    fresh = QString::fromUtf8(bytes, size);
}

void BufferReader::readJson(QJsonValue& fresh)
{
    skipVersion();
    const auto [bytes, size] = readBytesBody();
    // fromRawData does not copy, so the bytes stay in the reader's source, which outlives this
    // call; fromBytes builds its value before returning.
    fresh = JsonStream::fromBytes(QByteArray::fromRawData(bytes, size));
}

} // namespace SuitableStruct
