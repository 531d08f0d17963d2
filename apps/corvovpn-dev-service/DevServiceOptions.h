#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Command-line settings of the development service. Delays are in milliseconds.
struct DevServiceOptions
{
    quint16 port = 19206;
    int initDelayMs = 300;        // until saIsInitialized and the location list
    int listDelayMs = 0;          // rows arrive this long after saIsInitialized became true
    bool emptyList = false;       // the list never gets rows
    int batches = 1;              // the rows arrive in this many parts
    int batchIntervalMs = 500;
    int connectDelayMs = 1200;    // Connecting -> Connected
    int statusDelayMs = 600;      // Connected -> public address known
    int disconnectDelayMs = 400;  // Disconnecting -> Disconnected
    QString connectedAtStart;     // iso of a location already connected when the service starts
    QString homeCountry = QStringLiteral("NL"); // country of the user's own address while disconnected
    bool readCommands = true;     // scenario commands on standard input (ServiceControl)
    QString stateFile;            // where last usage times are kept

    static QString defaultStateFile();

    // Parses arguments (argv[0] first). On --help, --version or an error, returns nothing and sets
    // exitCode and message (stdout text for help, stderr text for errors).
    static std::optional<DevServiceOptions> parse(const QStringList& arguments, int& exitCode, QString& message);
};
