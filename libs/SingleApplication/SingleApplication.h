#pragma once

// The Qt application class this one derives from, chosen per system by the build (Platform/).
#include <SingleApplication/ApplicationBase.h>

#include <QByteArray>
#include <QString>

#include <memory>

class SingleApplicationPrivate;

// The application object that lets one instance of the program run at a time.
//
// While it is constructed it decides, together with every other running copy of the program, which
// process is the primary instance. A refused start announces itself to the primary and ends the process
// with exit code 0 without ever returning from the constructor; the primary learns of it through
// instanceStarted().
class SingleApplication : public SingleApplicationBase
{
    Q_OBJECT

public:
    enum GuardModeFlag {
        UserScope = 1,        // one primary per user; the local server accepts its own user only
        SystemScope = 2,      // one primary per machine
        NotifySecondary = 4,  // allowed secondaries announce themselves too
        IgnoreAppVersion = 8, // all versions share one primary
        IgnoreAppPath = 16,   // all installed copies share one primary
    };
    Q_DECLARE_FLAGS(GuardMode, GuardModeFlag)
    Q_FLAG(GuardMode)

    // `argc` and `argv` go to the Qt application unchanged. `timeout` bounds the whole announcement to
    // the primary; `extraData`, when not empty, takes part in the rendezvous name.
    SingleApplication(int& argc, char** argv, bool secondaryAllowed = false, GuardMode mode = UserScope,
                      int timeout = 1000, const QString& extraData = QString());
    ~SingleApplication() override;

signals:
    // In the primary: another instance was started (and refused, or allowed with NotifySecondary).
    void instanceStarted();
    // In the primary: a complete message frame arrived from the instance with that index.
    void receivedMessage(quint32 instanceId, QByteArray message);

private:
    friend class SingleApplicationPrivate;
    std::unique_ptr<SingleApplicationPrivate> d;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(SingleApplication::GuardMode)
