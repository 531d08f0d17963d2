#pragma once

#include <QObject>
#include <QStringList>

// While the development service runs it is the "CorvoVPN-Service" of the platform stand-in (Linux):
// recorded in the service table with its program and arguments, so the client sees it running, can stop
// it (SIGTERM) and can start it again the same way. Termination signals end the event loop, so an
// orderly exit clears the record; a killed process leaves a record the stand-in recognises as dead.
// Nothing happens on Windows, where the real service control manager owns that name.
class ServiceTableEntry : public QObject
{
    Q_OBJECT

public:
    // `arguments` as the program received them, program first. Needs the application object.
    explicit ServiceTableEntry(const QStringList& arguments, QObject* parent = nullptr);
    ~ServiceTableEntry() override;

    static QString serviceName();
};
