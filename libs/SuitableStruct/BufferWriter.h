/*
 * Declares BufferWriter, which appends encodings to a caller's Buffer. write() picks one rule per
 * type at compile time and recurses for pairs, tuples, maps and ssTuple() structures. The public
 * building blocks (version byte, raw bytes, little-endian integers, length-prefixed bodies) are
 * the ones that ssWrite hooks and the .cpp writers use.
 */
#pragma once

#include <SuitableStruct/Buffer.h>
#include <SuitableStruct/Traits.h>

#include <bit>
#include <cstddef>
#include <cstdint>

class QByteArray;
class QString;
class QJsonValue;

namespace SuitableStruct {

// Appends plain encodings to a Buffer it does not own. write() is the one entry point for every
// supported type; custom types plug in as described in SuitableStruct.h.
class BufferWriter
{
public:
    // Only a reference is stored, so the Buffer must outlive the writer.
    explicit BufferWriter(Buffer& target) noexcept : m_buffer(target) {}

    Buffer& buffer() noexcept { return m_buffer; }

    template<typename T>
    BufferWriter& write(const T& value);

    // Building blocks for custom encodings.
    void writeVersion(std::uint8_t version = 0) { m_buffer.appendByte(version); }
    void writeRaw(const void* bytes, std::size_t size) { m_buffer.append(bytes, size); }

    template<detail::Integer T>
    void writeInteger(T value)
    {
        using U = detail::UnsignedOfSize<sizeof(T)>;
        // Converting to the unsigned type of the same size keeps the bit pattern of signed values
        // and enumerations.
        auto raw = static_cast<U>(value);
        // On big-endian hosts the bytes are swapped, so the stored form is always little-endian.
        if constexpr (std::endian::native == std::endian::big && sizeof(U) > 1)
            raw = std::byteswap(raw);
        std::memcpy(m_buffer.grow(sizeof(U)), &raw, sizeof(U));
    }

    // u64 length followed by the bytes (the body shared by byte arrays, strings and JSON values).
    void writeBytesBody(const void* bytes, std::size_t size)
    {
        // The length is always 8 bytes, whatever the platform's size_t.
        writeInteger(static_cast<std::uint64_t>(size));
        writeRaw(bytes, size);
    }

private:
    void writeByteArray(const QByteArray& value);
    void writeString(const QString& value);
    void writeJson(const QJsonValue& value);

    template<typename... Ts>
    void writeMembers(const std::tuple<Ts...>& members)
    {
        // The comma fold runs left to right, so members are written in tuple order, which is the
        // order read() expects.
        std::apply([this](const auto&... m) { (write(m), ...); }, members);
    }

    Buffer& m_buffer;
};

template<typename T>
BufferWriter& BufferWriter::write(const T& value)
{
    // Hooks are tested first, so ssWrite overrides every built-in rule, including the one for
    // integers and enumerations.
    if constexpr (detail::HasWriteHook<T>) {
        ssWrite(*this, value);
    } else if constexpr (std::is_same_v<T, bool>) {
        m_buffer.appendByte(value ? 1 : 0);
    } else if constexpr (detail::Integer<T>) {
        writeInteger(value);
    } else if constexpr (std::is_same_v<T, QByteArray>) {
        writeByteArray(value);
    } else if constexpr (std::is_same_v<T, QString>) {
        writeString(value);
    } else if constexpr (std::is_same_v<T, QJsonValue>) {
        writeJson(value);
    } else if constexpr (detail::IsPair<T>::value) {
        writeVersion();
        write(value.first);
        write(value.second);
    } else if constexpr (detail::IsTuple<T>::value) {
        writeVersion();
        writeMembers(value);
    } else if constexpr (detail::MapTraits<T>::isMap) {
        writeVersion();
        // The element count is written before any element, and the reader checks it against the
        // remaining bytes before it builds anything.
        writeInteger(static_cast<std::uint64_t>(value.size()));
        for (const auto& [key, mapped] : value) {
            writeVersion(); // each element is a pair
            write(key);
            write(mapped);
        }
    } else if constexpr (detail::HasTupleHook<T>) {
        // The version byte written here is the structure's own; its members then add theirs.
        writeVersion();
        writeMembers(value.ssTuple());
    } else {
        static_assert(detail::unsupported<T>,
                      "No encoding for this type: add ssTuple() members or ssWrite/ssRead free functions");
    }
    return *this;
}

} // namespace SuitableStruct
