/*
 * Lets a rollback be played against a data file without changing it. withWritesHeld wraps the file
 * below in a Holding. Its methods keep every write and cut in a HeldWrites, read the file below
 * with the held runs laid over it, and make sync and close do nothing; the other methods reach the
 * file below through passingMethods. Later, writeInto replays the held runs into a VfsFile, cuts
 * it when the length changed, and syncs.
 */
#include "platform/repair/held_writes.h"

#include <algorithm>
#include <cstring>

#include "platform/data/vfs_pass_through.h"
#include "platform/repair/disk_writes.h"

namespace rt {

namespace {

struct Holding {
  sqlite3_file base;  // first: SQLite's callers see this struct as a sqlite3_file
  sqlite3_file* below;
  HeldWrites* held;
};

Holding* holding(sqlite3_file* f) { return reinterpret_cast<Holding*>(f); }

int heldRead(sqlite3_file* f, void* buf, int amount, sqlite3_int64 offset) {
  Holding* h = holding(f);
  auto* out = static_cast<unsigned char*>(buf);
  // Zero-filled first, so bytes that neither the file below nor any held run covers read as zeros.
  std::memset(out, 0, static_cast<std::size_t>(amount));
  sqlite3_int64 belowLength = 0;
  if (h->below->pMethods->xFileSize(h->below, &belowLength) != SQLITE_OK) return SQLITE_IOERR_READ;
  // What the file below holds of it, as far as the held length reaches.
  const sqlite3_int64 end = std::min(offset + amount, std::min(belowLength, h->held->length));
  // Example: offset 4096, amount 1024, 4608 bytes below and a held length of 8192 give end 4608,
  // so 512 bytes come from below and the rest stay zero unless a run covers them.
  if (end > offset) {
    const int rc = h->below->pMethods->xRead(h->below, out, static_cast<int>(end - offset), offset);
    if (rc != SQLITE_OK) return rc;
  }
  // Held runs are copied over what was read from below, each clipped to the requested range.
  for (const auto& [at, bytes] : h->held->bytes) {
    const sqlite3_int64 from = std::max(at, offset);
    const sqlite3_int64 to =
        std::min(at + static_cast<sqlite3_int64>(bytes.size()), offset + amount);
    if (from < to)
      std::memcpy(out + (from - offset), bytes.data() + (from - at),
                  static_cast<std::size_t>(to - from));
  }
  // A request past the held length is reported short; the buffer past it is already zeros.
  return offset + amount <= h->held->length ? SQLITE_OK : SQLITE_IOERR_SHORT_READ;
}

int heldWrite(sqlite3_file* f, const void* buf, int amount, sqlite3_int64 offset) {
  HeldWrites& held = *holding(f)->held;
  // A later write at the same offset replaces the earlier run whole.
  held.bytes[offset].assign(static_cast<const char*>(buf), static_cast<std::size_t>(amount));
  if (offset + amount > held.length) {
    held.length = offset + amount;
    held.lengthChanged = true;
  }
  return SQLITE_OK;
}

int heldTruncate(sqlite3_file* f, sqlite3_int64 size) {
  HeldWrites& held = *holding(f)->held;
  // Only a shrink is recorded; a larger size leaves the length as it is.
  if (size >= held.length) return SQLITE_OK;
  held.length = size;
  held.lengthChanged = true;
  // Runs that start at or past the cut are dropped and runs that straddle it are shortened: a cut
  // at 5000 keeps 904 bytes of a 1024-byte run at 4096.
  for (auto it = held.bytes.begin(); it != held.bytes.end();) {
    if (it->first >= size) {
      it = held.bytes.erase(it);
      continue;
    }
    if (it->first + static_cast<sqlite3_int64>(it->second.size()) > size)
      it->second.resize(static_cast<std::size_t>(size - it->first));
    ++it;
  }
  return SQLITE_OK;
}

int heldFileSize(sqlite3_file* f, sqlite3_int64* size) {
  *size = holding(f)->held->length;
  return SQLITE_OK;
}

sqlite3_file* below(sqlite3_file* f) { return holding(f)->below; }

// The file below's own methods, but for its bytes and its length, which
// are held, and its close, which is its owner's.
const sqlite3_io_methods kHeldMethods = [] {
  sqlite3_io_methods m = vfs::withoutSharedMemoryOrMapping(vfs::passingMethods<below>());
  m.xClose = [](sqlite3_file*) { return SQLITE_OK; };
  m.xRead = heldRead;
  m.xWrite = heldWrite;
  m.xTruncate = heldTruncate;
  m.xSync = [](sqlite3_file*, int) { return SQLITE_OK; };
  m.xFileSize = heldFileSize;
  return m;
}();

}  // namespace

bool withWritesHeld(sqlite3_file* below, HeldWrites& held,
                    const std::function<bool(sqlite3_file*)>& use) {
  // Nothing held yet: the file's length as it stands.
  if (held.empty() && below->pMethods->xFileSize(below, &held.length) != SQLITE_OK) return false;
  // The Holding lives on this stack frame, so the file passed to use is valid only during that
  // call.
  Holding file{{&kHeldMethods}, below, &held};
  return use(&file.base);
}

bool writePages(VfsFile& target, const char* bytes, std::size_t n, sqlite3_int64 offset,
                std::size_t pageSize) {
  // Example: n 10000 and pageSize 4096 write 4096, 4096 and then 1808 bytes at offset, offset+4096
  // and offset+8192.
  for (std::size_t at = 0; at < n; at += pageSize) {
    beforeDiskWrite("page");
    if (!target.write(bytes + at, static_cast<int>(std::min(pageSize, n - at)),
                      offset + static_cast<sqlite3_int64>(at)))
      return false;
  }
  return true;
}

bool endWrites(VfsFile& target, sqlite3_int64 length, bool cut) {
  // The truncate is skipped when the size already matches.
  if (cut && target.size() != length) {
    beforeDiskWrite("cut");
    if (!target.truncate(length)) return false;
  }
  beforeDiskWrite("sync");
  return target.sync();
}

bool HeldWrites::writeInto(VfsFile& target) const {
  for (const auto& [offset, written] : bytes) {
    // Each held run goes in as one write, its own size as the page size.
    if (!writePages(target, written.data(), written.size(), offset, written.size())) return false;
  }
  return endWrites(target, length, lengthChanged);
}

}  // namespace rt
