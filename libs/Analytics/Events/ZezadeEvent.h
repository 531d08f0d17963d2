#pragma once

#include <Analytics/AbstractEvents/AbstractEvent.h>

#include <QObject>

#include <cstdint>

// A typed usage event of the program, stamped with its creation time and identified by the machine and
// the installation.
class ZezadeEvent : public AbstractEvent
{
    Q_GADGET
public:
    enum Event : std::int32_t {
        ServiceStarted = 101,
        ServiceStopped = 102,
        ServicePaused = 103,
        ServiceResumed = 104,
        GuiOpened = 201,
        ConnectionAttempt = 202,
        ConnectionSuccess = 203,
        ConnectionFail = 204,
    };
    Q_ENUM(Event)

    ZezadeEvent(); // empty (type 0, time 0): the factory loads into it
    explicit ZezadeEvent(Event type);
    ZezadeEvent(Event type, std::int64_t timeMs);

    Event type() const { return m_type; }
    std::int64_t time() const { return m_time; } // milliseconds since the Unix epoch, UTC

    bool operator==(const AbstractEvent& other) const override;
    QString url(int environment) const override;
    QJsonObject toJson() const override;
    const char* typeName() const override;
    void save(SuitableStruct::Buffer& buffer) const override;
    void load(SuitableStruct::BufferReader& reader) override;

    // The collection service: https://<host>:4443/tickets, the host fixed when the program is built.
    static QString collectorUrl();

private:
    Event m_type = static_cast<Event>(0);
    std::int64_t m_time = 0;
};
