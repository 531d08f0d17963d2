#pragma once

#include <QString>
#include <QStringList>

namespace SingleApp {

// Everything the rendezvous name may depend on. Which parts are used is decided by the flags.
struct BlockNameInputs
{
    QString applicationName;
    QString organizationName;
    QString organizationDomain;
    QStringList userData;
    QString applicationVersion;
    QString executablePath;
    QString userName;
    bool includeVersion = true;
    bool includePath = true;
    bool includeUser = false;
};

// The name of the shared memory block and of the primary's local server: the Base64 of a SHA-256
// digest with "/" replaced by "_" so that it is also a valid server name. Every copy and version of
// the program that must share one primary has to derive exactly the same name.
QString deriveBlockName(const BlockNameInputs& inputs);

} // namespace SingleApp
