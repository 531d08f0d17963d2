#pragma once

// SuitableStruct: compact little-endian binary encoding for persisted values.
//
// Plain encoding (what ssSave() produces; every composite starts with its version byte, 0 so far):
//   integer / enumeration of 1, 2, 4 or 8 bytes   the bytes, no version byte (bool: one byte 0 or 1)
//   QByteArray                                    0x00, u64 length, bytes
//   QString                                       0x00, u64 length, UTF-8 bytes
//   QJsonValue                                    0x00, u64 length, QDataStream bytes (see JsonStream.h)
//   std::pair, std::tuple, structure              0x00, each member in order
//   std::map, std::multimap, std::unordered_map   0x00, u64 count, count x (0x00, key, value)
// The protected form (ssSaveProtected()) wraps a value in a size-and-hash envelope, see Envelope.h.
//
// Encoding and decoding:
//   SuitableStruct::Buffer bytes = SuitableStruct::ssSave(value);          // plain
//   SuitableStruct::ssLoad(bytes, value);                                  // Buffer or QByteArray
//   QByteArray stored = SuitableStruct::ssSaveProtected(value).toQByteArray();
//   SuitableStruct::ssLoadProtected(stored, value);
// Loading throws std::exception subclasses (std::out_of_range "Out of range", std::runtime_error
// "Integrity check failed!" / "Can't load! Buffer is too large!", std::length_error for impossible
// container counts) and never catches; on any failure the target keeps its previous value.
// Inside a larger encoding, use BufferWriter::write(v) and BufferReader::read(v) directly.
//
// Plugging in a type of your own, either way:
//
// (a) A structure whose encoding is "version byte, then members in order" exposes its members as a tuple
//     of references, const and non-const:
//
//       struct QueueRecord {
//           QString url;
//           QJsonValue payload;
//           auto ssTuple() const { return std::tie(url, payload); }
//           auto ssTuple() { return std::tie(url, payload); }
//       };
//
// (b) Any other layout (variants, a Qt value type, a versioned record) provides two free functions in
//     the type's own namespace, found by argument-dependent lookup; they write and read the whole
//     encoding, version byte included, with the writer's and reader's building blocks:
//
//       namespace CAT {
//       void ssWrite(SuitableStruct::BufferWriter& w, const LastUsageTime& v);
//       void ssRead(SuitableStruct::BufferReader& r, LastUsageTime& v);   // v is a fresh value
//       }
//
//     ssRead receives a default-constructed value and may leave it half-filled when it throws: the
//     library assigns to the caller's target only after ssRead returned. Free functions win over every
//     built-in rule, so they can also give an enumeration of another namespace its own encoding.

#include <SuitableStruct/Buffer.h>
#include <SuitableStruct/BufferReader.h>
#include <SuitableStruct/BufferWriter.h>
#include <SuitableStruct/Envelope.h>
#include <SuitableStruct/Hash.h>

#include <QByteArray>
#include <QJsonValue>
#include <QString>

namespace SuitableStruct {

template<typename T>
Buffer ssSave(const T& value)
{
    Buffer out;
    BufferWriter(out).write(value);
    return out;
}

// Reads one value from the start of source; bytes after it are ignored.
template<typename T>
void ssLoad(const Buffer& source, T& target)
{
    BufferReader(source).read(target);
}

template<typename T>
void ssLoad(const QByteArray& source, T& target)
{
    BufferReader(source).read(target);
}

} // namespace SuitableStruct
