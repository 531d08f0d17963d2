#pragma once

#include <QMetaType>
#include <QString>

namespace ALog { class Record; }

// One popup request. The name is its identity: two requests with the same name are the same popup,
// whatever file or priority they carry. An empty name stands for "no popup".
class PopupInfo
{
    Q_GADGET
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString popupQmlFileName MEMBER popupQmlFileName)

public:
    PopupInfo() = default;
    PopupInfo(const QString& popupName, const QString& qmlFileName, int popupPriority = 1);

    Q_INVOKABLE bool empty() const;
    Q_INVOKABLE QString toString() const;

    bool operator==(const PopupInfo& other) const { return name == other.name; }
    bool operator!=(const PopupInfo& other) const { return !(*this == other); }

    QString name;
    QString popupQmlFileName;
    int priority {1};
};

Q_DECLARE_METATYPE(PopupInfo)

ALog::Record& operator<<(ALog::Record& record, const PopupInfo& info);
