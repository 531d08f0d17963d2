#pragma once

#include <QtGlobal>

#include <cstddef>

class QByteArray;

namespace SingleApp {

// The shared memory block every instance of the program opens. Its byte layout is shared with every
// other installed copy of the program (older and newer versions alike), so it must never change.
// Read and written only while the block's cross-process lock is held.
struct InstanceBlock
{
    static constexpr int UserNameSize = 128;

    quint8 primaryRunning;             // 1 while a primary instance holds the block
    quint8 reserved1[3];
    quint32 secondaryCount;            // secondaries started since the last reset; never decremented
    qint64 primaryProcessId;           // -1 when there is no primary
    char primaryUserName[UserNameSize];// UTF-8, always NUL-terminated
    quint16 checksum;                  // qChecksum over everything before this field
    quint8 reserved2[6];

    // Checksum of the block as it stands (bytes 0 to 143).
    quint16 computeChecksum() const;
    bool isConsistent() const { return checksum == computeChecksum(); }
    void updateChecksum() { checksum = computeChecksum(); }

    // No primary, no secondaries; consistent afterwards.
    void reset();
    // Records the primary; the user name is cut to fit with its terminating NUL. Consistent afterwards.
    void setPrimary(qint64 processId, const QByteArray& userNameUtf8);
    // The primary's orderly end: the secondary count is kept. Consistent afterwards.
    void clearPrimary();
    // A newly allowed secondary; returns its instance index. Consistent afterwards.
    quint32 addSecondary();
};

static_assert(sizeof(InstanceBlock) == 152);
static_assert(offsetof(InstanceBlock, secondaryCount) == 4);
static_assert(offsetof(InstanceBlock, primaryProcessId) == 8);
static_assert(offsetof(InstanceBlock, primaryUserName) == 16);
static_assert(offsetof(InstanceBlock, checksum) == 144);

} // namespace SingleApp
