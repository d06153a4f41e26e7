#include "platform/data/database.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "platform/base/cp_literal.h"
#include "platform/base/logical_threads.h"
#include "platform/base/paths.h"
#include "platform/data/connection.h"
#include "platform/data/copy_mark.h"
#include "platform/data/crypt_vfs.h"
#include "platform/data/damaged_journal.h"
#include "platform/data/file_state.h"
#include "platform/data/maintenance.h"
#include "platform/data/repair_journal.h"
#include "platform/data/table_status.h"
#include "platform/data/uncached_reads.h"

namespace rt {

using sql::Connection;

// A file another workstation holds for its write (its lock, or its live
// journal).
std::string dataFileInUse(const DataFile& file) {
  return "El archivo de datos " + file.fileName +
         " está en uso por otra estación de trabajo, que escribe en él."_cp;
}

namespace {

std::string& refusal() {
  static std::string text;
  return text;
}

const DataFile*& refusedFile() {
  static const DataFile* file = nullptr;
  return file;
}

}  // namespace

std::string journalSentence(const DataFile& file, JournalState state) {
  const std::string journal = file.fileName + "-journal";
  if (state == JournalState::Unreadable) return diskCouldNotRead(journal);
  if (state != JournalState::Damaged) return {};
  return "El diario " + journal + " de una escritura interrumpida en el archivo de datos " +
         file.fileName +
         " está alterado o dañado: no se aplica ni se borra, y el archivo no puede usarse."_cp;
}

namespace {

// Why a file that passed the look before opening could not be read by
// SQLite: a sealed file under another key or of random bytes, or the hot
// journal of an interrupted write that fails its checks or that the disk
// could not read. Another workstation's live journal is never blamed.
std::string unreadable(const std::filesystem::path& folder, const DataFile& file) {
  if (std::string journal =
          journalSentence(file, journalState(dataFilePath(folder, file), UnwrittenJournal::Leave));
      !journal.empty())
    return journal;
  return "El archivo de datos " + file.fileName +
         " no es un archivo de datos del programa o está dañado."_cp;
}

// Why a file SQLite would not open or attach, from the runtime error.
std::string openFailure(const std::filesystem::path& folder, const DataFile& file, int code) {
  if (Connection::get().lastFailure() == SQLITE_IOERR_READ &&
      Connection::get().lastFailedFile() == &file)
    return diskCouldNotRead(file.fileName);
  if ((Connection::get().lastFailure() & 0xFF) == SQLITE_FULL) {
    return "El archivo de datos " + file.fileName + " no puede escribirse: el disco está lleno."_cp;
  }
  switch (code) {
    case error::BadDataFile:
      return unreadable(folder, file);
    case error::AccessDenied:
      return "El archivo de datos " + file.fileName + " no puede abrirse: acceso denegado.";
    case error::FileLocked:
      return dataFileInUse(file);
    case error::NoFile:
      // SQLite answers a file it may not open as one it cannot find.
      if (std::string denied = permissionProblemOf(dataFilePath(folder, file), file.fileName);
          !denied.empty())
        return denied;
      return "El archivo de datos " + file.fileName + " no puede abrirse ni crearse en " +
             runtimeName(folder) + ".";
    default:
      return "El archivo de datos " + file.fileName + " no puede abrirse (error " +
             std::to_string(code) + ").";
  }
}

// The keys of the sealed files of a folder, and the folder whose journals
// the data files' VFS reads.
void knowKeys(const std::filesystem::path& folder, const std::vector<const DataFile*>& files) {
  registerCryptVfs();
  if (!files.empty())
    setCryptDataFolder(dataFilePath(folder, *files.front()).parent_path().string());
  for (const DataFile* file : files) {
    if (file->ownerPassword.empty()) continue;
    setCryptPassword(file->fileName, file->ownerPassword);
    setCryptAlias(dataFilePath(folder, *file).filename().string(), file->fileName);
  }
}

// A file SQLite could not read while another workstation holds it (its
// journal being written then) is busy, as a locked one: tried again later.
// A file the account may not read is refused as such (SQLite answers it as
// a missing file): no repair mends it.
int busyOr(const std::filesystem::path& folder, const DataFile& file, int code) {
  if (code == error::NoFile &&
      !permissionProblemOf(dataFilePath(folder, file), file.fileName).empty())
    return error::AccessDenied;
  if (code == error::BadDataFile &&
      journalState(dataFilePath(folder, file), UnwrittenJournal::Leave) == JournalState::Busy) {
    return error::FileLocked;
  }
  return code;
}

}  // namespace

std::filesystem::path dataFilePath(const std::filesystem::path& folder, const DataFile& file) {
  return resolveIn(folder, file.fileName);
}

namespace {

bool holdsData(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec) && std::filesystem::file_size(path, ec) > 0;
}

}  // namespace

const DataFile* missingBesideData(const std::filesystem::path& folder,
                                  const std::vector<const DataFile*>& files) {
  const DataFile* missing = nullptr;
  bool data = false;
  for (const DataFile* file : files) {
    const std::filesystem::path path = dataFilePath(folder, *file);
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
      if (!missing) missing = file;
    } else {
      data = data || holdsData(path);
    }
  }
  return data ? missing : nullptr;
}

std::string permissionProblem(const std::string& fileName, const std::string& account,
                              int lookError) {
  if (lookError != EACCES && lookError != EPERM) return {};
  return "La cuenta " + account + " no tiene permiso para leer y escribir el archivo de datos " +
         fileName +
         ": quien administra este equipo debe darle a esa cuenta permiso de lectura y escritura "
         "sobre él. El archivo no se pudo revisar y no se modificó."_cp;
}

std::string accountName() {
  const uid_t uid = ::geteuid();
  if (const passwd* entry = ::getpwuid(uid); entry && entry->pw_name) return entry->pw_name;
  return std::to_string(uid);
}

std::string permissionProblemOf(const std::filesystem::path& path, const std::string& fileName) {
  // A file that cannot be written is still read (the start says it is read
  // only); one that cannot be read is of no use to the program.
  if (::access(path.c_str(), R_OK) == 0) return {};
  return permissionProblem(fileName, accountName(), errno);
}

namespace {
// Up to `count` bytes from the start of the file; fewer when it is shorter.
std::string firstBytes(const std::filesystem::path& path, std::size_t count) {
  std::string bytes(count, '\0');
  std::ifstream in(path, std::ios::binary);
  in.read(bytes.data(), static_cast<std::streamsize>(count));
  bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return bytes;
}
}  // namespace

std::string diskCouldNotRead(const std::string& fileName) {
  constexpr std::string_view kJournal = "-journal";
  const std::string what = fileName.size() > kJournal.size() && fileName.ends_with(kJournal)
                               ? "el diario " + fileName + " del archivo de datos " +
                                     fileName.substr(0, fileName.size() - kJournal.size())
                               : "el archivo de datos " + fileName;
  return "No se pudo leer " + what + ": el disco no pudo leer una parte de él."_cp;
}

namespace {

// What the look at a file before opening it found: a problem, and whether
// it is the disk's (the file could not be read), not the file's.
// A problem alone (a sentence) is the file's.
struct FileLook {
  FileLook(std::string found = {}, bool diskFailed = false)
      : problem(std::move(found)), unread(diskFailed) {}
  std::string problem;
  bool unread;
};

FileLook lookAtDataFile(const std::filesystem::path& folder, const DataFile& file,
                        const std::vector<const DataFile*>& all) {
  namespace fs = std::filesystem;
  const fs::path path = dataFilePath(folder, file);
  fs::path journal = path;
  journal += "-journal";
  std::error_code ec;
  const bool exists = fs::exists(fs::symlink_status(path, ec));
  const std::string name = file.fileName;
  // A journal is read and deleted by SQLite's recovery: never through a
  // link, and never one that cannot be read.
  const fs::file_status journalStatus = fs::symlink_status(journal, ec);
  if (fs::exists(journalStatus)) {
    const std::string journalName = runtimeName(journal.filename());
    if (!fs::is_regular_file(journalStatus))
      return "El diario " + journalName + " del archivo de datos " + name +
             " es un enlace u otro objeto en lugar de un archivo: no se usa, y el archivo no puede "
             "usarse.";
    // Another workstation's journal goes when its write commits: one gone
    // since it was seen is no refusal.
    if (::access(journal.c_str(), R_OK | W_OK) != 0 && errno != ENOENT)
      return "El diario " + journalName + " del archivo de datos " + name +
             " no puede leerse ni borrarse (permisos): el archivo no puede usarse.";
  }
  if (!exists) {
    // A journal left without its file holds the only copy of what was being
    // written: creating a new file beside it would throw that away.
    if (fs::exists(journal, ec)) {
      return "Falta el archivo de datos " + name + " pero queda su diario " +
             runtimeName(journal.filename()) + " de una escritura interrumpida.";
    }
    return {};
  }
  if (!fs::is_regular_file(path, ec))
    return "En lugar del archivo de datos " + name + " hay una carpeta u otro objeto.";
  if (std::string denied = permissionProblemOf(path, name); !denied.empty()) return denied;
  // Another workstation may commit while the file is looked at. The header
  // is read first, then whether the journal is there, then the size, then the
  // header again: a commit that ended before the journal was looked for has
  // grown the file to what its header counts, and one that ran later changed
  // the header, so the look is taken again. A file that keeps changing is in
  // use, not damaged: its open meets the other workstation's locks.
  constexpr int kLooks = 5;
  for (int look = 1;; ++look) {
    const std::string header = firstBytes(path, 100);
    const bool journalThere = fs::exists(journal, ec);
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) return "No se puede leer el archivo de datos " + name + ".";
    if (firstBytes(path, 100) != header) {
      if (look < kLooks) continue;
      return {};
    }
    // Fewer bytes than the file holds: the disk would not give them.
    if (header.size() < std::min<std::uintmax_t>(100, size)) {
      sql::noteUnreadable(path.c_str());
      return {diskCouldNotRead(name), true};
    }
    if (size == 0) {
      for (const DataFile* other : all) {
        if (other == &file) continue;
        if (holdsData(dataFilePath(folder, *other)))
          return "El archivo de datos " + name + " está vacío."_cp;
      }
      return {};
    }
    if (!file.ownerPassword.empty()) return {};  // sealed pages: the file's reader judges them
    if (header.size() < 100 || header.compare(0, 16, std::string("SQLite format 3\0", 16)) != 0) {
      return "El archivo de datos " + name +
             " no es un archivo de datos del programa o está dañado."_cp;
    }
    // A journal beside it may give back the pages it lacks.
    if (shortOfItsPages(header, size) && !journalThere) {
      return "El archivo de datos " + name + " está cortado: le faltan páginas."_cp;
    }
    return {};
  }
}

}  // namespace

std::string dataFileProblem(const std::filesystem::path& folder, const DataFile& file,
                            const std::vector<const DataFile*>& all) {
  return lookAtDataFile(folder, file, all).problem;
}

std::vector<std::string> journalsPending(const std::filesystem::path& folder,
                                         const std::vector<const DataFile*>& files, bool* inUse,
                                         std::vector<std::string>* unwritten) {
  knowKeys(folder, files);
  if (inUse) *inUse = false;
  std::vector<std::string> out;
  for (const DataFile* file : files) {
    const std::string journal = file->fileName + "-journal";
    const JournalState state =
        journalState(dataFilePath(folder, *file),
                     unwritten ? UnwrittenJournal::Leave : UnwrittenJournal::Remove);
    switch (state) {
      case JournalState::None:
        break;
      case JournalState::Unwritten:
        unwritten->push_back(
            "El diario " + journal +
            " de una escritura que no llegó a empezar (su encabezado nunca se completó) no "
            "guarda nada que el archivo de datos "_cp +
            file->fileName +
            " necesite: queda como está, y el programa lo borra al abrir los archivos."_cp);
        break;
      case JournalState::Pending:
        out.push_back("El diario " + journal +
                      " de una escritura interrumpida en el archivo de "
                      "datos " +
                      file->fileName +
                      " está pendiente: el programa la completa o la deshace en todos los "
                      "archivos al abrirlos."_cp);
        break;
      case JournalState::Damaged:
      case JournalState::Unreadable:
        out.push_back(journalSentence(*file, state));
        break;
      case JournalState::Busy:
        if (inUse) *inUse = true;
        out.push_back(dataFileInUse(*file));
        break;
    }
  }
  return out;
}

const std::string& refusedDataFile() { return refusal(); }

std::string refusalOf(const DataFile& file) {
  return refusedFile() == &file ? refusal() : std::string{};
}

int dataFileError(const DataFile& file) { return Connection::get().fileError(file); }

IntegrityFinding integrityCheckOf(const DataFile& file) {
  Connection& c = Connection::get();
  if (!c.isOpen()) return {false, "not open"};
  const std::string schema = c.schemaOf(file);
  if (schema.empty()) {
    // Left out of the open because another workstation held it then.
    if (c.fileError(file) == error::FileLocked) return {true, dataFileInUse(file)};
    return {false, "not attached"};
  }
  IntegrityFinding finding = integrityFinding(c.db(), schema);
  if (finding.held) finding.problems = dataFileInUse(file);
  return finding;
}

std::string integrityCheck(const DataFile& file) { return integrityCheckOf(file).problems; }

int openDatabase(const std::filesystem::path& folder, const std::vector<const DataFile*>& files,
                 bool createMissing, UnwrittenJournal unwritten) {
  static const bool hooked = [] {
    addSuspendHook(resetTableStatements);
    return true;
  }();
  (void)hooked;
  refusal().clear();
  refusedFile() = nullptr;
  // A driver error keeps SQLite's code (`sqliteResult`): a read the disk
  // refused is told as such, naming its file.
  auto refuse = [](const DataFile* file, std::string problem, int code = error::BadDataFile,
                   int sqliteResult = SQLITE_OK) {
    refusal() = std::move(problem);
    refusedFile() = file;
    Connection::get().close();
    if (code == error::DriverError && sqliteResult != SQLITE_OK)
      return setSqliteError(sqliteResult, sqlite3_errstr(sqliteResult));
    return setTableError(code);
  };
  // A repair cut short goes back before anything else: until its write is
  // done, the file must be what its damaged journal undoes. A look that
  // changes nothing only says it is there.
  for (const DataFile* file : files) {
    const std::filesystem::path path = dataFilePath(folder, *file);
    std::string problem;
    if (unwritten == UnwrittenJournal::Leave) {
      std::error_code ec;
      if (std::filesystem::exists(repairJournalPath(path), ec)) {
        return refuse(file,
                      "La reparación del archivo de datos "_cp + file->fileName +
                          " se interrumpió: el programa la deshace al abrir los archivos."_cp);
      }
      continue;
    }
    switch (undoInterruptedRepair(path, problem)) {
      case InterruptedRepair::Busy:
        return refuse(file, dataFileInUse(*file), error::FileLocked);
      case InterruptedRepair::CannotUndo:
        return refuse(file, problem);
      default:
        break;
    }
  }
  // A damaged or empty file is never taken for a new one: nothing opens and
  // every file stays as it is.
  for (const DataFile* file : files) {
    FileLook look = lookAtDataFile(folder, *file, files);
    if (look.problem.empty()) continue;
    if (look.unread)
      return refuse(file, std::move(look.problem), error::DriverError, SQLITE_IOERR_READ);
    // A file the account may not read is not damaged: no repair mends it.
    const bool denied = !permissionProblemOf(dataFilePath(folder, *file), file->fileName).empty();
    return refuse(file, std::move(look.problem), denied ? error::AccessDenied : error::BadDataFile);
  }
  // Nor is a missing file created beside files that hold data unless the
  // caller asked for it: it may have been moved or renamed.
  if (const DataFile* missing = missingBesideData(folder, files); missing && !createMissing) {
    return refuse(missing,
                  "Falta el archivo de datos " + missing->fileName + " en " + runtimeName(folder) +
                      ", donde los otros archivos tienen datos.",
                  error::NoFile);
  }
  // Every hot journal, sealed or plain, is checked whole before any file is
  // opened: a journal that fails its checks stops the start before another
  // file's part of the same transaction is rolled back, and one the disk
  // cannot read stops it with nothing changed (a journal that counts
  // nothing is removed only once every journal has passed). A journal
  // another workstation is writing is its own: the open below finds its
  // locks.
  knowKeys(folder, files);
  std::vector<const DataFile*> countingNothing;
  for (const DataFile* file : files) {
    const std::filesystem::path path = dataFilePath(folder, *file);
    switch (const JournalState state = journalState(path, UnwrittenJournal::Leave)) {
      case JournalState::Damaged:
        return refuse(file, journalSentence(*file, state));
      case JournalState::Unreadable:
        sql::noteUnreadable((path.string() + "-journal").c_str());
        return refuse(file, journalSentence(*file, state), error::DriverError, SQLITE_IOERR_READ);
      case JournalState::Unwritten:
        countingNothing.push_back(file);
        break;
      default:
        break;
    }
  }
  if (unwritten == UnwrittenJournal::Remove) {
    for (const DataFile* file : countingNothing) journalState(dataFilePath(folder, *file));
  }
  const int opened = Connection::get().open(folder, files, unwritten);
  if (opened != error::NoError) {
    const DataFile* failed =
        Connection::get().lastFailedFile() ? Connection::get().lastFailedFile() : files.front();
    return refuse(failed, openFailure(folder, *failed, opened), busyOr(folder, *failed, opened),
                  Connection::get().lastFailure());
  }
  // Nor is a file that cannot be attached left out while the others open
  // (another workstation's commit in progress is waited for by the caller).
  for (const DataFile* file : files) {
    const int error = Connection::get().fileError(*file);
    if (error != error::NoError && error != error::FileLocked) {
      return refuse(file, openFailure(folder, *file, error), busyOr(folder, *file, error),
                    Connection::get().lastFailure());
    }
  }
  return setTableError(error::NoError);
}

void closeDatabase() { Connection::get().close(); }

bool databaseIsOpen() { return Connection::get().isOpen(); }

int beginTransaction() {
  Connection& c = Connection::get();
  if (!c.isOpen()) return setTableError(error::FileNotOpen);
  if (c.inTransaction()) return setTableError(error::TransactionActive);
  // Its commit could not finish before the copy ends: refused as a held
  // lock, which the callers wait for within their limits.
  if (dataFilesBeingCopied(openDataFolder())) return setTableError(error::FileLocked);
  c.resetCursors();
  const int rc = c.exec("BEGIN IMMEDIATE");
  if (rc != SQLITE_OK) return setSqliteError(rc, sqlite3_errmsg(c.db()));
  c.setInTransaction(true);
  return setTableError(error::NoError);
}

int commitTransaction() {
  Connection& c = Connection::get();
  if (!c.inTransaction()) return setTableError(error::NoError);
  c.resetCursors();
  if (const int refused = sql::refuseWriteInEndedTransaction()) {
    // Nothing of it is left to commit.
    c.setInTransaction(false);
    c.forgetCachedPages();
    reportPendingDamagedKeys();
    return refused;
  }
  const int rc = c.exec("COMMIT");
  if (rc != SQLITE_OK) {
    const std::string message = sqlite3_errmsg(c.db());
    if (!sqlite3_get_autocommit(c.db())) c.exec("ROLLBACK");
    c.setInTransaction(false);
    c.forgetCachedPages();
    reportPendingDamagedKeys();
    return setSqliteError(rc, message);
  }
  c.setInTransaction(false);
  reportPendingDamagedKeys();
  return setTableError(error::NoError);
}

int rollbackTransaction() {
  // A rollback follows a failure: that failure stays the thread's error (the
  // driver's text with it), for the message that tells it. Only a rollback
  // that fails itself replaces it.
  Connection& c = Connection::get();
  if (!c.inTransaction()) return error::NoError;
  c.resetCursors();
  const int rc = sqlite3_get_autocommit(c.db()) ? SQLITE_OK : c.exec("ROLLBACK");
  c.setInTransaction(false);
  const std::string message = sqlite3_errmsg(c.db());
  c.forgetCachedPages();
  reportPendingDamagedKeys();
  return rc == SQLITE_OK ? error::NoError : setSqliteError(rc, message);
}

bool transactionIsOpen() { return Connection::get().inTransaction(); }

bool transactionEnded() { return Connection::get().transactionEnded(); }

namespace sql {

int refuseWriteInEndedTransaction() {
  Connection& c = Connection::get();
  if (!c.transactionEnded()) return error::NoError;
  // Its pages may hold what SQLite undid.
  c.forgetCachedPages();
  return setTableError(error::TransactionNotSaved);
}

}  // namespace sql

namespace {

// A part's SAVEPOINT in a transaction SQLite ended would begin one of its
// own, which a later part's keep would commit alone: refused instead, as is
// every keep. An undo there has nothing left to undo, and leaves the
// thread's error (the failure that ended it) as it was.
int transactionPart(const char* sql, bool keepError) {
  Connection& c = Connection::get();
  if (!c.inTransaction()) return setTableError(error::FileNotOpen);
  c.resetCursors();
  if (c.transactionEnded()) {
    if (keepError) return error::TransactionNotSaved;
    return sql::refuseWriteInEndedTransaction();
  }
  const int rc = c.exec(sql);
  if (rc != SQLITE_OK) {
    const std::string message = sqlite3_errmsg(c.db());
    // The part's failure may have ended the transaction: nothing more of it runs.
    c.transactionEnded();
    return setSqliteError(rc, message);
  }
  return keepError ? error::NoError : setTableError(error::NoError);
}

}  // namespace

int beginTransactionPart() { return transactionPart("SAVEPOINT rt_part", false); }
int keepTransactionPart() { return transactionPart("RELEASE rt_part", false); }
int undoTransactionPart() { return transactionPart("ROLLBACK TO rt_part; RELEASE rt_part", true); }

void resetTableStatements() { Connection::get().resetCursors(); }

}  // namespace rt
