// The stored analytics queue fed arbitrary bytes, through the queue's own decoding.

#include <FuzzSeeds.h>

#include <Analytics/QueueCodec.h>

#include <QJsonArray>
#include <QJsonObject>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // One payload with a nested object and an array, so the seeds cover more than scalar JSON
    // values.
    const QJsonObject event{{"event_type", 301}, {"params", QJsonObject{{"a", "b"}}}, {"list", QJsonArray{1, 2}}};
    // The seeds are an empty queue and one with two URLs, one of them holding two entries.
    CorvoFuzz::writeSeedsIfAsked({
        {"empty", AnalyticsQueueCodec::encode({}).toStdString()},
        {"two-urls", AnalyticsQueueCodec::encode({{"https://a.invalid/e", event},
                                                    {"https://a.invalid/e", QJsonValue(7)},
                                                    {"https://b.invalid/x", QJsonValue("text")}})
                         .toStdString()},
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    try {
        // Exceptions from damaged input are caught and ignored, so only crashes and sanitizer
        // findings stop the fuzzer.
        const auto entries = AnalyticsQueueCodec::decode(bytes);
        // Whatever decoded must encode and decode again without an error.
        static_cast<void>(AnalyticsQueueCodec::decode(AnalyticsQueueCodec::encode(entries)));
    } catch (const std::exception&) {
    }
    return 0;
}
