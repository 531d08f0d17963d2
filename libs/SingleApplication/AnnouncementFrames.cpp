/*
 * Builds and checks the byte frames that instances exchange, all through QDataStream at one fixed
 * version so peers agree on every byte. A frame is preceded by an 8-byte big-endian length. The
 * init frame holds the Latin-1 block name, the kind byte, the instance index and a 16-bit checksum
 * over everything before it. decodeInit accepts a frame only when the frame decodes completely,
 * the name matches and the checksum matches.
 */
#include "AnnouncementFrames.h"

#include <QDataStream>

namespace SingleApp::Frames {

namespace {

// The Qt 5.6 stream format: big-endian, fixed since.
constexpr int StreamVersion = QDataStream::Qt_5_6;

quint16 checksumOf(const QByteArray& bytes, int length)
{
    // qChecksum covers only the first `length` bytes, so the caller chooses the range.
    return qChecksum(bytes.constData(), static_cast<uint>(length));
}

} // namespace

QByteArray header(quint64 frameLength)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(StreamVersion);
    stream << frameLength;
    return bytes;
}

quint64 decodeHeader(const QByteArray& bytes)
{
    QDataStream stream(bytes);
    stream.setVersion(StreamVersion);
    quint64 length = 0;
    // With fewer than 8 bytes the read fails and the result stays 0.
    stream >> length;
    return length;
}

QByteArray init(const QString& blockName, StartKind kind, quint32 instanceIndex)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(StreamVersion);
    // QDataStream writes a byte array as a u32 length followed by its bytes.
    stream << blockName.toLatin1();
    stream << static_cast<quint8>(kind);
    stream << instanceIndex;
    // The checksum is computed over all bytes written so far and is appended last, as the final
    // two bytes.
    stream << checksumOf(bytes, bytes.size());
    return bytes;
}

std::optional<InitFrame> decodeInit(const QByteArray& frame, const QString& blockName)
{
    QDataStream stream(frame);
    stream.setVersion(StreamVersion);

    QByteArray name;
    quint8 kind = 0;
    quint32 instanceIndex = 0;
    quint16 checksum = 0;
    stream >> name >> kind >> instanceIndex >> checksum;

    // A frame that is truncated or ends part way through a field is rejected here.
    if (stream.status() != QDataStream::Ok)
        return std::nullopt;
    // The name is compared as text, which ends at its first NUL.
    if (QString::fromLatin1(name.constData(), static_cast<int>(qstrnlen(name.constData(), name.size())))
        != blockName)
        return std::nullopt;
    // The frame's last two bytes are excluded from the checksum, so any bytes after the checksum
    // make it fail.
    if (checksum != checksumOf(frame, frame.size() - 2))
        return std::nullopt;

    return InitFrame{static_cast<StartKind>(kind), instanceIndex};
}

} // namespace SingleApp::Frames
