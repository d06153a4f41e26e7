#pragma once
// A key's values as a walk holds them, without the walk itself (cursor.h):
// what a table's or a view's callers name.
#include <cstdint>
#include <optional>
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

// What one step of a walk answers, so that no caller takes files held by
// another workstation for the end of the records. Held: a commit elsewhere
// (or a longer hold) kept the step from reading; the walk stays where it was
// and the same step asked again goes on from there. Failed: any other error,
// set on the thread as the runtime's code.
enum class [[nodiscard]] Step{Record, End, Held, Failed, StillLooking};

// The step a runtime code answers: 0 a record, RecordNotAvailable the end,
// FileLocked held, kWalkStillLooking still looking, anything else failed.
Step stepOf(int code);

// What a read of one record (by key, or by its position) answers, so that no
// caller takes files held by another workstation for a record not stored.
// Found: the record is in the buffer. Absent: none is stored with those
// values. Held: a commit elsewhere (or a longer hold) kept the read from
// reading; it tells nothing of the record, and the same read asked again may
// answer. Failed: any other error. Each answer leaves the runtime's code set
// on the thread, for the messages that quote it.
enum class [[nodiscard]] Fetch{Found, Absent, Held, Failed};

// The answer a runtime code gives: 0 found, RecordNotFound absent,
// FileLocked held, anything else failed.
Fetch fetchOf(int code);

// What a count of records answers: the number, or why there is none, so that
// files held by another workstation are never read as a number (an empty
// table, or one too small to matter). Held: a commit elsewhere (or a longer
// hold) kept the count from reading; counted again it may answer. Failed:
// any other error, set on the thread as the runtime's code. Uncountable:
// this way of counting cannot count what was asked (a filter the database
// cannot ask); the caller counts another way.
class [[nodiscard]] Count {
 public:
  enum class Is { Counted, Held, Failed, Uncountable };
  static Count of(std::int64_t records) { return Count(records, Is::Counted); }
  static Count missing(Is why) { return Count(0, why); }
  // The number counted; none when the count is missing.
  std::optional<std::int64_t> number() const {
    return is_ == Is::Counted ? std::optional<std::int64_t>(records_) : std::nullopt;
  }
  Is is() const { return is_; }
  bool held() const { return is_ == Is::Held; }

 private:
  Count(std::int64_t records, Is is) : records_(records), is_(is) {}
  std::int64_t records_;
  Is is_;
};

// The count a failed runtime code answers: FileLocked held, anything else
// failed.
Count uncounted(int code);

}  // namespace rt
