#pragma once

#include <QObject>
#include <QStringList>
#include <QtGlobal>

// Records the messages of one logging category (console.log through a LoggingCategory included) and all
// warnings while it exists, and passes every message on to the handler that was installed before it.
class MessageRecorder : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString category MEMBER m_category)
    Q_PROPERTY(QStringList messages READ messages)
    Q_PROPERTY(QStringList warnings READ warnings)

public:
    using QObject::QObject;

    ~MessageRecorder() override
    {
        if (s_current == this) {
            qInstallMessageHandler(m_previous);
            s_current = nullptr;
        }
    }

    QStringList messages() const { return m_messages; }
    // Warnings of any category.
    QStringList warnings() const { return m_warnings; }
    // Forgets what was recorded and (re)installs the recorder in front of the current handler; the test
    // runner installs its own handler after the test objects are created, so this runs per test.
    Q_INVOKABLE void restart()
    {
        m_messages.clear();
        m_warnings.clear();
        s_current = this;
        const QtMessageHandler previous = qInstallMessageHandler(&MessageRecorder::handle);
        if (previous != &MessageRecorder::handle)
            m_previous = previous;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        MessageRecorder* self = s_current;
        if (!self)
            return;
        if (context.category && self->m_category == QLatin1String(context.category))
            self->m_messages.append(message);
        if (type == QtWarningMsg)
            self->m_warnings.append(message);
        if (self->m_previous)
            self->m_previous(type, context, message);
    }

    static inline MessageRecorder* s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    QString m_category;
    QStringList m_messages;
    QStringList m_warnings;
};
