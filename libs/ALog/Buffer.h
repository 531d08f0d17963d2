#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace ALog {

// Growable byte string without a terminating NUL. The first InlineCapacity bytes live inside the
// object, so short log texts never touch the heap; once grown, the heap block is kept across clear()
// so that scratch buffers reused record after record stop allocating after the first long line.
class Buffer
{
public:
    static constexpr std::size_t InlineCapacity = 80;

    Buffer() noexcept {}
    Buffer(std::string_view text);
    Buffer(const Buffer& other);
    Buffer(Buffer&& other) noexcept;
    Buffer& operator=(const Buffer& other);
    Buffer& operator=(Buffer&& other) noexcept;
    ~Buffer();

    const char* data() const noexcept { return m_data; }
    char* data() noexcept { return m_data; }
    std::size_t size() const noexcept { return m_size; }
    std::size_t capacity() const noexcept { return m_capacity; }
    bool empty() const noexcept { return m_size == 0; }
    bool isInline() const noexcept { return m_data == m_inline; }
    std::string_view view() const noexcept { return {m_data, m_size}; }

    void clear() noexcept { m_size = 0; }
    void reserve(std::size_t capacity)
    {
        if (capacity > m_capacity)
            grow(capacity);
    }
    // Sets the size; new bytes are left as they are (callers fill them, e.g. through snprintf).
    void resize(std::size_t size)
    {
        reserve(size);
        m_size = size;
    }
    void append(const char* bytes, std::size_t count)
    {
        if (count == 0)
            return;
        reserve(m_size + count);
        std::memcpy(m_data + m_size, bytes, count);
        m_size += count;
    }
    void append(std::string_view text) { append(text.data(), text.size()); }
    void append(std::size_t count, char c)
    {
        reserve(m_size + count);
        std::memset(m_data + m_size, c, count);
        m_size += count;
    }
    void push_back(char c)
    {
        reserve(m_size + 1);
        m_data[m_size++] = c;
    }

    bool operator==(const Buffer& other) const noexcept { return view() == other.view(); }

private:
    void grow(std::size_t capacity);
    void assign(const char* bytes, std::size_t count);
    void release() noexcept;

    char* m_data = m_inline;
    std::size_t m_size = 0;
    std::size_t m_capacity = InlineCapacity;
    char m_inline[InlineCapacity];
};

} // namespace ALog
