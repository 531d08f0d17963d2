#pragma once

#include <QByteArray>
#include <QJsonValue>

namespace SuitableStruct::JsonStream {

// JSON values are stored as Qt's own QDataStream form of QJsonValue, fixed to stream version 19
// (Qt 5.13), big-endian, double precision, so files do not change with the Qt version that writes them.
QByteArray toBytes(const QJsonValue& value);

// Throws std::runtime_error when the bytes are not a complete QJsonValue.
QJsonValue fromBytes(const QByteArray& bytes);

} // namespace SuitableStruct::JsonStream
