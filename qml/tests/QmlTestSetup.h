#pragma once

#include <QObject>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

class QQmlEngine;
class QQuickItem;

// Prepares the Qt Quick test engine: application identity, a throw-away settings profile, the import
// path of the compiled-in interface and the stand-ins for the program's C++ objects.
class QmlTestSetup : public QObject
{
    Q_OBJECT

public:
    QmlTestSetup();

public slots:
    void applicationAvailable();
    void qmlEngineAvailable(QQmlEngine* engine);

private:
    QTemporaryDir m_profile;
};

// Helpers the tests reach as the singleton TestSupport (module CorvoTest 1.0).
class TestSupport : public QObject
{
    Q_OBJECT

public:
    explicit TestSupport(QQmlEngine* engine);

    // Sets the context property that the program sets from --tray-minimized.
    Q_INVOKABLE void setTrayMinimizedSet(bool value);
    // Folder for the screenshots the tests save (CORVO_SCREENSHOT_DIR, created on demand); empty: none.
    Q_INVOKABLE QString screenshotDir() const;
    Q_INVOKABLE bool makePath(const QString& path) const;
    // Forgets everything the interface stored in the settings profile.
    Q_INVOKABLE void clearSettings() const;
    // A value as stored in the settings profile ("group/key"), read through a fresh QSettings.
    Q_INVOKABLE QVariant settingsValue(const QString& key) const;
    // Whether a tray balloon (the Qt Widgets one, used where the desktop has no notification service)
    // shows `message` now.
    Q_INVOKABLE bool isBalloonShown(const QString& message) const;
    // The controls under `root` without an accessible role and name (see AccessibilityAudit.h).
    Q_INVOKABLE QStringList unnamedControls(QQuickItem* root) const;
    // Compares what `window` shows with the picture kept as reference/<name>.png: empty when they match
    // within `tolerance` per channel, else what differs (the picture and a difference image then go to
    // the screenshot folder). CORVO_UPDATE_REFERENCE_PICTURES=1 rewrites the kept picture instead.
    Q_INVOKABLE QString differenceFromReference(QObject* window, const QString& name, int tolerance) const;

private:
    QQmlEngine* m_engine;
};
