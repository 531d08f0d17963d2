/*
 * Implements the non-template renderers and the helpers the templates call. Each item renderer
 * calls beginItem() first so the record can insert a separator, then appends its bytes. C strings
 * and single characters are quoted only under QuoteAll; std::string, QString and QByteArray under
 * either quote flag. Numbers go through std::to_chars, Qt texts through their UTF-8 bytes, JSON
 * through an indented QJsonDocument.
 */
#include "Renderers.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <cstring>

namespace ALog {

namespace {

bool quoteStandardStrings(const Record& record)
{
    return record.flags & (Record::QuoteStrings | Record::QuoteAll);
}

void appendJson(Record& record, const char* kind, const QJsonDocument& document)
{
    record.append("{Json; ");
    record.append(kind);
    record.append("; Content = \"");
    const QByteArray text = document.toJson(QJsonDocument::Indented);
    record.append(std::string_view(text.constData(), static_cast<std::size_t>(text.size())));
    record.append("\"}");
}

} // namespace

Record& operator<<(Record& record, const char* text)
{
    record.beginItem();
    // A null pointer renders as an empty string item, quoted when QuoteAll is set.
    record.appendString(text ? std::string_view(text) : std::string_view(), record.flags & Record::QuoteAll);
    return record;
}

Record& operator<<(Record& record, char c)
{
    record.beginItem();
    record.appendString(std::string_view(&c, 1), record.flags & Record::QuoteAll);
    return record;
}

Record& operator<<(Record& record, const std::string& text)
{
    record.beginItem();
    record.appendString(text, quoteStandardStrings(record));
    return record;
}

Record& operator<<(Record& record, const QString& text)
{
    record.beginItem();
    const QByteArray utf8 = text.toUtf8();
    record.appendString(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())),
                        quoteStandardStrings(record));
    return record;
}

Record& operator<<(Record& record, bool value)
{
    record.beginItem();
    // Booleans are never quoted.
    record.append(value ? "true" : "false");
    return record;
}

Record& operator<<(Record& record, const QJsonValue& value)
{
    record.beginItem();
    if (value.isObject())
        appendJson(record, "Object", QJsonDocument(value.toObject()));
    else if (value.isArray())
        appendJson(record, "Array", QJsonDocument(value.toArray()));
    else
        appendJson(record, "Value", QJsonDocument(QJsonObject{{QString(), value}}));
    return record;
}

namespace Internal {

void appendInteger(Record& record, long long value)
{
    // 24 bytes fit any 64-bit value with its sign, at most 20 characters.
    char text[24];
    const auto result = std::to_chars(text, text + sizeof(text), value);
    record.append(std::string_view(text, static_cast<std::size_t>(result.ptr - text)));
}

void appendInteger(Record& record, unsigned long long value)
{
    char text[24];
    const auto result = std::to_chars(text, text + sizeof(text), value);
    record.append(std::string_view(text, static_cast<std::size_t>(result.ptr - text)));
}

void appendDouble(Record& record, double value)
{
    // 32 bytes fit the shortest round-trip form of any double, such as -1.7976931348623157e+308 at
    // 24 characters.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof(text), value);
    record.append(std::string_view(text, static_cast<std::size_t>(result.ptr - text)));
}

// Printed as Windows prints "0x%p": "0x" and the address in upper-case hex at full pointer width. glibc's
// "%p" already starts with "0x" (and prints null as "(nil)"), so the digits are produced here instead.
void appendPointer(Record& record, const char* typeName, const void* address)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    char text[2 + 2 * sizeof(void*)];
    text[0] = '0';
    text[1] = 'x';
    auto value = reinterpret_cast<std::uintptr_t>(address);
    // Fills from the last digit back, one nibble per character, so every address gets full width:
    // on a 64-bit build null gives 0x0000000000000000.
    for (std::size_t i = sizeof(text) - 1; i >= 2; --i) {
        text[i] = digits[value & 0xF];
        value >>= 4;
    }
    record.append("(");
    record.append(typeName);
    record.append("*)");
    // The whole buffer is appended by length; no terminator is stored or needed.
    record.append(std::string_view(text, sizeof(text)));
}

void appendByteArray(Record& record, const QByteArray& bytes)
{
    // Follows the same quoting rule as std::string and QString.
    record.appendString(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                        quoteStandardStrings(record));
}

} // namespace Internal
} // namespace ALog
