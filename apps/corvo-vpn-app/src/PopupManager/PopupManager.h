#pragma once

#include "PopupInfo.h"

#include <QObject>
#include <QString>

#include <memory>

// The queue of popup requests behind the QML popup view. At most one popup is on screen: the head of
// a queue kept sorted by descending priority (equal priorities in arrival order). Closing the head
// brings the next request on screen.
class PopupManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(PopupInfo activePopup READ activePopup NOTIFY activePopupChanged)

public:
    explicit PopupManager(QObject* parent = nullptr);
    ~PopupManager() override;

    static void registerTypes();

    PopupInfo activePopup() const;

    Q_INVOKABLE PopupInfo create(const QString& name, const QString& popupQmlFileName, int priority = 1) const;
    Q_INVOKABLE void show(const PopupInfo& popupInfo);
    Q_INVOKABLE void close(const PopupInfo& popupInfo);
    Q_INVOKABLE void closeAll();

    // The queue from head to tail in the container form of the log ("Popups queue:" trace).
    QString queueTrace() const;

signals:
    void activePopupChanged(const PopupInfo& activePopup);

private:
    void traceQueue() const;
    void notifyActivePopup();

    struct Private;
    std::unique_ptr<Private> d;
};
