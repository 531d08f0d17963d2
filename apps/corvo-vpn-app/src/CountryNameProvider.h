#pragma once

#include <Singleton/Singleton.h>

#include <QHash>
#include <QObject>
#include <QString>

// English display names of ISO 3166-1 alpha-2 codes, from a table compiled into the program. Read-only
// after construction.
class CountryNameProvider : public QObject, public SingletonGlobal<CountryNameProvider>
{
    Q_OBJECT

public:
    explicit CountryNameProvider(QObject* parent = nullptr);
    ~CountryNameProvider() override;

    // Registers the one instance as the QML singleton "CountryNameProvider" (module corvo 1.0).
    static void registerTypes();

    // Case-insensitive. An unknown code comes back unchanged, so the interface shows the raw code rather
    // than an empty label.
    Q_INVOKABLE QString getCountryName(const QString& iso2Code) const;

private:
    QHash<QString, QString> m_names;
};
