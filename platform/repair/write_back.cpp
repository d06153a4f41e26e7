#include "platform/repair/write_back.h"

#include <cerrno>
#include <cstring>

#include "platform/base/cp1252.h"
#include "platform/data/repair_journal.h"
#include "platform/repair/disk_writes.h"

namespace rt {

namespace {

namespace fs = std::filesystem;

std::uint32_t bigEndian32(const unsigned char* p) {
  return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

void putBigEndian32(unsigned char* p, std::uint32_t v) {
  for (int i = 3; i >= 0; --i, v >>= 8) p[i] = static_cast<unsigned char>(v & 0xFF);
}

// What the file holds where the copy differs from it: where the damaged
// journal's rollback writes, and what it cuts off.
RepairJournal journalOf(VfsFile& locked, const DamagedCopy& copy, const DamagedJournal& journal,
                        bool& read) {
  RepairJournal out;
  out.copyName = copy.path().filename().string();
  out.copySize = copy.size();
  out.copySum = copy.sum();
  const sqlite3_int64 size = locked.size();
  out.fileSize = static_cast<std::uint64_t>(size);
  out.journalKeptAs = journal.present() ? journal.keptAs.filename().string() : "";
  read = size >= 0;
  const auto keep = [&](sqlite3_int64 offset, sqlite3_int64 length) {
    length = std::min(length, size - offset);
    if (length <= 0) return;
    std::string bytes(static_cast<std::size_t>(length), '\0');
    read = read && locked.read(bytes.data(), static_cast<int>(length), offset);
    out.fileBytes.emplace_back(static_cast<std::uint64_t>(offset), std::move(bytes));
  };
  for (const auto& [offset, written] : journal.rollback.bytes)
    keep(offset, static_cast<sqlite3_int64>(written.size()));
  if (journal.rollback.lengthChanged) keep(journal.rollback.length, size - journal.rollback.length);
  return out;
}

std::uint64_t bytesOf(const RepairJournal& j) {
  std::uint64_t n = 4096;  // its fields, and a block of the disk
  for (const auto& [offset, bytes] : j.fileBytes) n += 16 + bytes.size();
  return n;
}

}  // namespace

FileAnew anewFrom(const HeldWrites& rollback) {
  return {!rollback.empty(), rollback.length,
          [&rollback](VfsFile& pages) { return rollback.writeInto(pages); }};
}

bool rebuiltFile(sqlite3* fresh, VfsFile& pages, FileAnew& out) {
  sqlite3_int64 size = 0;
  unsigned char* image = sqlite3_serialize(fresh, "main", &size, SQLITE_SERIALIZE_NOCOPY);
  if (!image || size < 100) return false;
  const int field = image[16] << 8 | image[17];
  const std::size_t pageSize = field == 1 ? 65536 : static_cast<std::size_t>(field);
  // Every connection that has the file open reads its header before it
  // reads anything more: a change counter it did not see makes it drop
  // every page it holds, a schema version it did not see its schema. Both
  // follow the file's own, as a commit into it leaves them.
  unsigned char before[100] = {};
  const bool known = pages.read(before, sizeof before, 0);
  const std::uint32_t counter = (known ? bigEndian32(before + 24) : 0) + 1;
  const std::uint32_t schema =
      std::max(known ? bigEndian32(before + 40) : 0, bigEndian32(image + 40)) + 1;
  putBigEndian32(image + 24, counter);
  putBigEndian32(image + 28, static_cast<std::uint32_t>(static_cast<std::size_t>(size) / pageSize));
  putBigEndian32(image + 40, schema);
  putBigEndian32(image + 92, counter);
  putBigEndian32(image + 96, SQLITE_VERSION_NUMBER);
  out.writes = true;
  out.length = size;
  out.writeInto = [image, size, pageSize](VfsFile& file) {
    return writePages(file, reinterpret_cast<const char*>(image), static_cast<std::size_t>(size), 0,
                      pageSize) &&
           endWrites(file, size, true);
  };
  return true;
}

WriteBack commitRepair(const fs::path& file, VfsFile& locked, VfsFile& pages, const FileAnew& anew,
                       const DamagedCopy& copy, DamagedJournal& journal) {
  WriteBack out;
  const fs::path folder = fs::absolute(file).lexically_normal().parent_path();
  if (journal.present()) journal.keptAs = damagedCopyName(journal.path);
  bool read = false;
  const RepairJournal undo = journalOf(locked, copy, journal, read);
  const sqlite3_int64 size = locked.size();
  const std::uint64_t growth =
      anew.writes && anew.length > size ? static_cast<std::uint64_t>(anew.length - size) : 0;
  if (!read) {
    out.result = WriteBack::NoRoom;
    out.why = "no se puede leer el archivo";
    return out;
  }
  const bool writes = anew.writes;
  if (writes && !roomFor(folder, growth + bytesOf(undo))) {
    out.result = WriteBack::NoRoom;
    out.why = whyNotWritten(folder, ENOSPC);
    return out;
  }
  beforeDiskWrite("repair journal");
  if (const int error = writes ? writeRepairJournal(file, undo) : 0; error != 0) {
    out.result = WriteBack::NoRoom;
    out.why = whyNotWritten(folder, error);
    return out;
  }
  errno = 0;
  bool done = !writes || anew.writeInto(pages);
  const int error = errno;
  if (!done) out.why = whyNotWritten(folder, error == ENOSPC || error == EDQUOT ? error : EIO);
  if (done && journal.present()) {
    done = setJournalAside(journal);
    if (!done) out.why = "no se pudo apartar el diario " + journal.path.filename().string();
  }
  // Once the damaged journal is aside, the write is done: a journal of the
  // repair left behind is removed by the next start.
  if (done) {
    beforeDiskWrite("repair journal removed");
    if (!writes || removeRepairJournal(file) || journal.present()) return out;
    out.why = "no se pudo borrar " + repairJournalPath(file).filename().string();
  }
  // Nothing was written into the file, or all of it goes back.
  std::string problem;
  out.result = !writes || undoInterruptedRepair(file, locked, problem) == InterruptedRepair::Undone
                   ? WriteBack::Undone
                   : WriteBack::LeftToUndo;
  if (out.result == WriteBack::LeftToUndo && !problem.empty())
    out.why += "; " + cp1252ToUtf8(problem);
  return out;
}

}  // namespace rt
