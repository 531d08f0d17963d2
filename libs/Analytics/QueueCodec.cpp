/*
 * Converts between the URL-to-payload multimap and bytes. Each payload is wrapped in a one-member
 * record and the whole multimap is serialised with SuitableStruct; decode reverses this and
 * rejects input with bytes left over.
 */
#include <Analytics/QueueCodec.h>

#include <SuitableStruct/BufferReader.h>
#include <SuitableStruct/BufferWriter.h>

#include <stdexcept>
#include <tuple>

namespace AnalyticsQueueCodec {

namespace {

// One stored entry: a record around the payload, so that members can be added later.
struct PersistedEvent
{
    QJsonValue eventData;

    auto ssTuple() const { return std::tie(eventData); }
    auto ssTuple() { return std::tie(eventData); }
};

using PersistedQueue = std::multimap<QString, PersistedEvent>;

} // namespace

QByteArray encode(const Entries& entries)
{
    PersistedQueue persisted;
    // Hinting at the end keeps entries with equal URLs in their original order.
    for (const auto& [url, payload] : entries)
        persisted.emplace_hint(persisted.end(), url, PersistedEvent{payload});
    SuitableStruct::Buffer buffer;
    SuitableStruct::BufferWriter(buffer).write(persisted);
    return buffer.toQByteArray();
}

Entries decode(const QByteArray& bytes)
{
    SuitableStruct::BufferReader reader(bytes);
    const auto persisted = reader.read<PersistedQueue>();
    // A valid queue followed by extra bytes counts as damage, not as a queue.
    if (!reader.atEnd())
        throw std::runtime_error("Trailing bytes after the analytics queue");
    Entries entries;
    for (const auto& [url, event] : persisted)
        entries.emplace_hint(entries.end(), url, event.eventData);
    return entries;
}

} // namespace AnalyticsQueueCodec
