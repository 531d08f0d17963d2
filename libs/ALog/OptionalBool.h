#pragma once

namespace ALog::Internal {

// A filter verdict: undecided, or decided (true = accept, false = reject).
class optional_bool
{
public:
    constexpr optional_bool() noexcept = default;
    constexpr optional_bool(bool value) noexcept : m_decided(true), m_value(value) {}

    constexpr bool isDecided() const noexcept { return m_decided; }
    constexpr bool isAccepted() const noexcept { return m_decided && m_value; }
    constexpr bool isRejected() const noexcept { return m_decided && !m_value; }
    // The decided value; false when undecided.
    constexpr bool value() const noexcept { return m_value; }

    constexpr bool operator==(const optional_bool&) const noexcept = default;

private:
    bool m_decided = false;
    bool m_value = false;
};

} // namespace ALog::Internal
