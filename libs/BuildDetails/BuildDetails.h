#pragma once

#include <Singleton/Singleton.h>

#include <QObject>

// Facts fixed when the program is built (CMake options CORVO_MERGED_MODE and CORVO_ALLOW_ADMIN_RIGHTS).
// QML reads them through the singleton "BuildDetails" of module corvo 1.0.
class BuildDetails : public QObject, public SingletonGlobal<BuildDetails>
{
    Q_OBJECT
    Q_PROPERTY(bool enableMergedMode READ enableMergedMode CONSTANT)
    Q_PROPERTY(bool allowAdminRights READ allowAdminRights CONSTANT)

public:
    explicit BuildDetails(QObject* parent = nullptr);
    ~BuildDetails() override;

    // Registers the one instance (which must exist) as the QML singleton; the engine never owns it.
    static void registerTypes();

    // With merged mode on, the settings menu shows the start-with-Windows and service-autostart toggles
    // disabled.
    bool enableMergedMode() const;
    bool allowAdminRights() const;
};
