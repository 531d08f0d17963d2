/*
 * Installs a Qt message handler that turns each Qt message into a flushed record for the
 * application logger. A global pointer names the live adapter; the static handler forwards to it
 * and swallows exceptions. When the logger is not ready, a failure record goes to the adapter's
 * own module logger to wait, and the next delivered message first sends a flush request through
 * that module logger so the waiting records get written.
 */
#include "QtQmlAdapter.h"

#include <ALog/ALog.h>
#include <ALog/DefaultLoggerHolder.h>

#include <QString>

namespace ALog {

namespace {

std::atomic<QtQmlAdapter*> g_adapter{nullptr};

int severityOf(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return Debug;
    case QtInfoMsg:
        return Info;
    case QtWarningMsg:
        return Warn;
    case QtCriticalMsg:
        return Error;
    case QtFatalMsg:
        return Critical;
    }
    // Reached only for a type value outside the enumeration.
    return Debug;
}

} // namespace

QtQmlAdapter::QtQmlAdapter(bool forward)
    : m_forward(forward)
{
    // Stored before the handler is installed, so the handler finds this adapter from its first
    // call.
    g_adapter.store(this);
    m_previous = qInstallMessageHandler(&QtQmlAdapter::messageOutput);
}

QtQmlAdapter::~QtQmlAdapter()
{
    qInstallMessageHandler(m_previous);
    QtQmlAdapter* self = this;
    // Clears the pointer only if it still names this adapter, leaving a later adapter in place.
    g_adapter.compare_exchange_strong(self, nullptr);
}

QtQmlAdapter* QtQmlAdapter::instance() noexcept
{
    return g_adapter.load();
}

void QtQmlAdapter::messageOutput(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (QtQmlAdapter* adapter = g_adapter.load()) {
        // Qt calls the handler from code that does not expect exceptions; a failing sink must not escape.
        try {
            adapter->handle(type, context, text);
        } catch (...) {
        }
    }
}

void QtQmlAdapter::handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    const char* filePath = context.file ? context.file : "";
    Record record(severityOf(type), context.line, filePath, Internal::fileNameOf(filePath),
                  context.function ? context.function : "");
    record.flags |= Record::Flush;
    record.module = context.category;
    const QByteArray utf8 = text.toUtf8();
    record.append(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));

    if (auto logger = DefaultLoggerHolder::readyLogger()) {
        // exchange clears the flag, so only the first delivery after a failure sends the flush
        // request.
        if (m_undelivered.exchange(false)) {
            // Lets the module logger write its queued "Can't send" records now.
            Record flushRequest(Debug, __LINE__, __FILE__, Internal::fileNameOf(__FILE__), "messageOutput");
            flushRequest.flags |= Record::Flush | Record::NoWrite;
            m_logger.submit(flushRequest);
        }
        logger->write(record);
    } else {
        m_undelivered.store(true);
        Record failure(Error, __LINE__, __FILE__, Internal::fileNameOf(__FILE__), "messageOutput");
        failure << "Can't send log message!";
        m_logger.submit(failure);
    }

    if (m_forward && m_previous)
        m_previous(type, context, text);
}

} // namespace ALog
