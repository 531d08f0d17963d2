#include <Settings/Settings.h>

#include <Settings/Cryptor.h>

#include <ALog/ALog.h>
#include <SuitableStruct/SuitableStruct.h>
#include <WinUtils/Platform/System.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <unordered_map>

ALOG_MODULE("Settings");

namespace {

using Values = Settings::Values;

static_assert(sizeof(Settings::Field) == 4, "fields are stored as 4-byte integers");

// What the file holds: a record whose only member is the field map.
struct StoredSettings
{
    Values values;

    auto ssTuple() const { return std::tie(values); }
    auto ssTuple() { return std::tie(values); }
};

constexpr int SaveDelayMs = 1000;

[[noreturn]] void throwFileError(const char* what, const QSaveFile& file)
{
    throw std::runtime_error(std::string(what) + " " + file.errorString().toStdString());
}

// Replaces the file at `path` with `content`, or throws and leaves the old file in place.
//
// QSaveFile alone is not enough: a buffered write that fails (a full disk) surfaces only when the file
// is closed, which commit() does not check on Qt 5.15, so the rename would put an empty or cut file in
// place of a good one. Unbuffered, every write reports its own failure; the size on disk and the sync
// are checked before the rename as well.
void replaceFile(const QString& path, const QByteArray& content)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throwFileError("Failed to create/open settings file!", file);
    if (file.write(content) != content.size() || !file.flush())
        throwFileError("Failed to write settings file!", file);
    if (file.size() != content.size())
        throw std::runtime_error("Failed to write settings file! " + std::to_string(file.size()) + " of "
                                 + std::to_string(content.size()) + " bytes written.");
    // Without a descriptor (none on some platforms) commit()'s own, unchecked sync is all there is.
    if (const int descriptor = file.handle(); descriptor >= 0 && !WinPlatform::syncToDisk(descriptor))
        throw std::runtime_error(std::string("Failed to write settings file! Sync to disk: ") + std::strerror(errno));
    if (!file.commit())
        throwFileError("Failed to replace settings file!", file);
}

} // namespace

struct Settings::Private
{
    Private(Cryptor* cryptorArg, Side sideArg)
        : cryptor(cryptorArg)
        , side(sideArg)
        , path(QStringLiteral("%1/%2").arg(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation),
                                           fileName(sideArg)))
    {
    }

    const Cryptor& checkedCryptor() const
    {
        if (!cryptor)
            throw std::logic_error("Settings have no Cryptor!");
        return *cryptor;
    }

    Cryptor* cryptor;
    Side side;
    QString path;
    QTimer saveTimer;
    Values values;
};

Settings::Settings(Cryptor* cryptor, Side side)
{
    LOG_DEBUG;
    d = std::make_unique<Private>(cryptor, side);
    LOG_INFO << "Settings path: " << d->path;
    load();
    QObject::connect(&d->saveTimer, &QTimer::timeout, &d->saveTimer, [this] { save(); });
    d->saveTimer.setSingleShot(true);
    d->saveTimer.setInterval(SaveDelayMs);
}

Settings::~Settings()
{
    LOG_DEBUG;
    save();
}

std::optional<QByteArray> Settings::get(Field field) const
{
    LOG_DEBUG << "get(" << fieldName(field) << ")";
    const auto it = d->values.find(field);
    if (it == d->values.end())
        return std::nullopt;
    return it->second;
}

void Settings::set(Field field, const QByteArray& value)
{
    LOG_DEBUG << "set(" << fieldName(field) << ", " << value.size() << " bytes)";
    d->values.insert_or_assign(field, value);
    scheduleSave();
}

void Settings::scheduleSave()
{
    LOG_DEBUG;
    d->saveTimer.start();
}

QString Settings::filePath() const
{
    return d->path;
}

QString Settings::fileName(Side side)
{
    switch (side) {
    case Side::Application: return QStringLiteral("application");
    case Side::Service: return QStringLiteral("service");
    case Side::Tests: return QStringLiteral("tests");
    case Side::COUNT: break;
    }
    return QStringLiteral("unknown");
}

QString Settings::fieldName(Field field)
{
    const char* key = QMetaEnum::fromType<Field>().valueToKey(static_cast<int>(field));
    return key ? QString::fromLatin1(key) : QString::number(static_cast<int>(field));
}

Settings::Values Settings::decodeFile(const Cryptor& cryptor, const QByteArray& scrambled)
{
    StoredSettings stored;
    SuitableStruct::ssLoadProtected(cryptor.decrypt(scrambled), stored);
    return std::move(stored.values);
}

// Padding to whole words puts every content byte under the envelope's hash.
QByteArray Settings::encodeFile(const Cryptor& cryptor, const Values& values)
{
    return cryptor.encrypt(
        SuitableStruct::ssSaveProtected(StoredSettings{values}, SuitableStruct::EnvelopePadding::WholeWords)
            .toQByteArray());
}

void Settings::load()
{
    LOG_DEBUG;
    if (!QFile::exists(d->path)) {
        LOG_DEBUG << "Settings file is missing (first start?)";
        return;
    }

    try {
        QFile file(d->path);
        if (!file.open(QIODevice::ReadOnly))
            LOG_ERROR_THROW << "Failed to open settings file!";
        const QByteArray scrambled = file.readAll();
        if (file.error() != QFileDevice::NoError)
            LOG_ERROR_THROW << "Failed to read settings file! " << file.errorString().toUtf8().constData();

        d->values = decodeFile(d->checkedCryptor(), scrambled);
    } catch (const std::exception& e) {
        LOG_ERROR << "Failed to load settings! Wrong access rights or corrupted.";
        LOG_ERROR << "Exception: " << e.what();
    }
}

// The new content goes to a temporary file that replaces the old one only once completely written, so
// a crash or a full disk during the save leaves the previous settings in place.
void Settings::save()
{
    LOG_DEBUG;
    try {
        QDir().mkpath(QFileInfo(d->path).absolutePath());
        replaceFile(d->path, encodeFile(d->checkedCryptor(), d->values));
    } catch (const std::exception& e) {
        LOG_ERROR << "Failed to save settings! Likely wrong access rights.";
        LOG_ERROR << "Exception: " << e.what();
    }
}
