/*
 * Encodes, writes, checks and replays the journal that lets an interrupted repair be undone. A
 * journal is a magic line, then big-endian, length-prefixed fields, then a running sum of
 * everything before it. decoded accepts it only when the sum, the layout and the bare file names
 * all check out. undoInterruptedRepair reads it under the file's exclusive lock. It either just
 * drops the journal, when the damaged journal was already set aside, or rebuilds the file from the
 * repair's copy plus the recorded bytes, then removes the journal and the copy.
 */
#include "platform/data/repair_journal.h"

#include <sqlite3.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "platform/base/cp_literal.h"
#include "platform/base/paths.h"
#include "platform/base/safe_file.h"
#include "platform/data/vfs_file.h"

namespace rt {

namespace {

namespace fs = std::filesystem;

constexpr char kMagic[] = "Varneta: diario de una reparación 1\n";

// Writes eight bytes, most significant first. A string is its length in that form, followed by its
// bytes.
void put(std::string& out, std::uint64_t v) {
  for (int i = 7; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void put(std::string& out, const std::string& bytes) {
  put(out, static_cast<std::uint64_t>(bytes.size()));
  out += bytes;
}

// Reads the journal's fields in the order they were put.
class Fields {
 public:
  explicit Fields(const std::string& bytes) : bytes_(bytes) {}
  // Each take fails rather than read past the end. The string check compares against what remains,
  // so a huge stored length cannot overflow the sum.
  bool take(std::uint64_t& v) {
    if (at_ + 8 > bytes_.size()) return false;
    v = 0;
    for (int i = 0; i < 8; ++i) v = v << 8 | static_cast<unsigned char>(bytes_[at_++]);
    return true;
  }
  bool take(std::string& out) {
    std::uint64_t n = 0;
    if (!take(n) || n > bytes_.size() - at_) return false;
    out.assign(bytes_, at_, n);
    at_ += n;
    return true;
  }
  bool skip(const char* text) {
    const std::size_t n = std::strlen(text);
    if (bytes_.compare(at_, n, text) != 0) return false;
    at_ += n;
    return true;
  }
  bool atEnd() const { return at_ == bytes_.size(); }

 private:
  // Only a reference: the string being read must outlive the reader.
  const std::string& bytes_;
  std::size_t at_ = 0;
};

std::uint64_t sumOf(const char* bytes, std::size_t n) {
  BytesSum sum;
  sum.add(bytes, n);
  return sum.value();
}

// Its fields, then the sum of them: a journal a damage changed is never
// taken for what it says.
std::string encoded(const RepairJournal& j) {
  std::string out = kMagic;
  put(out, j.copyName);
  put(out, j.copySize);
  put(out, j.copySum);
  put(out, j.fileSize);
  put(out, j.journalKeptAs);
  put(out, static_cast<std::uint64_t>(j.fileBytes.size()));
  for (const auto& [offset, bytes] : j.fileBytes) {
    put(out, offset);
    put(out, bytes);
  }
  // The sum covers the magic and every field, so any byte changed before it makes decoded refuse
  // the journal.
  put(out, sumOf(out.data(), out.size()));
  return out;
}

bool decoded(const std::string& bytes, RepairJournal& j) {
  if (bytes.size() < 8) return false;
  // The last eight bytes are the sum of all the bytes before them.
  const std::string body = bytes.substr(0, bytes.size() - 8);
  std::uint64_t sum = 0;
  const std::string sumBytes = bytes.substr(bytes.size() - 8);
  Fields tail(sumBytes);
  if (!tail.take(sum) || sum != sumOf(body.data(), body.size())) return false;
  Fields f(body);
  std::uint64_t count = 0;
  if (!f.skip(kMagic) || !f.take(j.copyName) || !f.take(j.copySize) || !f.take(j.copySum) ||
      !f.take(j.fileSize) || !f.take(j.journalKeptAs) || !f.take(count))
    return false;
  for (std::uint64_t i = 0; i < count; ++i) {
    std::uint64_t offset = 0;
    std::string part;
    if (!f.take(offset) || !f.take(part)) return false;
    j.fileBytes.emplace_back(offset, std::move(part));
  }
  // Nothing may follow the last pair. Both names must be bare file names, so they can only point
  // inside the file's own folder.
  return f.atEnd() && fs::path(j.copyName).filename() == fs::path(j.copyName) &&
         fs::path(j.journalKeptAs).filename() == fs::path(j.journalKeptAs);
}

// The file as it was before the interrupted write: the copy, then the
// file's own bytes where the copy differs, cut to its size, synced.
bool restore(VfsFile& file, const fs::path& copy, const RepairJournal& j) {
  std::ifstream in(copy, std::ios::binary);
  // A page at a time, as SQLite's own VFS writes.
  std::vector<char> chunk(1 << 16);
  std::uint64_t at = 0;
  // The loop also takes the last, shorter chunk, because gcount is still positive after the failed
  // read.
  while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
    const int n = static_cast<int>(in.gcount());
    if (!file.write(chunk.data(), n, static_cast<sqlite3_int64>(at))) return false;
    at += static_cast<std::uint64_t>(n);
  }
  // A copy that reads to a length other than the one recorded fails the restore before any
  // recorded bytes are laid over it.
  if (at != j.copySize) return false;
  for (const auto& [offset, bytes] : j.fileBytes) {
    if (!file.write(bytes.data(), static_cast<int>(bytes.size()),
                    static_cast<sqlite3_int64>(offset)))
      return false;
  }
  // Cutting to fileSize drops whatever the copy held past the original end. The sync makes the
  // restored file lasting before the journal is removed.
  return file.truncate(static_cast<sqlite3_int64>(j.fileSize)) && file.sync();
}

}  // namespace

fs::path repairJournalPath(const fs::path& file) {
  fs::path journal = file;
  journal += "-reparación";
  return journal;
}

void BytesSum::add(const char* bytes, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    sum_ ^= static_cast<unsigned char>(bytes[i]);
    // Each byte is mixed in by xor, then the sum is multiplied by a fixed odd constant, so the
    // order of the bytes changes the result.
    sum_ *= 0x100000001b3ULL;
  }
}

std::optional<std::uint64_t> bytesSum(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<char> chunk(1 << 20);
  BytesSum sum;
  while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0)
    sum.add(chunk.data(), static_cast<std::size_t>(in.gcount()));
  // Stopping before the end of the file means a read error, not a short file.
  if (!in.eof()) return std::nullopt;
  return sum.value();
}

int writeRepairJournal(const fs::path& file, const RepairJournal& journal) {
  const std::string bytes = encoded(journal);
  return replaceFile(repairJournalPath(file), [&bytes](const fs::path& scratch) {
    std::ofstream out(scratch, std::ios::binary | std::ios::trunc);
    return static_cast<bool>(out.write(bytes.data(), static_cast<std::streamsize>(bytes.size())) &&
                             out.flush());
  });
}

bool removeRepairJournal(const fs::path& file) {
  const fs::path journal = repairJournalPath(file);
  std::error_code ec;
  // Also false when there was no journal to remove, since fs::remove answers false then. The
  // folder is synced so the removal lasts.
  return fs::remove(journal, ec) && !ec && syncFolderOf(journal);
}

namespace {

std::string cannotUndo(const fs::path& file) {
  return "La reparación del archivo de datos "_cp + runtimeName(file.filename()) +
         " se interrumpió y no puede deshacerse: "_cp;
}

}  // namespace

InterruptedRepair undoInterruptedRepair(const fs::path& file, std::string& problem) {
  std::error_code ec;
  // symlink_status sees any entry under the journal's name, even a link that points nowhere.
  if (!fs::exists(fs::symlink_status(repairJournalPath(file), ec))) return InterruptedRepair::None;
  VfsFile locked(file, SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_READWRITE);
  if (!locked.opened()) {
    problem = cannotUndo(file) + "falta el archivo, o no puede escribirse.";
    return InterruptedRepair::CannotUndo;
  }
  // A file another workstation holds is left alone and reported busy.
  if (!locked.lockExclusive()) return InterruptedRepair::Busy;
  return undoInterruptedRepair(file, locked, problem);
}

InterruptedRepair undoInterruptedRepair(const fs::path& file, VfsFile& locked,
                                        std::string& problem) {
  const fs::path journal = repairJournalPath(file);
  std::error_code ec;
  // Checked again because callers may come here directly while already holding the lock.
  if (!fs::exists(fs::symlink_status(journal, ec))) return InterruptedRepair::None;
  const std::string cannot = cannotUndo(file);
  RepairJournal j;
  const std::optional<std::string> bytes = readWholeFile(journal);
  if (!bytes || !decoded(*bytes, j)) {
    problem = cannot + "su diario " + runtimeName(journal.filename()) +
              " no se puede leer o está dañado."_cp;
    return InterruptedRepair::CannotUndo;
  }
  const fs::path folder = file.parent_path();
  // Its damaged journal set aside is the write done: nothing to undo.
  fs::path damaged = file;
  damaged += "-journal";
  // When the kept journal is present and the file's own journal is gone, the repair's write
  // finished, and only its journal is left to remove.
  if (!j.journalKeptAs.empty() && fs::exists(folder / j.journalKeptAs, ec) &&
      !fs::exists(fs::symlink_status(damaged, ec))) {
    if (!removeRepairJournal(file)) {
      problem = cannot + "su diario " + runtimeName(journal.filename()) + " no puede borrarse.";
      return InterruptedRepair::CannotUndo;
    }
    return InterruptedRepair::Finished;
  }
  const fs::path copy = folder / j.copyName;
  // A missing copy gives nullopt, which never equals the recorded sum, so that case fails here
  // too.
  if (bytesSum(copy) != j.copySum || fs::file_size(copy, ec) != j.copySize) {
    problem = cannot + "su copia " + runtimeName(copy.filename()) +
              " falta o no es la que guardó la reparación."_cp;
    return InterruptedRepair::CannotUndo;
  }
  // The journal is removed only after the restore succeeds, so an interruption before then leaves
  // it in place to undo again.
  if (!restore(locked, copy, j) || !removeRepairJournal(file)) {
    problem = cannot + "el archivo no pudo escribirse.";
    return InterruptedRepair::CannotUndo;
  }
  // The copy was the repair's own, of a file that is back as it was.
  fs::remove(copy, ec);
  return InterruptedRepair::Undone;
}

}  // namespace rt
