/*
 * Implements the Buffer byte string, whose content sits in m_inline until growStorage moves it to
 * one heap array. data() and capacity() choose between the two by whether m_heap is set. Every
 * copy path goes through append(), and a move hands over the heap array or copies the inline
 * bytes.
 */
#include <SuitableStruct/Buffer.h>

#include <QByteArray>

#include <algorithm>
#include <utility>

namespace SuitableStruct {

Buffer::Buffer(const void* bytes, std::size_t n)
{
    // A size above InlineCapacity (80) makes append() call growStorage, so such a buffer starts on
    // the heap.
    append(bytes, n);
}

Buffer::Buffer(const QByteArray& bytes)
    : Buffer(bytes.constData(), static_cast<std::size_t>(bytes.size()))
{
}

Buffer::Buffer(const Buffer& other)
    : Buffer(other.data(), other.size())
{
}

Buffer::Buffer(Buffer&& other) noexcept
{
    *this = std::move(other);
}

Buffer& Buffer::operator=(const Buffer& other)
{
    // Without this guard, clear() would zero the size before append() copied from the same object.
    if (this != &other) {
        clear();
        append(other.data(), other.size());
    }
    return *this;
}

Buffer& Buffer::operator=(Buffer&& other) noexcept
{
    if (this == &other)
        return *this;
    // A heap array is handed over whole; other.m_heap is null afterwards, so other falls back to
    // its inline storage.
    if (other.m_heap) {
        m_heap = std::move(other.m_heap);
        m_capacity = other.m_capacity;
    } else {
        // Inline content cannot be stolen; it fits our own inline storage only if we drop our heap array.
        m_heap.reset();
        m_capacity = 0;
        // Only other.m_size bytes are copied; an inline source holds at most InlineCapacity bytes,
        // which is exactly what m_inline holds.
        std::memcpy(m_inline, other.m_inline, other.m_size);
    }
    m_size = other.m_size;
    other.m_size = 0;
    other.m_capacity = 0;
    return *this;
}

QByteArray Buffer::toQByteArray() const
{
    return QByteArray(reinterpret_cast<const char*>(data()), static_cast<int>(m_size));
}

void Buffer::reserve(std::size_t wanted)
{
    if (wanted > capacity())
        growStorage(wanted);
}

void Buffer::growStorage(std::size_t needed)
{
    // Capacity at least doubles. For example, a full inline buffer (80 bytes) needing 81 gets
    // max(81, 160, 160) = 160, and a 160-byte heap needing 161 gets 320.
    const std::size_t newCapacity = std::max({needed, capacity() * 2, InlineCapacity * 2});
    // The new bytes stay uninitialised; only the m_size live bytes are copied in.
    auto fresh = std::make_unique_for_overwrite<std::uint8_t[]>(newCapacity);
    if (m_size)
        std::memcpy(fresh.get(), data(), m_size);
    m_heap = std::move(fresh);
    m_capacity = newCapacity;
}

bool Buffer::operator==(const Buffer& other) const noexcept
{
    // The length check comes first, and memcmp is skipped for two empty buffers.
    return m_size == other.m_size && (m_size == 0 || std::memcmp(data(), other.data(), m_size) == 0);
}

} // namespace SuitableStruct
