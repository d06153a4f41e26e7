#pragma once
// What a rollback journal found on disk is, as every judge of one answers.
// A read the disk refused is neither damage nor a journal that counts
// nothing: it is a third answer, so that no caller takes one for another.
namespace rt {

enum class JournalVerdict {
  // Every part its rollback relies on passes its check, or it counts
  // nothing (a write cut before its first header was made lasting).
  Sound,
  // A part its rollback relies on fails its check, or what says which
  // records it counts was lost after that count was made lasting.
  Damaged,
  // The disk refused a read of it (an error, or fewer bytes than the
  // journal holds): nothing is known of it, and it is left as it is.
  Unreadable,
};

}  // namespace rt
