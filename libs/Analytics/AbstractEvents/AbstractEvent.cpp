/*
 * Shared helpers for analytics events: a registry string lookup, and a type-name tag written ahead
 * of each saved event and checked on load, so that the bytes of one event type fail to load as
 * another.
 */
#include <Analytics/AbstractEvents/AbstractEvent.h>

#include <ALog/ALog.h>
#include <SuitableStruct/BufferReader.h>
#include <SuitableStruct/BufferWriter.h>
#include <WinUtils/WinUtils.h>

#include <stdexcept>
#include <variant>

ALOG_MODULE("AbstractEvent");

AbstractEvent::~AbstractEvent() = default;

QString AbstractEvent::readRegistryString(const QString& name)
{
    LOG_DEBUG << "Reading registry key: " << name;
    const auto value = WinUtils::readRegistryEntry(WinUtils::RegistryRoot::LocalMachine,
                                                   QStringLiteral("Software\\CorvoVPN"), name);
    // When the entry holds a type other than a string, or nothing at all, the result is an empty
    // string.
    if (const QString* text = std::get_if<QString>(&value))
        return *text;
    return {};
}

void AbstractEvent::saveTypeName(SuitableStruct::Buffer& buffer) const
{
    SuitableStruct::BufferWriter(buffer).write(QString::fromLatin1(typeName()));
}

void AbstractEvent::loadTypeName(SuitableStruct::BufferReader& reader) const
{
    const auto stored = reader.read<QString>();
    // Checked against this object's own typeName(); a mismatch throws before any field is read.
    if (stored != QLatin1String(typeName()))
        throw std::runtime_error("Event type mismatch: expected " + std::string(typeName()) + ", found "
                                 + stored.toStdString());
}
