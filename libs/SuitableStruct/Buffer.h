#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

class QByteArray;

namespace SuitableStruct {

// Growable byte string for encodings. The first 80 bytes live inside the object, so small encodings
// (an integer, a short string, a settings record with one small value) never touch the heap; beyond that
// the content moves to one heap array that grows geometrically.
class Buffer
{
public:
    static constexpr std::size_t InlineCapacity = 80;

    Buffer() noexcept = default;
    Buffer(const void* data, std::size_t size);
    explicit Buffer(const QByteArray& bytes);

    Buffer(const Buffer& other);
    Buffer(Buffer&& other) noexcept;
    Buffer& operator=(const Buffer& other);
    Buffer& operator=(Buffer&& other) noexcept;
    ~Buffer() = default;

    static Buffer fromQByteArray(const QByteArray& bytes) { return Buffer(bytes); }
    QByteArray toQByteArray() const;

    const std::uint8_t* data() const noexcept { return m_heap ? m_heap.get() : m_inline; }
    std::uint8_t* data() noexcept { return m_heap ? m_heap.get() : m_inline; }
    std::size_t size() const noexcept { return m_size; }
    bool empty() const noexcept { return m_size == 0; }
    std::size_t capacity() const noexcept { return m_heap ? m_capacity : InlineCapacity; }
    bool isInline() const noexcept { return !m_heap; }

    void reserve(std::size_t capacity);
    void clear() noexcept { m_size = 0; }
    // Drops bytes from the end; never grows.
    void truncate(std::size_t size) noexcept { if (size < m_size) m_size = size; }

    // Extends the content by n uninitialised bytes and returns where they start.
    std::uint8_t* grow(std::size_t n)
    {
        if (capacity() - m_size < n)
            growStorage(m_size + n);
        std::uint8_t* at = data() + m_size;
        m_size += n;
        return at;
    }

    void append(const void* bytes, std::size_t n)
    {
        if (n)
            std::memcpy(grow(n), bytes, n);
    }
    void append(const Buffer& other) { append(other.data(), other.size()); }
    void appendByte(std::uint8_t byte) { *grow(1) = byte; }

    bool operator==(const Buffer& other) const noexcept;

private:
    void growStorage(std::size_t needed);

    std::unique_ptr<std::uint8_t[]> m_heap;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0; // of m_heap
    alignas(8) std::uint8_t m_inline[InlineCapacity];
};

} // namespace SuitableStruct
