/*
 * Turns SQLite result codes into the runtime's error codes, and those into the Fetch, Step and
 * Count answers of table operations. It also notes, per logical thread, which key a duplicate
 * error concerned. Damage is reported once per data file through one hook. Damaged keys
 * (SQLITE_CORRUPT_INDEX) are reported once per storage through another hook, which is put off
 * until reportPendingDamagedKeys when a transaction is open. forgetDamagedFiles clears both
 * records, so the same damage can be reported again.
 */
#include "platform/data/table_status.h"

#include <sqlite3.h>

#include <cerrno>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "platform/base/logical_threads.h"
#include "platform/base/system_reason.h"
#include "platform/data/connection.h"
#include "platform/data/key_values.h"
#include "platform/data/table_dictionary.h"

namespace rt {
namespace {

// Holds duplicate-key indexes per logical thread. The first call registers ErrorStatus-layer
// thread hooks whose second callback erases that thread's entry.
std::map<ThreadNumber, int>& duplicateKeys() {
  static std::map<ThreadNumber, int> keys;
  static bool hooked = [] {
    addThreadHooks(
        ThreadLayer::ErrorStatus, [](ThreadNumber) {},
        [](ThreadNumber n) { duplicateKeys().erase(n); });
    return true;
  }();
  (void)hooked;
  return keys;
}

DamagedFileHook& damagedFileHook() {
  static DamagedFileHook hook;
  return hook;
}

std::set<const DataFile*>& reportedFiles() {
  static std::set<const DataFile*> files;
  return files;
}

// File damage means any corruption code except a damaged index, a file that is not a database, or
// a failed data tag. SQLITE_CORRUPT_INDEX goes the damaged-keys way instead.
bool meansDamage(int rc) {
  return ((rc & 0xFF) == SQLITE_CORRUPT && rc != SQLITE_CORRUPT_INDEX) || rc == SQLITE_NOTADB ||
         rc == SQLITE_IOERR_DATA;
}

}  // namespace

// insert().second is true only the first time a file appears, so the hook runs at most once per
// file until forgetDamagedFiles.
void reportDamage(int sqliteResult, const DataFile& file) {
  if (meansDamage(sqliteResult) && reportedFiles().insert(&file).second && damagedFileHook()) {
    damagedFileHook()(file);
  }
}

int setSqliteError(int sqliteResult, std::string_view message, const DataFile& file) {
  reportDamage(sqliteResult, file);
  // After the hook, whose own work may set another error.
  return setSqliteError(sqliteResult, message);
}

void setDamagedFileHook(DamagedFileHook hook) { damagedFileHook() = std::move(hook); }

namespace {

DamagedKeysHook& damagedKeysHook() {
  static DamagedKeysHook hook;
  return hook;
}

// Storages whose damaged keys were handed to the hook and not rebuilt, and
// those waiting for their transaction to end.
std::set<const TableDef*>& keysReported() {
  static std::set<const TableDef*> storages;
  return storages;
}
std::set<const TableDef*>& keysPending() {
  static std::set<const TableDef*> storages;
  return storages;
}

// The storage is marked before the hook runs or is put off, so a repeat report does nothing. When
// the hook answers true, the mark is dropped and later damage is reported again.
void reportDamagedKeys(const TableDef& storage) {
  if (!damagedKeysHook() || !keysReported().insert(&storage).second) return;
  if (sql::Connection::get().inTransaction()) {
    keysPending().insert(&storage);
    return;
  }
  if (damagedKeysHook()(storage)) keysReported().erase(&storage);
}

}  // namespace

int setSqliteError(int sqliteResult, std::string_view message, const TableDef& def) {
  reportDamage(sqliteResult, *def.storage().file);
  // The message is copied before the hook runs, since the hook's own work may set other errors.
  if (sqliteResult == SQLITE_CORRUPT_INDEX) {
    const std::string text(message);
    reportDamagedKeys(def.storage());
    return setSqliteError(sqliteResult, text);
  }
  return setSqliteError(sqliteResult, message);
}

void setDamagedKeysHook(DamagedKeysHook hook) { damagedKeysHook() = std::move(hook); }

void reportPendingDamagedKeys() {
  // The pending set is swapped out empty before any hook runs, so a hook that reports new damage
  // adds to a fresh set, not to the one being walked.
  const std::set<const TableDef*> pending = std::exchange(keysPending(), {});
  for (const TableDef* storage : pending) {
    if (damagedKeysHook() && damagedKeysHook()(*storage)) keysReported().erase(storage);
  }
}

void forgetDamagedFiles() {
  reportedFiles().clear();
  keysReported().clear();
  keysPending().clear();
}

// Sets the error and, when key >= 0, records that key for this thread; any other call clears it,
// so duplicateKeyIndex reflects only the latest error.
int setTableError(int code, int key) {
  setError(code);
  if (key >= 0) {
    duplicateKeys()[currentThreadNumber()] = key;
  } else {
    duplicateKeys().erase(currentThreadNumber());
  }
  return code;
}

int duplicateKeyIndex() {
  const auto it = duplicateKeys().find(currentThreadNumber());
  return it == duplicateKeys().end() ? -1 : it->second;
}

// Every SQLite failure passes through setTableError, which also clears the thread's duplicate key.
// Only DriverError gets a file error text, and for SQLITE_FULL in any extended form that text is
// the system's ENOSPC reason.
int setSqliteError(int sqliteResult, std::string_view message) {
  const int code = runtimeErrorForSqlite(sqliteResult);
  setTableError(code);
  // A full disk is said as such wherever a write meets it, not in SQLite's
  // words ("database or disk is full").
  if (code == error::DriverError) {
    setFileError(sqliteResult, (sqliteResult & 0xFF) == SQLITE_FULL ? systemReason(ENOSPC)
                                                                    : std::string(message));
  }
  return code;
}

// Exact extended codes are tried first, then the primary code in the low byte. So
// SQLITE_CONSTRAINT_UNIQUE gives DuplicateKey while SQLITE_CONSTRAINT_NOTNULL falls to
// DriverError, and SQLITE_CORRUPT_INDEX gives RebuildKeys rather than BadDataFile.
int runtimeErrorForSqlite(int rc) {
  switch (rc) {
    case SQLITE_OK:
    case SQLITE_ROW:
    case SQLITE_DONE:
      return error::NoError;
    case SQLITE_CONSTRAINT_UNIQUE:
    case SQLITE_CONSTRAINT_PRIMARYKEY:
      return error::DuplicateKey;
    case SQLITE_CORRUPT_INDEX:
      return error::RebuildKeys;
    case SQLITE_IOERR_DATA:  // a sealed journal's record failed its tag
      return error::BadDataFile;
    default:
      break;
  }
  switch (rc & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return error::FileLocked;
    case SQLITE_CANTOPEN:
      return error::NoFile;
    case SQLITE_PERM:
    case SQLITE_READONLY:
    case SQLITE_AUTH:
      return error::AccessDenied;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      return error::BadDataFile;
    case SQLITE_NOTFOUND:
      return error::RecordNotFound;
    default:
      return error::DriverError;
  }
}

// RecordNotAvailable marks the walk's end, and kWalkStillLooking comes back as StillLooking; every
// other error is Failed.
Step stepOf(int code) {
  switch (code) {
    case error::NoError:
      return Step::Record;
    case error::RecordNotAvailable:
      return Step::End;
    case error::FileLocked:
      return Step::Held;
    case kWalkStillLooking:
      return Step::StillLooking;
    default:
      return Step::Failed;
  }
}

// Only a locked file is Held; every error other than RecordNotFound is Failed.
Fetch fetchOf(int code) {
  switch (code) {
    case error::NoError:
      return Fetch::Found;
    case error::RecordNotFound:
      return Fetch::Absent;
    case error::FileLocked:
      return Fetch::Held;
    default:
      return Fetch::Failed;
  }
}

// Only FileLocked gives Held; every other code, NoError included, gives Failed.
Count uncounted(int code) {
  return Count::missing(code == error::FileLocked ? Count::Is::Held : Count::Is::Failed);
}

}  // namespace rt
