#pragma once

#include <QJsonObject>
#include <QString>

namespace SuitableStruct {
class Buffer;
class BufferReader;
} // namespace SuitableStruct

// An analytics event: knows where it goes and what it says. Held through std::shared_ptr<AbstractEvent>.
class AbstractEvent
{
public:
    virtual ~AbstractEvent();

    // Same concrete type and equal fields.
    virtual bool operator==(const AbstractEvent& other) const = 0;

    virtual QString url(int environment) const = 0;
    virtual QJsonObject toJson() const = 0;
    virtual const char* typeName() const = 0;

    // Plain encoding of typeName() as a string, followed by the concrete event's fields.
    virtual void save(SuitableStruct::Buffer& buffer) const = 0;
    // Inverse of save(); throws when the bytes are not an event of this type.
    virtual void load(SuitableStruct::BufferReader& reader) = 0;

    // String value `name` under HKEY_LOCAL_MACHINE\Software\CorvoVPN (64-bit view); empty when the value
    // is missing, unreadable or not a string.
    static QString readRegistryString(const QString& name);

protected:
    AbstractEvent() = default;
    AbstractEvent(const AbstractEvent&) = default;
    AbstractEvent& operator=(const AbstractEvent&) = default;

    // Helpers for save()/load() of concrete events.
    void saveTypeName(SuitableStruct::Buffer& buffer) const;
    void loadTypeName(SuitableStruct::BufferReader& reader) const; // throws on another type name
};
