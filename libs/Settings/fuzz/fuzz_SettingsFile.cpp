// The settings file's decoding (descrambling, envelope, field map) fed arbitrary bytes: it either throws
// or yields values that the encoder writes back to a file decoding to the same values.

#include <FuzzSeeds.h>

#include <Settings/Cryptor.h>
#include <Settings/Settings.h>

namespace {

const Cryptor& cryptor()
{
    static const Cryptor instance;
    return instance;
}

std::string file(const Settings::Values& values, quint32 salt)
{
    const QByteArray scrambled = Settings::encodeFile(cryptor(), values);
    // The same content under a fixed salt: seeds stay the same from one writing to the next.
    return cryptor().encrypt(cryptor().decrypt(scrambled), salt).toStdString();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    using Field = Settings::Field;
    CorvoFuzz::writeSeedsIfAsked({
        {"empty", file({}, 1)},
        {"one-field", file({{Field::Analytics, "queue"}}, 2)},
        {"all-fields", file({{Field::Testing, ""},
                             {Field::CorvoApi_L2, QByteArray(70, 'k')},
                             {Field::Analytics, QByteArray(3, '\0')},
                             {Field::LocationsProvider, "recent"}},
                            3)},
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<int>(size));
    Settings::Values values;
    try {
        values = Settings::decodeFile(cryptor(), bytes);
    } catch (const std::exception&) {
        return 0;
    }
    if (Settings::decodeFile(cryptor(), Settings::encodeFile(cryptor(), values)) != values)
        CorvoFuzz::fail("decoded settings do not survive encoding and decoding again");
    return 0;
}
