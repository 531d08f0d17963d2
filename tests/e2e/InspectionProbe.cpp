// Test-only inspection probe for the client, loaded into it with LD_PRELOAD by the end-to-end tests; the
// shipped program contains nothing of it. It starts only when CORVO_E2E_PROBE names a local socket path,
// and then answers one JSON request per line with one JSON reply per line:
//   {"op":"item","name":N,"within":W,"props":[..]}  the first object named N (below the first object named W)
//        -> {"found":bool,"visible":bool,"opacity":r,"rect":[x,y,w,h] (global),"props":{..}}
//   {"op":"grab","name":N,"file":F}  saves the window that shows the object named N as a PNG file
//   {"op":"frames","name":N}          frames drawn so far by the window that shows the object named N
//   {"op":"frames"}                   frames drawn so far by all windows, and when the first one was shown
//        -> {"frames":n,"firstFrameNs":t} (t: CLOCK_MONOTONIC in nanoseconds, 0 before the first frame)
//   {"op":"set","name":N,"props":{..}}  sets properties of the object named N
//   {"op":"click","name":N}           a left click (press and release) at the centre of the item named N
//   {"op":"windows","visible":b}      shows or hides every Qt Quick window that was shown before
//   {"op":"heap","trim":b}            the C heap: bytes in use, free but kept, mapped (after malloc_trim if b)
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
#include <QMouseEvent>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QWindow>

#include <ctime>
#include <malloc.h>

namespace {

qint64 monotonicNs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Counts the frames every Qt Quick window shows, from the very first one: it watches the windows from
// the moment the application object exists, before any of them is exposed. The time of the first frame
// is that of the first finished swap, so a window mapped but not yet drawn does not count.
class FrameRecorder : public QObject
{
public:
    static FrameRecorder& instance()
    {
        static auto* recorder = new FrameRecorder;
        return *recorder;
    }

    int frames() const { return m_frames; }
    qint64 firstFrameNs() const { return m_firstFrameNs; }
    const QList<QPointer<QQuickWindow>>& windows() const { return m_windows; }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Expose || event->type() == QEvent::Show) {
            auto* window = qobject_cast<QQuickWindow*>(watched);
            if (window && !m_windows.contains(window)) {
                m_windows.append(window);
                connect(window, &QQuickWindow::frameSwapped, this, &FrameRecorder::frameSwapped, Qt::DirectConnection);
            }
        }
        return false;
    }

private:
    void frameSwapped()
    {
        if (m_frames++ == 0)
            m_firstFrameNs = monotonicNs();
    }

    int m_frames = 0;
    qint64 m_firstFrameNs = 0;
    QList<QPointer<QQuickWindow>> m_windows;
};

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
        if (op == QLatin1String("frames") && !request.contains(QStringLiteral("name"))) {
            const FrameRecorder& recorder = FrameRecorder::instance();
            return {{QStringLiteral("frames"), recorder.frames()},
                    {QStringLiteral("firstFrameNs"), double(recorder.firstFrameNs())}};
        }
        if (op == QLatin1String("heap")) {
            if (request.value(QStringLiteral("trim")).toBool())
                malloc_trim(0);
            const struct mallinfo2 info = mallinfo2();
            return {{QStringLiteral("inUse"), double(info.uordblks + info.hblkhd)},
                    {QStringLiteral("freeKept"), double(info.fordblks)},
                    {QStringLiteral("mapped"), double(info.hblkhd)}};
        }
        if (op == QLatin1String("windows")) {
            const bool visible = request.value(QStringLiteral("visible")).toBool();
            for (QQuickWindow* window : FrameRecorder::instance().windows()) {
                if (window && window->flags().testFlag(Qt::Popup) == false)
                    window->setVisible(visible);
            }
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
        if (op == QLatin1String("set")) {
            const QJsonObject props = request.value(QStringLiteral("props")).toObject();
            bool ok = true;
            for (auto it = props.begin(); it != props.end(); ++it)
                ok = object->setProperty(it.key().toUtf8(), it.value().toVariant()) && ok;
            return {{QStringLiteral("found"), true}, {QStringLiteral("ok"), ok}};
        }
        QQuickWindow* window = windowOf(object);
        if (!window)
            return {{QStringLiteral("found"), false}};
        if (op == QLatin1String("grab")) {
            const bool saved = window->grabWindow().save(request.value(QStringLiteral("file")).toString(), "PNG");
            return {{QStringLiteral("found"), true}, {QStringLiteral("ok"), saved}};
        }
        if (op == QLatin1String("frames"))
            return {{QStringLiteral("found"), true}, {QStringLiteral("frames"), framesOf(window)}};
        if (op == QLatin1String("click"))
            return {{QStringLiteral("found"), true}, {QStringLiteral("ok"), click(qobject_cast<QQuickItem*>(object))}};
        return {{QStringLiteral("error"), QStringLiteral("unknown op")}};
    }

    static bool click(QQuickItem* item)
    {
        if (!item || !item->window())
            return false;
        const QPointF local = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        const QPointF global = item->window()->mapToGlobal(local.toPoint());
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
            QMouseEvent event(type, local, local, global, Qt::LeftButton,
                              type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(item->window(), &event);
        }
        return true;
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
    QCoreApplication::instance()->installEventFilter(&FrameRecorder::instance());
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
