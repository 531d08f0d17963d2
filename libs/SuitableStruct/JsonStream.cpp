/*
 * Converts QJsonValue to and from bytes through QDataStream. Both directions share configure(), so
 * version, byte order and float precision match between writing and reading.
 */
#include <SuitableStruct/JsonStream.h>

#include <QDataStream>

#include <stdexcept>

namespace SuitableStruct::JsonStream {

namespace {

// This stops the build if the enumerator ever stops meaning stream version 19.
static_assert(QDataStream::Qt_5_13 == 19);

void configure(QDataStream& stream)
{
    stream.setVersion(QDataStream::Qt_5_13);
    stream.setByteOrder(QDataStream::BigEndian);
    stream.setFloatingPointPrecision(QDataStream::DoublePrecision);
}

} // namespace

QByteArray toBytes(const QJsonValue& value)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    configure(stream);
    stream << value;
    return bytes;
}

QJsonValue fromBytes(const QByteArray& bytes)
{
    QDataStream stream(bytes);
    configure(stream);
    QJsonValue value;
    stream >> value;
    // A truncated or malformed stream shows up only in status(), so it is turned into an exception
    // here.
    if (stream.status() != QDataStream::Ok)
        throw std::runtime_error("Can't load! Corrupted JSON value!");
    return value;
}

} // namespace SuitableStruct::JsonStream
