#pragma once

#include <Singleton/Singleton.h>

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <unordered_map>

class Cryptor;

// Persistent key/value store of one program side: a fixed set of fields mapped to opaque byte arrays.
// Loaded once at construction from "<AppConfigLocation>/<side file>", written one second after the last
// change and again at destruction. On disk: Cryptor-scrambled protected envelope of the field map.
//
// A file that cannot be read or fails its checks leaves an empty store (logged, never thrown); a failed
// write leaves the previous file untouched, keeps the store in memory and is retried by the next save.
class Settings : public Singleton<Settings>
{
    Q_GADGET

public:
    enum class Side : qint32 { Application = 0, Service = 1, Tests = 2, COUNT = 3 };
    Q_ENUM(Side)

    // Stored as a 4-byte integer: never renumber.
    enum class Field : qint32 { Testing = 0, CorvoApi_L2 = 1, Analytics = 2, LocationsProvider = 3, COUNT = 4 };
    Q_ENUM(Field)

    // The cryptor is not owned and must outlive the store.
    Settings(Cryptor* cryptor, Side side);
    ~Settings();

    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // Empty when the field was never set (a stored empty array is a value).
    std::optional<QByteArray> get(Field field) const;
    void set(Field field, const QByteArray& value);

    // (Re)starts the one-second save timer: a burst of changes gives one write.
    void scheduleSave();
    // Writes the whole store now.
    void save();

    QString filePath() const;
    static QString fileName(Side side);
    static QString fieldName(Field field);

    // The file's bytes and back: decodeFile throws std::exception subclasses on anything damaged.
    using Values = std::unordered_map<Field, QByteArray>;
    static Values decodeFile(const Cryptor& cryptor, const QByteArray& scrambled);
    static QByteArray encodeFile(const Cryptor& cryptor, const Values& values);

private:
    void load();

    struct Private;
    std::unique_ptr<Private> d;
};
