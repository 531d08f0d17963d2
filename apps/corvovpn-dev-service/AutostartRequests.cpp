/*
 * Turns the client's autostart requests into machine-wide registry values through the platform
 * registry layer. enable writes the Run command first and then a 12-byte approval value in the
 * enabled state with no time. disable rewrites only the approval, in the switched-off state with
 * the current FILETIME, and leaves the command alone.
 */
#include "AutostartRequests.h"

#include <WinUtils/Platform/Registry.h>

#include <QDateTime>
#include <QDebug>

#include <cstring>

namespace {

const char16_t kRunKey[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char16_t kApprovedKey[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";

// The approval value: a 32-bit state (2 enabled, 3 switched off) and the FILETIME of the switch-off.
QByteArray approval(std::uint32_t state, bool stamped)
{
    // Layout: bytes 0–3 hold the state in little-endian order, and bytes 4–11 the time. For
    // example, state 3 gives 03 00 00 00 followed by the time, and an unstamped value keeps eight
    // zero bytes.
    QByteArray bytes(12, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((state >> (8 * i)) & 0xFF);
    if (stamped) {
        // 100 ns intervals since 1601-01-01.
        const quint64 fileTime = (static_cast<quint64>(QDateTime::currentMSecsSinceEpoch()) + 11644473600000ULL) * 10000ULL;
        for (int i = 0; i < 8; ++i)
            bytes[4 + i] = static_cast<char>((fileTime >> (8 * i)) & 0xFF);
    }
    return bytes;
}

bool writeApproval(const QString& appName, std::uint32_t state, bool stamped)
{
    const QByteArray bytes = approval(state, stamped);
    return WinPlatform::regSetValue(WinPlatform::RegistryRoot::LocalMachine, kApprovedKey, appName.toStdU16String(),
                                    WinPlatform::RegType::Binary, bytes.constData(),
                                    static_cast<std::uint32_t>(bytes.size()))
        == WinPlatform::Error::Success;
}

} // namespace

void AutostartRequests::enable(const QString& appName, const QString& appPath)
{
    // An empty name writes nothing, because the value name would be empty.
    if (appName.isEmpty()) {
        qWarning() << "saEnableAutostart: no application name, nothing registered";
        return;
    }
    const auto written = WinPlatform::regSetString(WinPlatform::RegistryRoot::LocalMachine, kRunKey,
                                                   appName.toStdU16String(), appPath.toStdU16String());
    // The approval is attempted only after the command was written. If the approval write then
    // fails, the command stays in the Run key.
    if (written != WinPlatform::Error::Success || !writeApproval(appName, 2, false)) {
        qWarning().noquote() << QStringLiteral("saEnableAutostart: cannot write the start entry \"%1\" (error %2)")
                                    .arg(appName)
                                    .arg(written);
        return;
    }
    qInfo().noquote() << QStringLiteral("saEnableAutostart: start entry \"%1\" with command \"%2\"").arg(appName, appPath);
}

void AutostartRequests::disable(const QString& appName)
{
    if (appName.isEmpty()) {
        qWarning() << "saDisableAutostart: no application name, nothing changed";
        return;
    }
    // Only the approval is rewritten. Nothing here checks that a Run command exists for this name.
    if (!writeApproval(appName, 3, true)) {
        qWarning().noquote() << QStringLiteral("saDisableAutostart: cannot switch the start entry \"%1\" off").arg(appName);
        return;
    }
    qInfo().noquote() << QStringLiteral("saDisableAutostart: start entry \"%1\" switched off").arg(appName);
}
