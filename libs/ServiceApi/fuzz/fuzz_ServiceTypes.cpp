// The stored time and the status in the forms that arrive from the service or from disk, fed arbitrary
// bytes. The first byte picks the form. The stream operators run inside Qt Remote Objects' decoding, so
// they must not throw at all.

#include <FuzzSeeds.h>

#include <ServiceApi/CAT.h>
#include <ServiceApi/VCT.h>

#include <SuitableStruct/SuitableStruct.h>

#include <QDataStream>

namespace {

template<typename T>
std::string streamed(char form, const T& value)
{
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream << value;
    return std::string(1, form) + bytes.toStdString();
}

template<typename T>
void readStream(const QByteArray& bytes)
{
    QDataStream stream(bytes);
    T value;
    stream >> value;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    CAT::registerTypes();
    VCT::registerTypes();
    const CAT::LastUsageTime used(QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC));
    VCT::VpnStatus status;
    status.state = VCT::State::Connected;
    status.lockedLocation = QStringLiteral("de-fra");
    status.statusReady = true;
    status.statusIp = QStringLiteral("203.0.113.7");
    CorvoFuzz::writeSeedsIfAsked({
        {"time-bytes-used", std::string(1, 0) + used.toBytes().toStdString()},
        {"time-bytes-unused", std::string(1, 0) + CAT::LastUsageTime(qint32(0)).toBytes().toStdString()},
        {"time-record", std::string(1, 1) + SuitableStruct::ssSave(used).toQByteArray().toStdString()},
        {"time-stream", streamed(2, used)},
        {"status-stream", streamed(3, status)},
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    switch (data[0] % 4) {
    case 0:
        if (const auto time = CAT::LastUsageTime::fromBytes(bytes))
            static_cast<void>(time->toBytes());
        break;
    case 1:
        try {
            CAT::LastUsageTime time;
            SuitableStruct::ssLoad(bytes, time);
        } catch (const std::exception&) {
        }
        break;
    case 2: readStream<CAT::LastUsageTime>(bytes); break;
    case 3: readStream<VCT::VpnStatus>(bytes); break;
    }
    return 0;
}
