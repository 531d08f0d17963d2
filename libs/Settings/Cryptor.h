#pragma once

#include <Singleton/Singleton.h>

#include <QByteArray>
#include <QObject>

// Scrambles the settings file so that it is not plain text on disk. This is obfuscation, not
// encryption: the key stream is std::mt19937 seeded from a salt stored with the data; integrity comes
// from the envelope inside, not from here.
//
// Layout: data XOR key stream, then the 4-byte salt little-endian. Key stream byte i is bits 24-31 of
// the engine's i-th output; the engine is seeded with salt ^ SeedMix.
class Cryptor : public QObject, public Singleton<Cryptor>
{
    Q_OBJECT

public:
    // Part of the file format: files scrambled with another value do not load.
    static constexpr quint32 SeedMix = 0x4E71;
    static constexpr int SaltSize = 4;

    explicit Cryptor(QObject* parent = nullptr);
    ~Cryptor() override;

    // A fresh random salt per call, so equal data scrambles differently each time.
    QByteArray encrypt(const QByteArray& data) const;
    // The same with a given salt: reproducible output.
    QByteArray encrypt(const QByteArray& data, quint32 salt) const;
    // Inverse of encrypt. Data too short to hold the salt gives an empty result, which no reader of an
    // envelope accepts.
    QByteArray decrypt(const QByteArray& data) const;
};
