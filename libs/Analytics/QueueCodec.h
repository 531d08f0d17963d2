#pragma once

#include <QByteArray>
#include <QJsonValue>
#include <QString>

#include <map>

// The stored form of the analytics queue: event payloads by destination URL, in the order they were
// queued. Kept apart from the queue itself so that the decoding can be exercised on its own.
namespace AnalyticsQueueCodec {

using Entries = std::multimap<QString, QJsonValue>;

QByteArray encode(const Entries& entries);
// Throws std::exception subclasses on damaged bytes, trailing bytes included.
Entries decode(const QByteArray& bytes);

} // namespace AnalyticsQueueCodec
