// The frames another instance sends to the primary, fed arbitrary bytes: an 8-byte header, then what
// follows decoded as an init frame. A frame that decodes must be one the encoder could have written.

#include <FuzzSeeds.h>

#include <SingleApplication/AnnouncementFrames.h>

using namespace SingleApp;

namespace {

const QString BlockName = QStringLiteral("nz4x0cW+3Pq7Q9oH1tqzQ2W8c1zS3DkT0J9pBqVq3aE=");

std::string frames(StartKind kind, quint32 index)
{
    const QByteArray init = Frames::init(BlockName, kind, index);
    return (Frames::header(static_cast<quint64>(init.size())) + init).toStdString();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    CorvoFuzz::writeSeedsIfAsked({
        {"new-start", frames(StartKind::NewStart, 0)},
        {"secondary", frames(StartKind::SecondaryStart, 7)},
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < Frames::HeaderSize)
        return 0;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    const quint64 length = Frames::decodeHeader(bytes.left(Frames::HeaderSize));
    if (Frames::header(length) != bytes.left(Frames::HeaderSize))
        CorvoFuzz::fail("a header does not encode back to its bytes");

    const QByteArray frame = bytes.mid(Frames::HeaderSize);
    if (const auto init = Frames::decodeInit(frame, BlockName)) {
        if (Frames::decodeInit(Frames::init(BlockName, init->kind, init->instanceIndex), BlockName)->instanceIndex
            != init->instanceIndex)
            CorvoFuzz::fail("a decoded init frame does not survive encoding again");
    }
    return 0;
}
