#pragma once

#include <Analytics/AbstractEvents/AbstractEvent.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

// Process-wide table from event type name to a loader. Concrete events register themselves during
// static initialisation with `registerEvent<T>()`.
class AnalyticEventsFactory
{
public:
    using Loader = std::function<std::shared_ptr<AbstractEvent>(SuitableStruct::BufferReader&)>;

    template<typename T>
    static bool registerEvent()
    {
        table()[T().typeName()] = [](SuitableStruct::BufferReader& reader) -> std::shared_ptr<AbstractEvent> {
            auto event = std::make_shared<T>();
            event->load(reader);
            return event;
        };
        return true;
    }

    static bool isRegistered(const std::string& typeName);

    // Reads one event written by AbstractEvent::save(). Throws std::runtime_error for a type name that
    // is not registered, and whatever decoding throws for damaged bytes.
    static std::shared_ptr<AbstractEvent> load(SuitableStruct::BufferReader& reader);

private:
    static std::map<std::string, Loader>& table();
};
