/*
 * Usage event with a type and a millisecond timestamp. It renders itself as the collector's JSON
 * payload, names its fixed collector URL, and stores and restores its type and time in a binary
 * buffer after the type name. Its registration with the factory runs during static initialisation;
 * the factory's loader default-constructs an event and calls load on it.
 */
#include <Analytics/Events/ZezadeEvent.h>

#include <Analytics/AbstractEvents/AnalyticEventsFactory.h>

#include <ALog/ALog.h>
#include <SuitableStruct/BufferReader.h>
#include <SuitableStruct/BufferWriter.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QMetaEnum>
#include <QSysInfo>

ALOG_MODULE("ZezadeEvent");

#ifndef CORVO_ANALYTICS_HOST
#error "CORVO_ANALYTICS_HOST must name the collection service's host (set by the build)."
#endif

namespace {

// Runs registerEvent during static initialisation; the bool only gives the call a place to run.
// registerEvent builds a default ZezadeEvent to learn the key.
[[maybe_unused]] const bool registered = AnalyticEventsFactory::registerEvent<ZezadeEvent>();

} // namespace

// "Event(201, GuiOpened)"
static ALog::Record& operator<<(ALog::Record& record, ZezadeEvent::Event type)
{
    // valueToKey returns null for a value outside the enum, such as the 0 of a default-constructed
    // event.
    const char* key = QMetaEnum::fromType<ZezadeEvent::Event>().valueToKey(type);
    record << "Event" << "(" << static_cast<std::int32_t>(type) << ", " << (key ? key : "out-of-range") << ")";
    return record;
}

ZezadeEvent::ZezadeEvent() = default;

ZezadeEvent::ZezadeEvent(Event type)
    : ZezadeEvent(type, QDateTime::currentMSecsSinceEpoch())
{ }

ZezadeEvent::ZezadeEvent(Event type, std::int64_t timeMs)
    : m_type(type),
      m_time(timeMs)
{
    LOG_INFO << "Created event: " << type;
}

bool ZezadeEvent::operator==(const AbstractEvent& other) const
{
    const auto* event = dynamic_cast<const ZezadeEvent*>(&other);
    // An event of another class fails the cast and compares unequal.
    return event && qstrcmp(typeName(), other.typeName()) == 0 && event->m_type == m_type && event->m_time == m_time;
}

QString ZezadeEvent::collectorUrl()
{
    return QStringLiteral("https://" CORVO_ANALYTICS_HOST ":4443/tickets");
}

QString ZezadeEvent::url(int /*environment: every environment uses the same collector*/) const
{
    return collectorUrl();
}

QJsonObject ZezadeEvent::toJson() const
{
    return QJsonObject{
        {"time", QJsonValue(static_cast<qint64>(m_time))},
        {"client", "CORVO_VPN"},
        {"version", QCoreApplication::applicationVersion()},
        {"event_type", static_cast<int>(m_type)},
        {"machine_id", QString::fromLatin1(QSysInfo::machineUniqueId())},
        {"instance_id", readRegistryString(QStringLiteral("InstanceId"))},
        {"register_date", readRegistryString(QStringLiteral("RegisterDate"))},
    };
}

const char* ZezadeEvent::typeName() const
{
    // A fixed name rather than the compiler's mangled one, so saved events stay readable by other builds.
    return "ZezadeEvent";
}

void ZezadeEvent::save(SuitableStruct::Buffer& buffer) const
{
    saveTypeName(buffer);
    SuitableStruct::BufferWriter(buffer).write(static_cast<std::int32_t>(m_type)).write(m_time);
}

void ZezadeEvent::load(SuitableStruct::BufferReader& reader)
{
    loadTypeName(reader);
    // Both fields are read before either is assigned, so an exception from the second read leaves
    // this event unchanged. The order must match save: type name, int32 type, int64 time.
    const auto type = reader.read<std::int32_t>();
    const auto time = reader.read<std::int64_t>();
    m_type = static_cast<Event>(type);
    m_time = time;
}
