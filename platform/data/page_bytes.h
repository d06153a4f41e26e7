#pragma once
// The numbers of SQLite's file format as its pages store them.
#include <cstddef>
#include <cstdint>

namespace rt::page_bytes {

inline std::uint32_t bigEndian(const unsigned char* p, int bytes) {
  std::uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v = v << 8 | p[i];
  return v;
}

// A varint at `at` (at most 9 bytes), `at` moved past it; false when it
// runs past `end`.
inline bool varint(const unsigned char* p, std::size_t& at, std::size_t end, std::uint64_t& value) {
  value = 0;
  for (int i = 0; i < 9; ++i) {
    if (at >= end) return false;
    const unsigned char b = p[at++];
    if (i == 8) {
      value = value << 8 | b;
      return true;
    }
    value = value << 7 | (b & 0x7F);
    if (!(b & 0x80)) return true;
  }
  return true;
}

}  // namespace rt::page_bytes
