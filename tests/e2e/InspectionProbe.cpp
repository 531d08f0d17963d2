// Test-only inspection probe for the client, loaded into it with LD_PRELOAD by the end-to-end tests; the
// shipped program contains nothing of it. It starts only when CORVO_E2E_PROBE names a local socket path,
// and then answers one JSON request per line with one JSON reply per line:
//   {"op":"item","name":N,"within":W,"props":[..]}  the first object named N (below the first object named W)
//        -> {"found":bool,"visible":bool,"opacity":r,"rect":[x,y,w,h] (global),"props":{..}}
//   {"op":"grab","name":N,"file":F}  saves the window that shows the object named N as a PNG file
//   {"op":"frames","name":N}          frames drawn so far by the window that shows the object named N
//   {"op":"quit"}                     quits the application
// Independently, when CORVO_E2E_STARTUP_REPORT names a file, the application attributes as they stand
// while the application object is being constructed are written there as JSON.

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QWindow>

namespace {

class Probe : public QObject
{
public:
    explicit Probe(const QString& socketPath)
    {
        QLocalServer::removeServer(socketPath);
        connect(&m_server, &QLocalServer::newConnection, this, &Probe::accept);
        if (!m_server.listen(socketPath))
            qWarning("e2e probe: cannot listen on %s", qPrintable(socketPath));
    }

private:
    void accept()
    {
        while (QLocalSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] { serve(socket); });
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void serve(QLocalSocket* socket)
    {
        while (socket->canReadLine()) {
            const QJsonObject request = QJsonDocument::fromJson(socket->readLine()).object();
            const QJsonObject reply = answer(request);
            socket->write(QJsonDocument(reply).toJson(QJsonDocument::Compact) + '\n');
            socket->flush();
        }
    }

    QJsonObject answer(const QJsonObject& request)
    {
        const QString op = request.value(QStringLiteral("op")).toString();
        if (op == QLatin1String("quit")) {
            QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
            return {{QStringLiteral("ok"), true}};
        }
        QObject* scope = nullptr;
        const QString within = request.value(QStringLiteral("within")).toString();
        if (!within.isEmpty() && !(scope = find(within, nullptr)))
            return {{QStringLiteral("found"), false}};
        QObject* object = find(request.value(QStringLiteral("name")).toString(), scope);
        if (!object)
            return {{QStringLiteral("found"), false}};
        if (op == QLatin1String("item"))
            return describe(object, request.value(QStringLiteral("props")).toArray());
        QQuickWindow* window = windowOf(object);
        if (!window)
            return {{QStringLiteral("found"), false}};
        if (op == QLatin1String("grab")) {
            const bool saved = window->grabWindow().save(request.value(QStringLiteral("file")).toString(), "PNG");
            return {{QStringLiteral("found"), true}, {QStringLiteral("ok"), saved}};
        }
        if (op == QLatin1String("frames"))
            return {{QStringLiteral("found"), true}, {QStringLiteral("frames"), framesOf(window)}};
        return {{QStringLiteral("error"), QStringLiteral("unknown op")}};
    }

    static QQuickWindow* windowOf(QObject* object)
    {
        if (auto* item = qobject_cast<QQuickItem*>(object))
            return item->window();
        return qobject_cast<QQuickWindow*>(object);
    }

    int framesOf(QQuickWindow* window)
    {
        if (!m_counted.contains(window)) {
            m_counted.insert(window);
            connect(window, &QQuickWindow::frameSwapped, this, [this, window] { ++m_frames[window]; });
        }
        return m_frames.value(window);
    }

    static QJsonObject describe(QObject* object, const QJsonArray& props)
    {
        QJsonObject values;
        for (const QJsonValue& name : props)
            values.insert(name.toString(), QJsonValue::fromVariant(object->property(name.toString().toUtf8())));
        QJsonObject reply {{QStringLiteral("found"), true}, {QStringLiteral("props"), values}};
        if (auto* item = qobject_cast<QQuickItem*>(object)) {
            qreal opacity = 1;
            for (QQuickItem* i = item; i; i = i->parentItem())
                opacity *= i->opacity();
            const QPointF topLeft = item->mapToGlobal(QPointF(0, 0));
            reply.insert(QStringLiteral("visible"), item->isVisible() && item->window() && item->window()->isVisible());
            reply.insert(QStringLiteral("opacity"), opacity);
            reply.insert(QStringLiteral("rect"), QJsonArray {topLeft.x(), topLeft.y(), item->width(), item->height()});
        }
        return reply;
    }

    // Breadth-first over visual children and QObject children of every window (or of `scope`).
    static QObject* find(const QString& name, QObject* scope)
    {
        QList<QObject*> queue;
        if (scope) {
            queue.append(scope);
        } else {
            for (QWindow* window : QGuiApplication::allWindows()) {
                if (auto* quickWindow = qobject_cast<QQuickWindow*>(window)) {
                    queue.append(quickWindow);
                    queue.append(quickWindow->contentItem());
                }
            }
        }
        QSet<QObject*> seen;
        while (!queue.isEmpty()) {
            QObject* object = queue.takeFirst();
            if (!object || seen.contains(object))
                continue;
            seen.insert(object);
            if (object != scope && object->objectName() == name)
                return object;
            if (auto* item = qobject_cast<QQuickItem*>(object)) {
                for (QQuickItem* child : item->childItems())
                    queue.append(child);
            }
            for (QObject* child : object->children())
                queue.append(child);
        }
        return nullptr;
    }

    QLocalServer m_server;
    QSet<QQuickWindow*> m_counted;
    QHash<QQuickWindow*, int> m_frames;
};

// Runs inside the application object's construction: attributes set only after it show as unset.
void writeStartupReport()
{
    const QString path = qEnvironmentVariable("CORVO_E2E_STARTUP_REPORT");
    if (path.isEmpty())
        return;
    const QJsonObject report {
        {QStringLiteral("AA_DisableHighDpiScaling"), QCoreApplication::testAttribute(Qt::AA_DisableHighDpiScaling)},
        {QStringLiteral("AA_UseSoftwareOpenGL"), QCoreApplication::testAttribute(Qt::AA_UseSoftwareOpenGL)},
    };
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(QJsonDocument(report).toJson(QJsonDocument::Compact));
}

void startProbe()
{
    writeStartupReport();
    const QString socketPath = qEnvironmentVariable("CORVO_E2E_PROBE");
    if (socketPath.isEmpty())
        return;
    // Created once the event loop runs (the application object is complete by then), as a child of the
    // application so that it ends with it.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [socketPath] {
            if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
                (new Probe(socketPath))->setParent(QCoreApplication::instance());
        },
        Qt::QueuedConnection);
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(startProbe)
