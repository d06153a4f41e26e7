#pragma once
// A key's values as a walk holds them, without the walk itself (cursor.h):
// what a table's or a view's callers name.
#include <cstdint>
#include <string>
#include <vector>

namespace rt {

// A key's values as stored: numbers, or text without padding in UTF-8.
struct KeyValue {
  std::int64_t number = 0;
  std::string text;
};
using KeyTuple = std::vector<KeyValue>;

// What a walk's read answers when it has passed over many records that its
// row test refuses and found none yet: called again, it goes on from there.
inline constexpr int kWalkStillLooking = -1;

}  // namespace rt
