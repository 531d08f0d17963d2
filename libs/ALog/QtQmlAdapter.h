#pragma once

#include <ALog/ModuleLogger.h>

#include <QtGlobal>

#include <atomic>

namespace ALog {

// Routes Qt's message output (qDebug/qWarning, QML console.*, Qt's own warnings) into the application
// logger. The message's category becomes the record's module ("default", "qml", "js", "qt.qpa.mime"...),
// and every Qt message is flushed. Messages that arrive before the application logger is ready are lost;
// each is replaced by an error record "Can't send log message!" of module "QtQmlAdapter".
// Only one adapter exists at a time; the destructor restores the previous handler.
class QtQmlAdapter
{
public:
    // forward: also pass every message on to the handler that was installed before.
    explicit QtQmlAdapter(bool forward = false);
    ~QtQmlAdapter();
    QtQmlAdapter(const QtQmlAdapter&) = delete;
    QtQmlAdapter& operator=(const QtQmlAdapter&) = delete;

    static QtQmlAdapter* instance() noexcept;

private:
    static void messageOutput(QtMsgType type, const QMessageLogContext& context, const QString& text);
    void handle(QtMsgType type, const QMessageLogContext& context, const QString& text);

    ModuleLogger m_logger{"QtQmlAdapter"};
    bool m_forward;
    QtMessageHandler m_previous = nullptr;
    std::atomic<bool> m_undelivered{false};
};

} // namespace ALog
