#pragma once

#include <SuitableStruct/Buffer.h>
#include <SuitableStruct/Traits.h>

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <utility>

class QByteArray;
class QString;
class QJsonValue;

namespace SuitableStruct {

// Reads plain encodings from bytes it does not own (a Buffer or a QByteArray that must outlive the
// reader). An unbounded reader ends at the end of its source; a bounded one, made by bounded(), ends at
// the end of the range it was given. Reading past the end throws std::out_of_range("Out of range").
//
// read(target) decodes into a fresh value and assigns it to target only when the whole value was read,
// so a failed read leaves target untouched.
class BufferReader
{
public:
    explicit BufferReader(const Buffer& source) noexcept : BufferReader(source.data(), source.size()) {}
    explicit BufferReader(const QByteArray& source) noexcept;
    BufferReader(const std::uint8_t* data, std::size_t size) noexcept
        : m_source(data), m_end(size)
    {
    }
    // The reader keeps a pointer into its source: temporaries would dangle.
    explicit BufferReader(Buffer&&) = delete;
    explicit BufferReader(QByteArray&&) = delete;

    std::size_t position() const noexcept { return m_position; }
    std::size_t size() const noexcept { return m_end - m_start; }
    std::size_t remaining() const noexcept { return size() - m_position; }
    bool atEnd() const noexcept { return remaining() == 0; }
    bool isBounded() const noexcept { return m_bounded; }
    const std::uint8_t* current() const noexcept { return m_source + m_start + m_position; }

    // Checks that n bytes are left, consumes them and returns where they start.
    const std::uint8_t* take(std::size_t n)
    {
        if (n > remaining())
            throwOutOfRange();
        const std::uint8_t* at = current();
        m_position += n;
        return at;
    }
    void skip(std::size_t n) { take(n); }
    void skipVersion() { take(1); } // every version so far is 0; nothing to check
    void readRaw(void* to, std::size_t n) { std::memcpy(to, take(n), n); }

    // A reader limited to the next n bytes; this reader moves past them.
    BufferReader bounded(std::size_t n);

    template<detail::Integer T>
    T readInteger()
    {
        using U = detail::UnsignedOfSize<sizeof(T)>;
        U raw;
        std::memcpy(&raw, take(sizeof(U)), sizeof(U));
        if constexpr (std::endian::native == std::endian::big && sizeof(U) > 1)
            raw = std::byteswap(raw);
        return static_cast<T>(raw);
    }

    // Body shared by byte arrays, strings and JSON values: u64 length (low 32 bits used) and the bytes.
    std::pair<const char*, int> readBytesBody();

    template<typename T>
    void read(T& target);

    template<typename T>
    T read()
    {
        T value{};
        read(value);
        return value;
    }

    [[noreturn]] static void throwOutOfRange();

private:
    template<typename T>
    void readInto(T& fresh);

    template<typename... Ts>
    void readMembers(std::tuple<Ts...> members)
    {
        std::apply([this](auto&... m) { (readInto(m), ...); }, members);
    }

    template<typename Map>
    void readMap(Map& fresh);

    void readByteArray(QByteArray& fresh);
    void readString(QString& fresh);
    void readJson(QJsonValue& fresh);

    const std::uint8_t* m_source;
    std::size_t m_position = 0;
    std::size_t m_start = 0;
    std::size_t m_end;
    bool m_bounded = false;
};

template<typename T>
void BufferReader::read(T& target)
{
    if constexpr (detail::Integer<T> && !detail::HasReadHook<T>) {
        target = readInteger<T>(); // nothing is assigned unless all bytes were there
    } else {
        T fresh{};
        readInto(fresh);
        target = std::move(fresh);
    }
}

template<typename T>
void BufferReader::readInto(T& fresh)
{
    if constexpr (detail::HasReadHook<T>) {
        ssRead(*this, fresh);
    } else if constexpr (std::is_same_v<T, bool>) {
        fresh = *take(1) != 0;
    } else if constexpr (detail::Integer<T>) {
        fresh = readInteger<T>();
    } else if constexpr (std::is_same_v<T, QByteArray>) {
        readByteArray(fresh);
    } else if constexpr (std::is_same_v<T, QString>) {
        readString(fresh);
    } else if constexpr (std::is_same_v<T, QJsonValue>) {
        readJson(fresh);
    } else if constexpr (detail::IsPair<T>::value) {
        skipVersion();
        readInto(fresh.first);
        readInto(fresh.second);
    } else if constexpr (detail::IsTuple<T>::value) {
        skipVersion();
        std::apply([this](auto&... m) { (readInto(m), ...); }, fresh);
    } else if constexpr (detail::MapTraits<T>::isMap) {
        readMap(fresh);
    } else if constexpr (detail::HasTupleHook<T>) {
        skipVersion();
        readMembers(fresh.ssTuple());
    } else {
        static_assert(detail::unsupported<T>,
                      "No encoding for this type: add ssTuple() members or ssWrite/ssRead free functions");
    }
}

template<typename Map>
void BufferReader::readMap(Map& fresh)
{
    skipVersion();
    const auto count = readInteger<std::uint64_t>();
    if (count > fresh.max_size())
        throw std::length_error(detail::MapTraits<Map>::tooLong);
    // Every element takes at least its pair prefix: a larger count can only end in "Out of range", so
    // say it before reserving or building anything for it.
    if (count > remaining())
        throwOutOfRange();

    fresh.clear(); // a default-constructed member may come with content of its own
    if constexpr (detail::MapTraits<Map>::isUnordered)
        fresh.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i) {
        skipVersion();
        typename Map::key_type key{};
        readInto(key);
        typename Map::mapped_type mapped{};
        readInto(mapped);
        if constexpr (detail::MapTraits<Map>::isUnordered)
            fresh.insert_or_assign(std::move(key), std::move(mapped));
        else if constexpr (requires { fresh.insert_or_assign(fresh.end(), std::move(key), std::move(mapped)); })
            fresh.insert_or_assign(fresh.end(), std::move(key), std::move(mapped));
        else
            fresh.emplace_hint(fresh.end(), std::move(key), std::move(mapped)); // multimap keeps stored order
    }
}

} // namespace SuitableStruct
