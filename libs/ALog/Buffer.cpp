/*
 * Copying, moving, growth and freeing of Buffer; every path that drops a heap block goes through
 * release(), which points m_data back at the inline array, so isInline() and m_capacity stay in
 * step.
 */
#include "Buffer.h"

#include <cstring>
#include <memory>

namespace ALog {

Buffer::Buffer(std::string_view text)
{
    append(text);
}

Buffer::Buffer(const Buffer& other)
{
    append(other.m_data, other.m_size);
}

// The default member initialisers run first, so the move assignment below starts from an empty
// inline buffer.
Buffer::Buffer(Buffer&& other) noexcept
{
    *this = std::move(other);
}

Buffer& Buffer::operator=(const Buffer& other)
{
    if (this != &other)
        assign(other.m_data, other.m_size);
    return *this;
}

Buffer& Buffer::operator=(Buffer&& other) noexcept
{
    if (this == &other)
        return *this;
    if (other.isInline()) {
        // Fits inline on our side too unless we already own a larger block; either way no allocation.
        std::memcpy(m_data, other.m_data, other.m_size);
        m_size = other.m_size;
    } else {
        release();
        m_data = other.m_data;
        m_size = other.m_size;
        m_capacity = other.m_capacity;
        other.m_data = other.m_inline;
        other.m_capacity = InlineCapacity;
    }
    other.m_size = 0;
    return *this;
}

Buffer::~Buffer()
{
    release();
}

void Buffer::release() noexcept
{
    if (!isInline())
        delete[] m_data;
    m_data = m_inline;
    m_capacity = InlineCapacity;
}

void Buffer::grow(std::size_t capacity)
{
    // Doubling keeps repeated appends cheap, and a larger request wins: with capacity 80, a need
    // of 100 gives 160 and a need of 200 gives 200.
    std::size_t grown = m_capacity * 2;
    if (grown < capacity)
        grown = capacity;
    auto block = std::make_unique<char[]>(grown);
    std::memcpy(block.get(), m_data, m_size);
    release();
    m_data = block.release();
    m_capacity = grown;
}

void Buffer::assign(const char* bytes, std::size_t count)
{
    m_size = 0;
    append(bytes, count);
}

} // namespace ALog
