/*
 * Scrambles bytes reversibly: encrypt XORs the data with a key stream derived from a salt and
 * appends that salt, and decrypt reads the salt back from the tail and applies the same XOR, which
 * cancels the first.
 */
#include <Settings/Cryptor.h>

#include <ALog/ALog.h>

#include <random>

ALOG_MODULE("Cryptor");

namespace {

// XORs bytes in place with the key stream of the salt.
void applyKeyStream(char* bytes, int size, quint32 salt)
{
    // Seeding depends only on the salt, so encrypt and decrypt regenerate identical streams; the
    // loop draws one engine output per byte.
    std::mt19937 engine(salt ^ Cryptor::SeedMix);
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(static_cast<quint8>(bytes[i]) ^ static_cast<quint8>(engine() >> 24));
}

} // namespace

Cryptor::Cryptor(QObject* parent)
    : QObject(parent)
{
    LOG_DEBUG;
}

Cryptor::~Cryptor()
{
    LOG_DEBUG;
}

QByteArray Cryptor::encrypt(const QByteArray& data) const
{
    std::random_device random;
    return encrypt(data, static_cast<quint32>(random()));
}

QByteArray Cryptor::encrypt(const QByteArray& data, quint32 salt) const
{
    QByteArray out(data.size() + SaltSize, Qt::Uninitialized);
    std::copy(data.cbegin(), data.cend(), out.begin());
    applyKeyStream(out.data(), data.size(), salt);
    for (int i = 0; i < SaltSize; ++i)
        out[data.size() + i] = static_cast<char>(salt >> (8 * i));
    return out;
}

QByteArray Cryptor::decrypt(const QByteArray& data) const
{
    if (data.size() < SaltSize)
        return {};
    const int size = data.size() - SaltSize;
    quint32 salt = 0;
    for (int i = 0; i < SaltSize; ++i)
        salt |= quint32(static_cast<quint8>(data[size + i])) << (8 * i);
    QByteArray out = data.left(size);
    applyKeyStream(out.data(), size, salt);
    return out;
}
