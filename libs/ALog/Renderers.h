#pragma once

// How values are written into a record with operator<<. The overloads live in namespace ALog, so
// argument-dependent lookup finds them from anywhere; types of other libraries add their own
// `ALog::Record& operator<<(ALog::Record&, const T&)` in their namespace.
//
// The fixed set (strings, bool, JSON) are plain functions. Everything else is a constrained template,
// so a renderer that a library writes for one of those types is an exact non-template match and wins.

#include <ALog/Record.h>

#include <charconv>
#include <concepts>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include <QJsonValue>
#include <QString>

class QByteArray;
class QLatin1String;
class QStringView;
class QUrl;
class QJsonArray;
class QJsonObject;

namespace ALog {

Record& operator<<(Record& record, const char* text);
Record& operator<<(Record& record, char c);
Record& operator<<(Record& record, const std::string& text);
Record& operator<<(Record& record, const QString& text);
Record& operator<<(Record& record, bool value);
Record& operator<<(Record& record, const QJsonValue& value);

namespace Internal {

template<typename T>
concept CharType = std::same_as<std::remove_cv_t<T>, char> || std::same_as<std::remove_cv_t<T>, signed char>
                   || std::same_as<std::remove_cv_t<T>, unsigned char> || std::same_as<std::remove_cv_t<T>, wchar_t>
                   || std::same_as<std::remove_cv_t<T>, char8_t> || std::same_as<std::remove_cv_t<T>, char16_t>
                   || std::same_as<std::remove_cv_t<T>, char32_t>;

template<typename T>
concept Integer = std::integral<T> && !std::same_as<T, bool> && !std::same_as<T, char>;

template<typename T>
concept StringLike = std::same_as<T, std::string> || std::same_as<T, std::string_view> || std::same_as<T, QString>
                     || std::same_as<T, QByteArray> || std::same_as<T, QLatin1String> || std::same_as<T, QStringView>
                     || std::same_as<T, const char*> || std::same_as<T, char*>;

template<typename T>
concept JsonDocumentPart = std::same_as<T, QJsonArray> || std::same_as<T, QJsonObject>;

template<typename T>
concept Container = !StringLike<T> && !JsonDocumentPart<T> && !std::is_array_v<T> && requires(const T& c) {
    std::begin(c);
    std::end(c);
    std::size(c);
};

void appendInteger(Record& record, long long value);
void appendInteger(Record& record, unsigned long long value);
void appendDouble(Record& record, double value);
void appendPointer(Record& record, const char* typeName, const void* address);
void appendByteArray(Record& record, const QByteArray& bytes);

} // namespace Internal

template<Internal::Integer T>
Record& operator<<(Record& record, T value)
{
    record.beginItem();
    if constexpr (std::is_signed_v<T>)
        Internal::appendInteger(record, static_cast<long long>(value));
    else
        Internal::appendInteger(record, static_cast<unsigned long long>(value));
    return record;
}

template<typename T>
    requires std::is_enum_v<T>
Record& operator<<(Record& record, T value)
{
    return record << static_cast<std::underlying_type_t<T>>(value);
}

template<std::floating_point T>
Record& operator<<(Record& record, T value)
{
    record.beginItem();
    Internal::appendDouble(record, static_cast<double>(value));
    return record;
}

template<std::same_as<std::string_view> T>
Record& operator<<(Record& record, T text)
{
    record.beginItem();
    record.appendString(text, record.flags & (Record::QuoteStrings | Record::QuoteAll));
    return record;
}

template<std::same_as<QByteArray> T>
Record& operator<<(Record& record, const T& bytes)
{
    record.beginItem();
    Internal::appendByteArray(record, bytes);
    return record;
}

// Other Qt texts render like QString (QLatin1String would otherwise be ambiguous between QString and
// QJsonValue); a URL as its text.
template<typename T>
    requires std::same_as<T, QLatin1String> || std::same_as<T, QStringView>
Record& operator<<(Record& record, const T& text)
{
    if constexpr (std::same_as<T, QStringView>)
        return record << text.toString();
    else
        return record << QString(text);
}

template<std::same_as<QUrl> T>
Record& operator<<(Record& record, const T& url)
{
    return record << url.toString();
}

// Arrays and objects render as the JSON value holding them.
template<Internal::JsonDocumentPart T>
Record& operator<<(Record& record, const T& json)
{
    return record << QJsonValue(json);
}

// "(Type*)0x0000ABCD": the dynamic type for polymorphic objects, as the run-time type information names it.
template<typename T>
    requires(!Internal::CharType<T> && !std::is_function_v<T>)
Record& operator<<(Record& record, T* pointer)
{
    record.beginItem();
    const char* typeName = typeid(T).name();
    if constexpr (std::is_polymorphic_v<T>) {
        if (pointer)
            typeName = typeid(*pointer).name();
    }
    Internal::appendPointer(record, typeName, static_cast<const void*>(pointer));
    return record;
}

template<typename A, typename B>
Record& operator<<(Record& record, const std::pair<A, B>& pair)
{
    record.beginItem();
    Internal::CompositeScope scope(record);
    record.append("(");
    record << pair.first;
    record.append(", ");
    record << pair.second;
    record.append(")");
    return record;
}

template<Internal::Container C>
Record& operator<<(Record& record, const C& container)
{
    record.beginItem();
    Internal::CompositeScope scope(record);
    const auto count = std::size(container);
    if (count == 0) {
        record.append("{Container; Size: 0; No data}");
        return record;
    }
    record.append("{Container; Size: ");
    Internal::appendInteger(record, static_cast<unsigned long long>(count));
    record.append("; Data =");
    bool first = true;
    for (const auto& element : container) {
        record.append(first ? " " : ", ");
        first = false;
        record << element;
    }
    record.append("}");
    return record;
}

template<typename T>
Record& operator<<(Record& record, const std::optional<T>& value)
{
    record.beginItem();
    Internal::CompositeScope scope(record);
    record.append("std::optional(");
    if (value)
        record << *value;
    record.append(")");
    return record;
}

} // namespace ALog
