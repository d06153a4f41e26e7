#pragma once
// A rollback journal beside a data file that fails its checks is never
// rolled back by SQLite, nor by the start: the pages it holds are those
// from before an interrupted write, and only the repair
// (platform/repair/journal_set_aside.h) undoes it.
#include <filesystem>

namespace rt {

// A journal that may be hot beside a data file: a regular file (not a
// link), not empty, beside a regular data file; `journal` is its name.
bool journalBeside(const std::filesystem::path& file, std::filesystem::path& journal);

// The journal beside a data file, judged as SQLite's rollback finds it:
// only while it is hot, under the file's exclusive lock with no other
// workstation writing. A journal another workstation is writing (its
// locks held, however long its write), or one seen that is gone once the
// lock is had (its write's commit ended it), is Busy, never judged: it is
// that workstation's live journal. None when there is no journal or it is
// not hot (a journal that is not hot, empty or its header never completed,
// counts nothing: it is removed, or, for a look that changes nothing, left
// where it is and told as Unwritten); Pending when it is hot and passes
// every check (the next open of the files rolls it back, or finishes its
// commit); Damaged when it fails (see journal_tags.h: a journal whose first
// header was lost after its count was lasting is not hot to SQLite, and
// fails); Unreadable when the disk refused a read of it (nothing is known
// of it, and nothing is removed). Nothing else is changed. A sealed file's
// password is set before.
enum class JournalState { None, Pending, Damaged, Unreadable, Busy, Unwritten };
enum class UnwrittenJournal { Remove, Leave };
JournalState journalState(const std::filesystem::path& file,
                          UnwrittenJournal unwritten = UnwrittenJournal::Remove);

}  // namespace rt
