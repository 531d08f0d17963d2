// The binary reader and the protected envelope fed arbitrary bytes. The first byte picks the shape (and,
// from 128 on, the protected form). A value without JSON in it that loads must encode back to bytes that
// load to the same value; JSON values are only decoded (Qt normalises some of them on the way).

#include <FuzzSeeds.h>

#include <SuitableStruct/SuitableStruct.h>

#include <QJsonArray>
#include <QJsonObject>

#include <map>
#include <tuple>
#include <unordered_map>

namespace {

using Record = std::tuple<qint64, bool, QString, QByteArray>;
using Nested = std::map<qint32, std::multimap<QString, QJsonValue>>;

// Input that makes the load throw any std::exception counts as rejected and ends the case quietly.
// With CheckRoundTrip the value is encoded again in the same form and loaded once more; that
// second load is outside the try, so a throw there reaches the fuzzer as a crash, and inequality
// is reported as a failure.
template<typename T, bool CheckRoundTrip>
void roundTrip(const QByteArray& bytes, bool isProtected)
{
    T value {};
    try {
        if (isProtected)
            SuitableStruct::ssLoadProtected(bytes, value);
        else
            SuitableStruct::ssLoad(bytes, value);
    } catch (const std::exception&) {
        return;
    }
    if constexpr (!CheckRoundTrip)
        return;
    // The same form as the first load, protected or plain, so the round trip exercises the path
    // that accepted the input.
    const QByteArray again = isProtected ? SuitableStruct::ssSaveProtected(value).toQByteArray()
                                         : SuitableStruct::ssSave(value).toQByteArray();
    T reloaded {};
    if (isProtected)
        SuitableStruct::ssLoadProtected(again, reloaded);
    else
        SuitableStruct::ssLoad(again, reloaded);
    if (!(reloaded == value))
        CorvoFuzz::fail("a loaded value does not survive saving and loading again");
}

template<typename T, bool CheckRoundTrip = true>
void decode(int shape, const QByteArray& bytes)
{
    // Shape bytes 128..255 select the protected envelope; the caller's shape % 128 already chose
    // the type.
    roundTrip<T, CheckRoundTrip>(bytes, shape >= 128);
}

template<typename T>
std::string seed(char shape, const T& value, bool isProtected)
{
    // The leading shape byte routes the seed to the same case in LLVMFuzzerTestOneInput; shapes
    // 131 and 133 are types 3 and 5 with the protected bit set.
    const QByteArray bytes = isProtected ? SuitableStruct::ssSaveProtected(value).toQByteArray()
                                         : SuitableStruct::ssSave(value).toQByteArray();
    return std::string(1, shape) + bytes.toStdString();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    const QJsonValue json(QJsonObject{{"event", "start"}, {"list", QJsonArray{1, "two", true}}});
    // Covers a repeated multimap key, a JSON object holding an array, and an empty inner map.
    const Nested nested{{1, {{"a", json}, {"a", QJsonValue(2.5)}}}, {-7, {}}};
    CorvoFuzz::writeSeedsIfAsked({
        {"bytes", seed(0, QByteArray("payload"), false)},
        {"text", seed(1, QString::fromUtf8("Zürich"), false)},
        {"json", seed(2, json, false)},
        {"map", seed(3, std::map<qint32, QByteArray>{{0, "x"}, {2, QByteArray(40, 'q')}}, false)},
        {"record", seed(4, Record{-1, true, "t", "b"}, false)},
        {"nested", seed(5, nested, false)},
        {"protected-map", seed(char(131), std::map<qint32, QByteArray>{{1, "v"}}, true)},
        {"protected-nested", seed(char(133), nested, true)},
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // data[0] is a uint8_t, so shape is 0..255.
    const int shape = data[0];
    // The shape byte is dropped; the remaining size - 1 bytes are the encoding.
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<int>(size - 1));
    switch (shape % 128) {
    case 0: decode<QByteArray>(shape, bytes); break;
    case 1: decode<QString>(shape, bytes); break;
    case 2: decode<QJsonValue, false>(shape, bytes); break;
    case 3: decode<std::map<qint32, QByteArray>>(shape, bytes); break;
    case 4: decode<Record>(shape, bytes); break;
    case 5: decode<Nested, false>(shape, bytes); break;
    // No seed targets this shape; only mutated inputs reach it.
    case 6: decode<std::unordered_map<qint64, QString>>(shape, bytes); break;
    default: break;
    }
    return 0;
}
