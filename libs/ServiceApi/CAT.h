#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QDateTime>
#include <QMetaType>
#include <QObject>

#include <optional>
#include <variant>

namespace SuitableStruct {
class BufferWriter;
class BufferReader;
}

namespace CAT {

// When a location was last used: a date-time once it has been used, an integer (0) while it never was.
// Ordering is the variant's: every integer sorts before every date-time, so a descending sort puts the
// most recently used location first and the never-used ones last.
struct LastUsageTime : std::variant<qint32, QDateTime>
{
    using std::variant<qint32, QDateTime>::variant;
    LastUsageTime() = default;

    bool isUsed() const { return index() == 1; }

    // Bytes of the service's stream form (the protected envelope around the value) and back.
    // fromBytes yields nothing when the bytes are damaged; an unknown alternative index keeps `fallback`.
    QByteArray toBytes() const;
    static std::optional<LastUsageTime> fromBytes(const QByteArray& bytes,
                                                  const LastUsageTime& fallback = LastUsageTime());

    friend bool operator==(const LastUsageTime& a, const LastUsageTime& b)
    {
        return static_cast<const std::variant<qint32, QDateTime>&>(a) ==
               static_cast<const std::variant<qint32, QDateTime>&>(b);
    }
    friend bool operator!=(const LastUsageTime& a, const LastUsageTime& b) { return !(a == b); }
    friend bool operator<(const LastUsageTime& a, const LastUsageTime& b)
    {
        return static_cast<const std::variant<qint32, QDateTime>&>(a) <
               static_cast<const std::variant<qint32, QDateTime>&>(b);
    }
};

// A damaged byte array reads as the default value: this operator runs inside Qt Remote Objects' decoding of
// model data, where an escaping exception would end the process.
QDataStream& operator<<(QDataStream& s, const LastUsageTime& v);
QDataStream& operator>>(QDataStream& s, LastUsageTime& v);

// Encoding of the value inside a SuitableStruct structure: version byte, alternative index, alternative.
void ssWrite(SuitableStruct::BufferWriter& w, const LastUsageTime& v);
void ssRead(SuitableStruct::BufferReader& r, LastUsageTime& v);

// Part of the shared vocabulary with the service; carries nothing the client reads.
struct IpLocationInfo
{
    Q_GADGET
};

// Metatypes "CAT::LastUsageTime" (with stream operators) and "CAT::IpLocationInfo". Safe to call repeatedly.
void registerTypes();

} // namespace CAT

Q_DECLARE_METATYPE(CAT::LastUsageTime)
Q_DECLARE_METATYPE(CAT::IpLocationInfo)
