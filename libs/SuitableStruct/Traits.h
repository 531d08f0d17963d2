/*
 * Classifies types at compile time for the if-constexpr chains in BufferWriter::write and
 * BufferReader::readInto. It covers integers and enumerations, pairs, tuples, the three map
 * families and the two hook styles.
 */
#pragma once

// Compile-time classification of the types the encoder knows. Internal to the library.

#include <cstddef>
#include <cstdint>
#include <map>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>

namespace SuitableStruct {

class BufferWriter;
class BufferReader;

namespace detail {

// bool is excluded so that its own 0/1-byte rule applies. Only the sizes 1, 2, 4 and 8 are
// allowed, which is what UnsignedOfSize can map.
template<typename T>
concept Integer = (std::is_integral_v<T> || std::is_enum_v<T>) && !std::is_same_v<T, bool>
                  && (sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8);

// Any size other than 1, 2 or 4 falls through to uint64_t; the Integer concept limits it to 8.
template<std::size_t Size>
using UnsignedOfSize = std::conditional_t<
    Size == 1, std::uint8_t,
    std::conditional_t<Size == 2, std::uint16_t, std::conditional_t<Size == 4, std::uint32_t, std::uint64_t>>>;

template<typename T>
struct IsPair : std::false_type {};
template<typename A, typename B>
struct IsPair<std::pair<A, B>> : std::true_type {};

template<typename T>
struct IsTuple : std::false_type {};
template<typename... Ts>
struct IsTuple<std::tuple<Ts...>> : std::true_type {};

// The texts match what the standard containers report elsewhere for an impossible size.
template<typename T>
struct MapTraits
{
    // The primary template has no isUnordered or tooLong; they are read only inside branches where
    // isMap is true.
    static constexpr bool isMap = false;
};
template<typename K, typename V, typename C, typename A>
struct MapTraits<std::map<K, V, C, A>>
{
    static constexpr bool isMap = true;
    static constexpr bool isUnordered = false;
    // The message is thrown as std::length_error when a stored count exceeds max_size().
    static constexpr const char* tooLong = "map/set too long";
};
template<typename K, typename V, typename C, typename A>
struct MapTraits<std::multimap<K, V, C, A>>
{
    static constexpr bool isMap = true;
    static constexpr bool isUnordered = false;
    static constexpr const char* tooLong = "map/set too long";
};
template<typename K, typename V, typename H, typename E, typename A>
struct MapTraits<std::unordered_map<K, V, H, E, A>>
{
    static constexpr bool isMap = true;
    static constexpr bool isUnordered = true;
    static constexpr const char* tooLong = "unordered_map/set too long";
};

// The two ways a type of another library plugs in (see SuitableStruct.h).
template<typename T>
concept HasTupleHook = requires(T& t, const T& c) {
    // Both forms are required because the writer calls ssTuple() on a const value and the reader
    // on a mutable one.
    t.ssTuple();
    c.ssTuple();
};

// The call is unqualified, so ssWrite is found by argument-dependent lookup in the type's
// namespace.
template<typename T>
concept HasWriteHook = requires(BufferWriter& w, const T& v) { ssWrite(w, v); };

template<typename T>
concept HasReadHook = requires(BufferReader& r, T& v) { ssRead(r, v); };

// The value depends on T, so the static_assert using it fires only when an unsupported type
// reaches the final else branch.
template<typename T>
inline constexpr bool unsupported = false;

} // namespace detail
} // namespace SuitableStruct
