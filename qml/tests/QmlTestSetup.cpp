#include "QmlTestSetup.h"

#include "AccessibilityAudit.h"
#include "FakeTrayHost.h"
#include "LocationsTestModel.h"
#include "MessageRecorder.h"
#include "ReferencePicture.h"
#include "VctMock.h"

#include <PopupManager/PopupManager.h>
#include <UtilsQt/ListModelTools.h>

#include <QCoreApplication>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QWidget>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSettings>
#include <QUrl>

QmlTestSetup::QmlTestSetup()
{
    // The tray remembers its balloons in the user's settings; keep the tests out of the real profile.
    qputenv("XDG_CONFIG_HOME", m_profile.path().toLocal8Bit());
}

void QmlTestSetup::applicationAvailable()
{
    // These names select the settings file inside the temporary profile; clearSettings and
    // settingsValue use default-constructed QSettings and depend on them.
    QCoreApplication::setOrganizationName(QStringLiteral("CorvoVPN"));
    QCoreApplication::setApplicationName(QStringLiteral("CorvoVPN"));
    QCoreApplication::setApplicationVersion(QStringLiteral("4.0.0.0"));
}

void QmlTestSetup::qmlEngineAvailable(QQmlEngine* engine)
{
    engine->addImportPath(QStringLiteral("qrc:/"));
    engine->addImportPath(QStringLiteral("qrc:/mocks"));
    // A defined default, so QML that reads it works before any test calls setTrayMinimizedSet.
    engine->rootContext()->setContextProperty(QStringLiteral("isTrayMinimizedSet"), false);

    PopupManager::registerTypes();
    // The real list-model tool (the location list's selection rules run on it) next to the stand-ins.
    qmlRegisterType<ListModelTools>("UtilsQt", 1, 0, "ListModelTools");
    // Uncreatable: QML can read the VCT.State values but cannot instantiate VCT.
    qmlRegisterUncreatableMetaObject(VctMock::staticMetaObject, "corvo", 1, 0, "VCT",
                                     QStringLiteral("This is a namespace only"));
    // Each name maps to a QML singleton in the mocks folder, e.g. "BuildDetails" to
    // qrc:/mocks/BuildDetails.qml.
    for (const char* name : {"BackendInterface", "StartupManager", "BuildDetails", "CountryNameProvider"})
        qmlRegisterSingletonType(QUrl(QStringLiteral("qrc:/mocks/%1.qml").arg(QLatin1String(name))), "corvo", 1, 0, name);

    qmlRegisterType<LocationsTestModel>("CorvoTest", 1, 0, "LocationsTestModel");
    qmlRegisterType<MessageRecorder>("CorvoTest", 1, 0, "MessageRecorder");
    qmlRegisterType<FakeTrayHost>("CorvoTest", 1, 0, "FakeTrayHost");
    // The engine is the parent, so the singleton is deleted with the engine and m_engine stays
    // valid for the singleton's whole life.
    qmlRegisterSingletonType<TestSupport>("CorvoTest", 1, 0, "TestSupport",
                                          [](QQmlEngine* e, QJSEngine*) -> QObject* { return new TestSupport(e); });
}

TestSupport::TestSupport(QQmlEngine* engine)
    : m_engine(engine)
{
}

void TestSupport::setTrayMinimizedSet(bool value)
{
    // Replacing a root-context property re-evaluates the bindings that read it.
    m_engine->rootContext()->setContextProperty(QStringLiteral("isTrayMinimizedSet"), value);
}

QString TestSupport::screenshotDir() const
{
    // The folder is created on every call; an unset variable returns an empty string, which
    // callers take as no folder.
    const QString dir = qEnvironmentVariable("CORVO_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        QDir().mkpath(dir);
    return dir;
}

bool TestSupport::makePath(const QString& path) const
{
    return QDir().mkpath(path);
}

void TestSupport::clearSettings() const
{
    QSettings settings;
    settings.clear();
    // The sync writes the cleared state to disk so that other QSettings instances see it.
    settings.sync();
}

QVariant TestSupport::settingsValue(const QString& key) const
{
    QSettings settings;
    // Syncing first picks up what other QSettings instances have written.
    settings.sync();
    return settings.value(key);
}

QStringList TestSupport::unnamedControls(QQuickItem* root) const
{
    // The global qualifier calls the audit function instead of this member.
    return ::unnamedControls(root);
}

bool TestSupport::isBalloonShown(const QString& message) const
{
    for (const QWidget* widget : QApplication::topLevelWidgets()) {
        // The balloon class is matched by name, and a label must equal the message exactly.
        if (!widget->inherits("QBalloonTip") || !widget->isVisible())
            continue;
        for (const QLabel* label : widget->findChildren<QLabel*>())
            if (label->text() == message)
                return true;
    }
    return false;
}

QString TestSupport::differenceFromReference(QObject* window, const QString& name, int tolerance) const
{
    auto* quickWindow = qobject_cast<QQuickWindow*>(window);
    if (!quickWindow)
        return QStringLiteral("not a Qt Quick window");
    const QImage actual = quickWindow->grabWindow();
    const ReferencePicture reference(QStringLiteral(QUICK_TEST_SOURCE_DIR "/reference/%1.png").arg(name));
    // Update mode skips the comparison and returns empty on success, so the test passes while the
    // pictures are rewritten.
    if (qEnvironmentVariableIntValue("CORVO_UPDATE_REFERENCE_PICTURES") == 1)
        return reference.replaceWith(actual) ? QString() : QStringLiteral("cannot write the reference picture");
    const QString difference = reference.differenceFrom(actual, tolerance);
    const QString dir = screenshotDir();
    if (!difference.isEmpty() && !dir.isEmpty()) {
        actual.save(QStringLiteral("%1/%2-actual.png").arg(dir, name));
        // The reference is reloaded from its path; if it is missing, differenceImage returns the
        // actual picture unchanged.
        ReferencePicture::differenceImage(QImage(QStringLiteral(QUICK_TEST_SOURCE_DIR "/reference/%1.png").arg(name)),
                                          actual, tolerance)
            .save(QStringLiteral("%1/%2-difference.png").arg(dir, name));
    }
    return difference;
}
