#include <ServiceApi/CAT.h>

#include <ALog/ALog.h>

#include <QTimeZone>
#include <SuitableStruct/SuitableStruct.h>

#include <exception>
#include <stdexcept>

ALOG_MODULE("ServiceApiCommon");

namespace CAT {

namespace {

// Inside the protected envelope the value sits in a one-member structure, so the content is: the
// structure's version byte, the value's version byte, the alternative index, then the alternative. Date-
// times carry their own version byte, the kind of time (UTC, local, offset or zone), the offset or zone
// where the kind needs one, the Julian day and the milliseconds of the day (-1 for a null time).
struct Stored
{
    LastUsageTime value;
    bool knownAlternative = true;
};

void writeDateTime(SuitableStruct::BufferWriter& w, const QDateTime& dt)
{
    w.writeVersion();
    const Qt::TimeSpec kind = dt.timeSpec();
    w.writeInteger(static_cast<quint32>(kind));
    if (kind == Qt::OffsetFromUTC) {
        w.writeInteger(static_cast<qint32>(dt.offsetFromUtc()));
    } else if (kind == Qt::TimeZone) {
        const QByteArray id = dt.timeZone().id();
        w.writeBytesBody(id.constData(), static_cast<std::size_t>(id.size()));
    }
    w.writeInteger(static_cast<qint64>(dt.date().toJulianDay()));
    w.writeInteger(static_cast<qint32>(dt.time().isValid() ? dt.time().msecsSinceStartOfDay() : -1));
}

QDateTime readDateTime(SuitableStruct::BufferReader& r)
{
    r.skipVersion();
    const auto kind = r.readInteger<quint32>();
    qint32 offset = 0;
    QTimeZone zone;
    if (kind == Qt::OffsetFromUTC) {
        offset = r.readInteger<qint32>();
    } else if (kind == Qt::TimeZone) {
        const auto [data, size] = r.readBytesBody();
        const QByteArray id(data, size);
        zone = id.isEmpty() ? QTimeZone::systemTimeZone() : QTimeZone(id);
    }
    const QDate date = QDate::fromJulianDay(r.readInteger<qint64>());
    const auto msecs = r.readInteger<qint32>();
    const QTime time = msecs < 0 ? QTime() : QTime::fromMSecsSinceStartOfDay(msecs);

    switch (kind) {
    case Qt::UTC: return QDateTime(date, time, Qt::UTC);
    case Qt::OffsetFromUTC: return QDateTime(date, time, Qt::OffsetFromUTC, offset);
    case Qt::TimeZone: return QDateTime(date, time, zone);
    default: return QDateTime(date, time, Qt::LocalTime);
    }
}

// Returns false for an alternative index this program does not know; v is then left alone.
bool readValue(SuitableStruct::BufferReader& r, LastUsageTime& v)
{
    r.skipVersion();
    switch (r.readInteger<quint8>()) {
    case 0: v = LastUsageTime(r.readInteger<qint32>()); return true;
    case 1: v = LastUsageTime(readDateTime(r)); return true;
    default: return false;
    }
}

[[maybe_unused]] void ssWrite(SuitableStruct::BufferWriter& w, const Stored& v)
{
    w.writeVersion();
    w.write(v.value);
}

[[maybe_unused]] void ssRead(SuitableStruct::BufferReader& r, Stored& v)
{
    r.skipVersion();
    v.knownAlternative = readValue(r, v.value);
}

} // namespace

void ssWrite(SuitableStruct::BufferWriter& w, const LastUsageTime& v)
{
    w.writeVersion();
    w.writeInteger(static_cast<quint8>(v.index()));
    if (const auto* number = std::get_if<qint32>(&v))
        w.writeInteger(*number);
    else
        writeDateTime(w, std::get<QDateTime>(v));
}

void ssRead(SuitableStruct::BufferReader& r, LastUsageTime& v)
{
    readValue(r, v);
}

QByteArray LastUsageTime::toBytes() const
{
    // No padding: the service reads and writes exactly these bytes.
    return SuitableStruct::ssSaveProtected(Stored {*this}).toQByteArray();
}

std::optional<LastUsageTime> LastUsageTime::fromBytes(const QByteArray& bytes, const LastUsageTime& fallback)
{
    try {
        Stored stored;
        SuitableStruct::ssLoadProtected(bytes, stored);
        return stored.knownAlternative ? stored.value : fallback;
    } catch (const std::exception& e) {
        LOG_WARN << "Damaged last usage time ignored. Exception: " << e.what();
        return std::nullopt;
    }
}

QDataStream& operator<<(QDataStream& s, const LastUsageTime& v)
{
    return s << v.toBytes();
}

QDataStream& operator>>(QDataStream& s, LastUsageTime& v)
{
    QByteArray bytes;
    s >> bytes;
    if (s.status() != QDataStream::Ok)
        return s;
    v = LastUsageTime::fromBytes(bytes, v).value_or(LastUsageTime());
    return s;
}

void registerTypes()
{
    LOG_DEBUG;
    qRegisterMetaType<LastUsageTime>("CAT::LastUsageTime");
    qRegisterMetaTypeStreamOperators<LastUsageTime>("CAT::LastUsageTime");
    qRegisterMetaType<IpLocationInfo>("CAT::IpLocationInfo");
}

} // namespace CAT
