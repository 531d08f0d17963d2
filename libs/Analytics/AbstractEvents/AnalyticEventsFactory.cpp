#include <Analytics/AbstractEvents/AnalyticEventsFactory.h>

#include <SuitableStruct/BufferReader.h>

#include <QString>

#include <stdexcept>

std::map<std::string, AnalyticEventsFactory::Loader>& AnalyticEventsFactory::table()
{
    // Function-local so that registrations from any translation unit's static initialisation find it.
    static std::map<std::string, Loader> loaders;
    return loaders;
}

bool AnalyticEventsFactory::isRegistered(const std::string& typeName)
{
    return table().contains(typeName);
}

std::shared_ptr<AbstractEvent> AnalyticEventsFactory::load(SuitableStruct::BufferReader& reader)
{
    // The loader reads the type name again, so peek at it with a copy of the reader.
    SuitableStruct::BufferReader peek = reader;
    const std::string typeName = peek.read<QString>().toStdString();
    const auto it = table().find(typeName);
    if (it == table().end())
        throw std::runtime_error("Unknown analytics event type: " + typeName);
    return it->second(reader);
}
