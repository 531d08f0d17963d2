/*
 * Turns one text command into a call on DevVpnService and a one-line reply. execute() splits the
 * line into a lower-cased command word and its arguments, then matches them against a fixed list
 * with exact argument counts. Anything that matches nothing gets the same failure reply, including
 * a known command with the wrong number of arguments. Error codes and the codes given to replace
 * are checked before the service is called, so such a refusal changes nothing. executeAndReply()
 * is the form wired to standard input.
 */
#include "ServiceControl.h"

#include "DevVpnService.h"
#include "LocationCatalog.h"

#include <QMetaEnum>
#include <QTextStream>

#include <optional>

namespace {

// Only the exact lower-case words are accepted, so callers lower-case first; anything else gives
// no value and the command is refused.
std::optional<bool> onOff(const QString& word)
{
    if (word == QLatin1String("on"))
        return true;
    if (word == QLatin1String("off"))
        return false;
    return std::nullopt;
}

// An error code by its name (case-insensitive) or number.
std::optional<VCT::Error::Code> errorCode(const QString& word)
{
    // A word that parses as an integer is compared only against the values, never against the
    // names. "6" matches the code whose value is 6, while "NoError" fails toInt and is then
    // matched by name in any case.
    const QMetaEnum codes = QMetaEnum::fromType<VCT::Error::Code>();
    bool isNumber = false;
    const int number = word.toInt(&isNumber);
    for (int i = 0; i < codes.keyCount(); ++i) {
        if (isNumber ? codes.value(i) == number : word.compare(QLatin1String(codes.key(i)), Qt::CaseInsensitive) == 0)
            return static_cast<VCT::Error::Code>(codes.value(i));
    }
    return std::nullopt;
}

QString errorCodeNames()
{
    // All names joined with '|', used in the help text and in the reply to an unknown code.
    const QMetaEnum codes = QMetaEnum::fromType<VCT::Error::Code>();
    QStringList names;
    for (int i = 0; i < codes.keyCount(); ++i)
        names << QString::fromLatin1(codes.key(i));
    return names.join(QLatin1Char('|'));
}

// Catalog entries for the codes; unknown codes are returned in `unknown`.
QVector<Location> catalogEntries(const QStringList& isos, QStringList& unknown)
{
    // Codes are looked up case-insensitively, and each hit is copied from the catalog in the order
    // given, duplicates included.
    QVector<Location> result;
    for (const QString& iso : isos) {
        if (const Location* l = LocationCatalog::find(iso))
            result << *l;
        else
            unknown << iso;
    }
    return result;
}

// "ok: " and the command as given, then what came of it when there is more to say.
QString ok(const QString& command, const QString& outcome = {})
{
    // Example: ok("remove DE", "1 rows removed") gives "ok: remove DE -> 1 rows removed".
    return QStringLiteral("ok: ") + command + (outcome.isEmpty() ? QString() : QStringLiteral(" -> ") + outcome);
}

QString failed(const QString& why)
{
    return QStringLiteral("failed: ") + why;
}

} // namespace

ServiceControl::ServiceControl(DevVpnService& service, QObject* parent) : QObject(parent), m_service(service) {}

QString ServiceControl::helpText()
{
    // %1 is filled with every error code name, so the help follows the enum.
    return QStringLiteral(
               "Commands (one per line on standard input; each is answered with a line \"ok: ...\" or \"failed: ...\"):\n"
               "  status                 one line: readiness, state, target, locked location, error, address, rows\n"
               "  ready on|off           report the service ready (saIsInitialized) or not, clients stay connected\n"
               "  uptodate on|off        the saIsUpToDate flag\n"
               "  connect <iso>          as if a client asked to connect to the location\n"
               "  disconnect             as if a client asked to disconnect\n"
               "  error <code>           end any connection and report the code (%1 or its number):\n"
               "                         Disconnected, no target, own address known; NoError clears the error\n"
               "  fail-next <code>       the next connection attempt goes Connecting and then fails with the code\n"
               "  reconnect              a connection lost and restored: Reconnecting, then Connected again\n"
               "  drop                   the connection is lost for good: Disconnected without a request\n"
               "  remove <iso>...        remove these rows from the location list\n"
               "  reset                  reset the location list model (same rows)\n"
               "  replace <iso>...|all   reset the location list to these locations (all: the whole catalog)\n"
               "  clear                  reset the location list to no rows\n"
               "  help                   this list\n"
               "  quit                   end the service\n")
        .arg(errorCodeNames());
}

QString ServiceControl::execute(const QString& line)
{
    // simplified() trims the line and collapses inner whitespace, so the reply echoes the
    // normalised command, and the split yields no empty words.
    const QString given = line.simplified();
    const QStringList words = given.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty())
        return failed(QStringLiteral("empty command (try \"help\")"));
    const QString command = words.constFirst().toLower();
    const QStringList args = words.mid(1);
    // The count must be exact: a command with too many or too few arguments falls through to the
    // final failure rather than to a message of its own.
    const auto wantArgs = [&](int count) { return args.size() == count; };

    if (command == QLatin1String("help") && wantArgs(0))
        return ok(given, QStringLiteral("\n") + helpText().trimmed());
    if (command == QLatin1String("status") && wantArgs(0))
        return ok(given, m_service.describe());
    if ((command == QLatin1String("ready") || command == QLatin1String("uptodate")) && wantArgs(1)) {
        const std::optional<bool> value = onOff(args.constFirst().toLower());
        if (!value)
            return failed(QStringLiteral("expected on or off"));
        // The conditional only picks which setter runs.
        command == QLatin1String("ready") ? m_service.setReady(*value) : m_service.setUpToDate(*value);
        return ok(given);
    }
    if (command == QLatin1String("connect") && wantArgs(1)) {
        // The code is upper-cased here, but whether the location exists is left to the service. An
        // unknown code is still answered ok, and the service reports LocationMissing itself.
        m_service.pushSaTargetLocation(args.constFirst().toUpper());
        return ok(given);
    }
    if (command == QLatin1String("disconnect") && wantArgs(0)) {
        // An empty target is the disconnect request, the same call a client makes.
        m_service.pushSaTargetLocation(QString());
        return ok(given);
    }
    if ((command == QLatin1String("error") || command == QLatin1String("fail-next")) && wantArgs(1)) {
        const std::optional<VCT::Error::Code> code = errorCode(args.constFirst());
        // The service is not touched when the code is unknown.
        if (!code)
            return failed(QStringLiteral("unknown error code \"%1\" (%2)").arg(args.constFirst(), errorCodeNames()));
        command == QLatin1String("error") ? m_service.reportError(*code) : m_service.failNextConnection(*code);
        // The reply names the code, so a number shows which code it meant: "error 6" is answered
        // with "ok: error 6 -> " and that code's name.
        return ok(given, QString::fromLatin1(QMetaEnum::fromType<VCT::Error::Code>().valueToKey(*code)));
    }
    if (command == QLatin1String("reconnect") && wantArgs(0))
        return m_service.reconnect() ? ok(given) : failed(QStringLiteral("not connected"));
    if (command == QLatin1String("drop") && wantArgs(0))
        return m_service.dropConnection() ? ok(given) : failed(QStringLiteral("already disconnected"));
    if (command == QLatin1String("remove") && !args.isEmpty()) {
        QStringList isos;
        for (const QString& a : args)
            isos << a.toUpper();
        return ok(given, QStringLiteral("%1 rows removed").arg(m_service.removeLocations(isos)));
    }
    if (command == QLatin1String("reset") && wantArgs(0)) {
        m_service.resetLocations();
        return ok(given);
    }
    if (command == QLatin1String("clear") && wantArgs(0)) {
        m_service.replaceLocations({});
        return ok(given);
    }
    if (command == QLatin1String("replace") && !args.isEmpty()) {
        QStringList unknown;
        // "all" counts only as the single argument: "replace all DE" looks up ALL as a code and is
        // refused.
        const QVector<Location> rows = args.size() == 1 && args.constFirst().toLower() == QLatin1String("all")
                                           ? LocationCatalog::all()
                                           : catalogEntries(args, unknown);
        // One unknown code refuses the whole command before replaceLocations runs, so the list
        // stays as it was.
        if (!unknown.isEmpty())
            return failed(QStringLiteral("unknown locations: %1").arg(unknown.join(QLatin1Char(' '))));
        m_service.replaceLocations(rows);
        return ok(given, QStringLiteral("%1 rows").arg(rows.size()));
    }
    if (command == QLatin1String("quit") && wantArgs(0)) {
        // main connects this signal queued, so the reply is still returned and written before the
        // event loop quits.
        emit quitRequested();
        return ok(given);
    }
    return failed(QStringLiteral("unknown command or wrong arguments: \"%1\" (try \"help\")").arg(given));
}

void ServiceControl::executeAndReply(const QString& line)
{
    // The reader trims each line, so a blank line arrives empty here and gets no reply at all.
    // execute() would answer the same empty line with a failure.
    if (line.isEmpty())
        return;
    QTextStream out(stdout);
    // Flushed after every reply so a program reading the pipe sees each answer as soon as its
    // command has run.
    out << execute(line) << '\n';
    out.flush();
}
