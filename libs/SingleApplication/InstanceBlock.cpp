/*
 * Changes the shared instance record. Each of the four mutators sets its fields first and
 * recomputes the checksum last.
 */
#include "InstanceBlock.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>

namespace SingleApp {

quint16 InstanceBlock::computeChecksum() const
{
    // Covers the first 144 bytes, the padding in reserved1 included, as raw memory.
    return qChecksum(reinterpret_cast<const char*>(this), static_cast<uint>(offsetof(InstanceBlock, checksum)));
}

void InstanceBlock::reset()
{
    primaryRunning = 0;
    secondaryCount = 0;
    primaryProcessId = -1;
    primaryUserName[0] = '\0';
    updateChecksum();
}

void InstanceBlock::setPrimary(qint64 processId, const QByteArray& userNameUtf8)
{
    primaryRunning = 1;
    primaryProcessId = processId;
    // A 200-byte name keeps its first 127 bytes, which leaves index 127 for the NUL.
    const auto length = std::min<qsizetype>(userNameUtf8.size(), UserNameSize - 1);
    std::memcpy(primaryUserName, userNameUtf8.constData(), static_cast<size_t>(length));
    primaryUserName[length] = '\0';
    updateChecksum();
}

void InstanceBlock::clearPrimary()
{
    primaryRunning = 0;
    primaryProcessId = -1;
    primaryUserName[0] = '\0';
    updateChecksum();
}

quint32 InstanceBlock::addSecondary()
{
    ++secondaryCount;
    updateChecksum();
    return secondaryCount;
}

} // namespace SingleApp
