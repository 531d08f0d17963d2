/*
 * Turns the service's command line into a DevServiceOptions value. It returns nullopt together
 * with an exit code and a message: 0 with help text for --help, and 2 for parse errors, stray
 * arguments, out-of-range numbers or an unknown home country. Any option that is not given keeps
 * the struct's default.
 */
#include "DevServiceOptions.h"

#include "LocationCatalog.h"
#include "ServiceControl.h"

#include <QCommandLineParser>
#include <QDir>
#include <QStandardPaths>

namespace {

// The description printed at the top of --help.
const char* const description =
    "corvovpn-dev-service - DEVELOPMENT STAND-IN for the CorvoVPN VPN service.\n"
    "\n"
    "It tunnels nothing. It only offers the remote interface of the product's VPN service\n"
    "(Qt Remote Objects source \"ServiceApi\" and model \"LocationsListModel\") on 127.0.0.1,\n"
    "with a made-up list of locations and simulated connections, so that corvovpn-gui can be\n"
    "run and tested without the real service.";

// An option that is absent succeeds and leaves target untouched. A non-integer or out-of-range
// value also leaves target untouched, fills error and returns false. For example, --port 70000
// yields "Invalid value for --port: "70000" (expected 1..65535)".
bool readInt(const QCommandLineParser& parser, const QString& name, int min, int max, int& target, QString& error)
{
    if (!parser.isSet(name))
        return true;
    bool ok = false;
    const int value = parser.value(name).toInt(&ok);
    if (!ok || value < min || value > max) {
        error = QStringLiteral("Invalid value for --%1: \"%2\" (expected %3..%4)")
                    .arg(name, parser.value(name)).arg(min).arg(max);
        return false;
    }
    target = value;
    return true;
}

} // namespace

// With CORVO_SYSTEM_ROOT=/tmp/x this gives /tmp/x/corvovpn-dev-service/last-usage.json; without
// the variable it uses the generic data location. cleanPath removes doubled or trailing
// separators.
QString DevServiceOptions::defaultStateFile()
{
    // Shares the stand-in "system" folder of the run scripts when there is one.
    const QString systemRoot = qEnvironmentVariable("CORVO_SYSTEM_ROOT");
    const QString base = systemRoot.isEmpty()
                             ? QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
                                   QStringLiteral("/corvovpn-dev-service")
                             : systemRoot + QStringLiteral("/corvovpn-dev-service");
    return QDir::cleanPath(base + QStringLiteral("/last-usage.json"));
}

std::optional<DevServiceOptions> DevServiceOptions::parse(const QStringList& arguments, int& exitCode,
                                                          QString& message)
{
    DevServiceOptions o;
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromLatin1(description));
    // Kept as its own object so that parser.isSet(help) can test it directly.
    const QCommandLineOption help(QStringList {QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Show this help."));
    parser.addOption(help);
    // Entries with a third string take a value. empty-list, empty-list's counterpart no-commands,
    // and the other entries without one are plain flags.
    parser.addOptions({
        {QStringLiteral("port"), QStringLiteral("Loopback TCP port to listen on (default 19206)."),
         QStringLiteral("port")},
        {QStringLiteral("init-delay"), QStringLiteral("Milliseconds until the service reports itself initialised (default 300)."),
         QStringLiteral("ms")},
        {QStringLiteral("list-delay"), QStringLiteral("Milliseconds between initialisation and the first locations (default 0)."),
         QStringLiteral("ms")},
        {QStringLiteral("empty-list"), QStringLiteral("Report initialised but never publish any location.")},
        {QStringLiteral("batches"), QStringLiteral("Publish the locations in this many parts (default 1)."),
         QStringLiteral("count")},
        {QStringLiteral("batch-interval"), QStringLiteral("Milliseconds between two parts (default 500)."),
         QStringLiteral("ms")},
        {QStringLiteral("connect-delay"), QStringLiteral("Milliseconds from Connecting to Connected (default 1200)."),
         QStringLiteral("ms")},
        {QStringLiteral("status-delay"), QStringLiteral("Milliseconds from Connected to a known public address (default 600)."),
         QStringLiteral("ms")},
        {QStringLiteral("disconnect-delay"), QStringLiteral("Milliseconds from Disconnecting to Disconnected (default 400)."),
         QStringLiteral("ms")},
        {QStringLiteral("connected-at-start"), QStringLiteral("Start already connected to this location (ISO code)."),
         QStringLiteral("iso")},
        {QStringLiteral("home-country"),
         QStringLiteral("Country (ISO code) of the user's own public address while disconnected (default NL)."),
         QStringLiteral("iso")},
        {QStringLiteral("no-commands"), QStringLiteral("Do not read scenario commands from standard input.")},
        {QStringLiteral("state-file"),
         QStringLiteral("File keeping the last usage time of each location (default %1).").arg(defaultStateFile()),
         QStringLiteral("path")},
    });

    // Unknown options or a missing option value end here with exit code 2.
    if (!parser.parse(arguments)) {
        exitCode = 2;
        message = parser.errorText() + QStringLiteral("\n");
        return std::nullopt;
    }
    if (parser.isSet(help)) {
        exitCode = 0;
        // The help also lists the scenario commands that ServiceControl reads from standard input.
        message = parser.helpText() + QStringLiteral("\n") + ServiceControl::helpText();
        return std::nullopt;
    }
    // The parser already skips argv[0], so any positional argument left over is unexpected.
    if (!parser.positionalArguments().isEmpty()) {
        exitCode = 2;
        message = QStringLiteral("Unexpected argument: \"%1\"\n").arg(parser.positionalArguments().constFirst());
        return std::nullopt;
    }

    // One hour in milliseconds (3,600,000), the upper bound for every delay.
    constexpr int maxDelay = 3600 * 1000;
    // The port is read into an int so that the range 1..65535 can be checked before narrowing to
    // quint16.
    int port = o.port;
    QString error;
    // The && chain stops at the first bad option, so error names only that one. Values read before
    // it may already sit in o, but o is then discarded.
    const bool ok = readInt(parser, QStringLiteral("port"), 1, 65535, port, error) &&
                    readInt(parser, QStringLiteral("init-delay"), 0, maxDelay, o.initDelayMs, error) &&
                    readInt(parser, QStringLiteral("list-delay"), 0, maxDelay, o.listDelayMs, error) &&
                    readInt(parser, QStringLiteral("batches"), 1, 1000, o.batches, error) &&
                    readInt(parser, QStringLiteral("batch-interval"), 0, maxDelay, o.batchIntervalMs, error) &&
                    readInt(parser, QStringLiteral("connect-delay"), 0, maxDelay, o.connectDelayMs, error) &&
                    readInt(parser, QStringLiteral("status-delay"), 0, maxDelay, o.statusDelayMs, error) &&
                    readInt(parser, QStringLiteral("disconnect-delay"), 0, maxDelay, o.disconnectDelayMs, error);
    if (!ok) {
        exitCode = 2;
        message = error + QStringLiteral("\n");
        return std::nullopt;
    }
    o.port = static_cast<quint16>(port);
    o.emptyList = parser.isSet(QStringLiteral("empty-list"));
    // Only uppercased here, not checked against the catalog. When it is unset it stays empty, and
    // DevVpnService::initialize warns about an unknown code.
    o.connectedAtStart = parser.value(QStringLiteral("connected-at-start")).toUpper();
    if (parser.isSet(QStringLiteral("home-country"))) {
        o.homeCountry = parser.value(QStringLiteral("home-country")).toUpper();
        // Only an explicitly given country is checked; the default is taken as it stands.
        if (!LocationCatalog::find(o.homeCountry)) {
            exitCode = 2;
            message = QStringLiteral("Invalid value for --home-country: \"%1\" (not a known location)\n")
                          .arg(parser.value(QStringLiteral("home-country")));
            return std::nullopt;
        }
    }
    o.readCommands = !parser.isSet(QStringLiteral("no-commands"));
    o.stateFile = parser.isSet(QStringLiteral("state-file")) ? parser.value(QStringLiteral("state-file"))
                                                              : defaultStateFile();
    return o;
}
