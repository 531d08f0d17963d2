#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace SingleApp {

// What an announcing instance is. Travels as one byte.
enum class StartKind : quint8 {
    Invalid = 0,
    NewStart = 1,       // refused; exits after announcing
    SecondaryStart = 2, // an allowed secondary instance
};

// The wire format between instances; peers of other versions rely on every byte of it.
namespace Frames {

inline constexpr int HeaderSize = 8;
inline constexpr char Acknowledgement = '\x0A';

// The 8-byte big-endian length that precedes every frame.
QByteArray header(quint64 frameLength);
quint64 decodeHeader(const QByteArray& bytes);

// Name, kind, instance index and a checksum over all of them.
QByteArray init(const QString& blockName, StartKind kind, quint32 instanceIndex);

struct InitFrame
{
    StartKind kind = StartKind::Invalid;
    quint32 instanceIndex = 0;
};

// The init frame's content when it decodes completely, names `blockName` and its checksum matches.
std::optional<InitFrame> decodeInit(const QByteArray& frame, const QString& blockName);

} // namespace Frames
} // namespace SingleApp
