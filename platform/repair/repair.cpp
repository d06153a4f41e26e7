// Repair of a damaged data file from the description of its structure, in
// the steps platform/data/README.md lists ("3. Repaired"), one function
// each: every step judges what it reads and goes on, or ends the repair
// with the outcome it tells. Nothing is written before the copy (step 9),
// and nothing into the file before the commit (step 12).
#include "platform/repair/repair.h"

#include <sqlite3.h>

#include <cctype>
#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/base/cp1252.h"
#include "platform/data/connection.h"
#include "platform/data/crypt_vfs.h"
#include "platform/data/damaged_journal.h"
#include "platform/data/database.h"
#include "platform/data/file_state.h"
#include "platform/data/repair_journal.h"
#include "platform/data/super_journals.h"
#include "platform/data/write_transaction.h"
#include "platform/repair/damaged_copy.h"
#include "platform/repair/file_header.h"
#include "platform/repair/header_overlay_vfs.h"
#include "platform/repair/index_contradictions.h"
#include "platform/repair/journal_set_aside.h"
#include "platform/repair/outcome_text.h"
#include "platform/repair/page_reader.h"
#include "platform/repair/pages_left.h"
#include "platform/repair/salvage.h"
#include "platform/repair/sealed_pages.h"
#include "platform/repair/sqlite_calls.h"
#include "platform/repair/stored_schema.h"
#include "platform/repair/write_back.h"

namespace rt {

namespace {

namespace fs = std::filesystem;
using repair_sql::Db;
using repair_sql::exec;
using repair_sql::sameName;
using repair_sql::textOf;
using sql::Statement;

RepairOutcome finish(RepairOutcome outcome, RepairOutcome::Code code, std::string text) {
  outcome.code = code;
  outcome.text = Utf8Text(std::move(text));
  return outcome;
}

// The bytes a step reads: the file through the descriptor that holds the
// repair's lock, or the copy.
struct Source {
  fs::path path;
  std::int64_t length = 0;
  crypt::ByteReader read;
};

Source sourceOf(const fs::path& path, VfsFile& file) {
  return {path, file.size(), [&file](std::int64_t offset, unsigned char* out, int n) {
            return file.read(out, n, offset);
          }};
}

// A super-journal of the file's own beside it, of a transaction whose
// journal of another file is still to be rolled back or finished (its
// state), or that was cut short; `journal` names what was found. Each is
// judged under the lock of the file it journals: Busy while another
// workstation's write holds that file, or when what was seen is gone by the
// time the lock is had (that write's commit ended it).
JournalState superJournalPending(const fs::path& file, fs::path& journal) {
  journal.clear();
  std::error_code ec;
  const std::string prefix = file.filename().string() + "-mj";
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (entry.path().filename().string().rfind(prefix, 0) == 0) {
      journal = entry.path();
      break;
    }
  }
  if (journal.empty()) return JournalState::None;
  const std::string suffix = "-journal";
  for (const std::string& listed : sql::journalsListedIn(journal)) {
    if (listed.size() <= suffix.size() ||
        listed.compare(listed.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    const JournalState state = journalState(listed.substr(0, listed.size() - suffix.size()));
    if (state != JournalState::None) return state;
  }
  // No journal it lists is left: gone meanwhile, it was the commit point of
  // a live write; still there, a write cut short left it.
  if (!fs::exists(fs::symlink_status(journal, ec))) return JournalState::Busy;
  return JournalState::Pending;
}

class Repair {
 public:
  explicit Repair(const RepairRequest& request)
      : request_(request), name_(request.file.filename().string()) {}
  RepairOutcome run();

 private:
  using Step = std::optional<RepairOutcome>;
  // The steps, in their order.
  void giveKeys();
  Step undoInterruptedRepair();
  Step readStructure();
  Step judgeJournals();
  Step lock();
  Step readJournal();
  // A journal of the file the disk cannot read: what it holds may still be
  // had from the disk by other means, so the file and it stay as they are.
  RepairOutcome journalUnreadable() const;
  Step readImage(const Source& source);
  Step leaveSoundFile();
  Step takeCopy();
  void nameLeftRows();
  Step readPages();
  Step salvage();
  RepairOutcome writeBack();

  // What a step that ends the repair says.
  RepairOutcome refused(RepairOutcome::Code code, const std::string& text) const {
    return finish(outcome_, code, text);
  }
  RepairOutcome inUse() const {
    return refused(RepairOutcome::Locked,
                   "El archivo " + name_ + " está en uso por otra estación: no se modificó.");
  }
  RepairOutcome notWritten(const WriteBack& written);
  Step newerTable();
  Source copySource();
  // The outcome, and what became of the damaged journal once set aside.
  RepairOutcome told(RepairOutcome outcome) const;

  const RepairRequest& request_;
  const std::string name_;
  RepairOutcome outcome_;
  Db fresh_;
  std::map<std::string, int> versions_;  // of each table the description holds
  std::optional<VfsFile> locked_;        // the lock, and the file's bytes as stored
  std::optional<VfsFile> pages_;         // its pages through the data files' VFS
  DamagedJournal journal_;
  bool journalSetAside_ = false;
  std::unique_ptr<SealedPages> sealed_;
  FileHeader header_;
  bool hasPages_ = false;
  std::int64_t imageLength_ = 0;
  std::unique_ptr<HeaderOverlayVfs> overlay_;
  Db reading_;  // SQLite's reading of the file (or of the copy) the steps judge
  StoredSchema stored_;
  std::unique_ptr<DamagedCopy> copy_;
  std::unique_ptr<std::ifstream> copyBytes_;
  PageReader pages_reader_;
  bool pagesReadable_ = false;
  std::unique_ptr<Salvage> salvage_;
};

// 1. The keys of a sealed file, under its own name and the spelling on disk.
void Repair::giveKeys() {
  if (!request_.sealedAs) return;
  registerCryptVfs();
  setCryptPassword(request_.sealedAs->fileName, request_.sealedAs->ownerPassword);
  setCryptAlias(name_, request_.sealedAs->fileName);
}

// 2. A repair of the file cut short goes back first, as the start undoes it.
Repair::Step Repair::undoInterruptedRepair() {
  std::string problem;
  switch (rt::undoInterruptedRepair(request_.file, problem)) {
    case InterruptedRepair::Busy:
      return inUse();
    case InterruptedRepair::CannotUndo:
      return refused(RepairOutcome::Unreadable, cp1252ToUtf8(problem));
    default:
      return std::nullopt;
  }
}

// 3. The description of the structure, built in memory: the fresh file.
Repair::Step Repair::readStructure() {
  std::ifstream structureFile(request_.structure, std::ios::binary);
  std::stringstream structure;
  structure << structureFile.rdbuf();
  if (!structureFile || structure.str().empty()) {
    return refused(RepairOutcome::Unreadable, "No se puede leer la descripción de la estructura " +
                                                  request_.structure.filename().string() + ".");
  }
  // In SQLite's memory VFS, which holds the file in one stretch: its pages
  // are written back from there.
  sqlite3_open_v2("file:varneta-repair?vfs=memdb", &fresh_.db,
                  SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, nullptr);
  sqlite3_extended_result_codes(fresh_.db, 1);
  // Its pages are written into the file as they stand, its free pages too.
  sql::eraseFreedPages(fresh_.db, "main");
  sql::registerCollations(fresh_.db);
  // A sealed file's pages keep room for their nonce and tag.
  if (request_.sealedAs) reserveCryptBytes(fresh_.db, "main");
  if (exec(fresh_.db, structure.str()) != SQLITE_OK) {
    return refused(RepairOutcome::Unreadable, "La descripción " +
                                                  request_.structure.filename().string() +
                                                  " no es válida: " + sqlite3_errmsg(fresh_.db));
  }
  Statement s(fresh_.db, "SELECT tbl, version FROM main._varneta_meta");
  while (s.valid() && s.step() == SQLITE_ROW)
    versions_[textOf(s.get(), 0)] = sqlite3_column_int(s.get(), 1);
  return std::nullopt;
}

// 4. A journal beside the file: one that passes is the program's to roll
// back or finish in every file of its transaction; another workstation's
// live one is its own; a damaged one is the repair's to read. Once the
// file's own journal is damaged, the super-journal of its transaction
// concerns the other files alone.
Repair::Step Repair::judgeJournals() {
  fs::path journal = request_.file;
  journal += "-journal";
  JournalState state = journalState(request_.file);
  if (state == JournalState::Damaged) {
    journal_.path = journal;
    return std::nullopt;
  }
  if (state == JournalState::Unreadable) return journalUnreadable();
  if (state == JournalState::None) state = superJournalPending(request_.file, journal);
  if (state == JournalState::None) return std::nullopt;
  if (state == JournalState::Busy) return inUse();
  return refused(
      RepairOutcome::Locked,
      "Junto a " + name_ + " está el diario " + journal.filename().string() +
          " de una escritura en curso o interrumpida: abra antes los archivos con el programa, "
          "que la completa o la deshace en todos ellos. No se modificó.");
}

// 5. The lock: the file's exclusive lock, through SQLite's own VFS, held to
// the end; the file is read only through that descriptor, and the key of a
// sealed file must open some page of it.
Repair::Step Repair::lock() {
  if (!fs::is_regular_file(request_.file)) {
    return refused(RepairOutcome::Unreadable, "No se puede abrir " + name_ + ": no existe");
  }
  crypt::CipherKeys keys;
  if (request_.sealedAs && !sealedPageKeys(request_.sealedAs->fileName, keys)) {
    return refused(RepairOutcome::KeyDoesNotOpen,
                   "No se conoce la clave de " + name_ + ": no se modificó.");
  }
  locked_.emplace(request_.file, SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_READWRITE);
  if (!locked_->opened()) {
    return refused(RepairOutcome::Unreadable, "No se puede abrir " + name_ + ": no se puede leer");
  }
  // A workstation reading the file holds it a moment (and no new reader
  // begins while the lock is asked for): it is waited for a while.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!locked_->lockExclusive()) {
    if (std::chrono::steady_clock::now() >= deadline) return inUse();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The journal judged before is the one there: one come or gone since is
  // another workstation's write.
  fs::path journal;
  if (journalBeside(request_.file, journal) != journal_.present()) return inUse();
  registerCryptVfs();
  pages_.emplace(request_.file, SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_READWRITE, kCryptVfsName);
  if (!request_.sealedAs) return std::nullopt;
  // A page that fails its check hides only itself: only a file the key
  // opens nowhere is beyond repair.
  sealed_ = std::make_unique<SealedPages>(keys);
  const Source file = sourceOf(request_.file, *locked_);
  if (!sealed_->open(file.length, file.read)) {
    return refused(RepairOutcome::KeyDoesNotOpen,
                   "La clave del archivo " + name_ +
                       " no abre ninguna de sus páginas: no es un archivo sellado del programa, "
                       "o todas sus páginas están dañadas. No se modificó.");
  }
  return std::nullopt;
}

// 6. The damaged journal, read whole and played back in memory; one the
// disk cannot read whole stops the repair.
Repair::Step Repair::readJournal() {
  if (!journal_.present()) return std::nullopt;
  journal_ = readDamagedJournal(journal_.path, pages_->get());
  if (journal_.unreadable) return journalUnreadable();
  // Pages the journal's write may have left changed: the file is not as it
  // was before that write, however sound it reads.
  if (journal_.undone && !journal_.committed) {
    outcome_.pagesNotRestored = journal_.pagesNotRestored;
    outcome_.writeCutOff = journal_.pagesUnknown();
  }
  return std::nullopt;
}

RepairOutcome Repair::journalUnreadable() const {
  return refused(RepairOutcome::Unreadable,
                 cp1252ToUtf8(diskCouldNotRead(utf8ToCp1252(name_ + "-journal"))) +
                     " No se modificó el archivo, y el diario queda como estaba.");
}

// 7. The header (rebuilt from the pages when damaged), shown to SQLite in
// place of the one the bytes hold, and what SQLite reads of the schema: a
// table of a newer structure, or one the description does not know,
// refuses the repair.
Repair::Step Repair::readImage(const Source& source) {
  reading_.close();
  overlay_.reset();
  header_ = {};
  imageLength_ = source.length;
  if (sealed_) {
    if (!sealed_->open(source.length, source.read)) {
      return refused(RepairOutcome::KeyDoesNotOpen,
                     "La clave del archivo " + name_ +
                         " no abre ninguna de sus páginas: no es un archivo sellado del programa, "
                         "o todas sus páginas están dañadas. No se modificó.");
    }
    header_ = sealed_->header();
    hasPages_ = true;
  } else {
    hasPages_ = readFileHeader(source.length, source.read, header_);
  }
  // A file cut inside a page: SQLite would read the bytes it lacks as
  // zeros, rows that the file never held. It is shown the pages the file
  // holds whole, those the pages are read from.
  const bool cut = hasPages_ && shortOfItsPages(header_.bytes, source.length);
  std::string shown = header_.bytes;
  if (cut) {
    const std::uint64_t whole = static_cast<std::uint64_t>(source.length) / header_.pageSize;
    if (whole == 0) {
      return refused(RepairOutcome::Unreadable,
                     "No se recuperó ningún registro de " + name_ + ": no se modificó.");
    }
    for (int i = 0; i < 4; ++i)
      shown[static_cast<std::size_t>(31 - i)] = static_cast<char>((whole >> (8 * i)) & 0xFF);
  }
  // A sealed file is always read through the overlay, which reads a page
  // failing its check as a damaged page.
  if (hasPages_ && (header_.rebuilt || sealed_ || cut))
    overlay_ = std::make_unique<HeaderOverlayVfs>(shown, sealed_ ? kCryptVfsName : nullptr);
  // Nothing writes the file while the lock is held: SQLite reads it as it
  // stands, with no lock of its own, and looks for no journal beside it.
  if (sqlite3_open_v2((sql::uriPath(source.path) + "?mode=ro&immutable=1").c_str(), &reading_.db,
                      SQLITE_OPEN_READONLY | SQLITE_OPEN_URI,
                      overlay_ ? overlay_->name() : nullptr) != SQLITE_OK) {
    return refused(RepairOutcome::Unreadable,
                   "No se puede abrir " + name_ + ": " + sqlite3_errmsg(reading_.db));
  }
  sql::registerCollations(reading_.db);
  stored_ = {};
  readWithSqlite(reading_.db, stored_);
  if (stored_.readable) return newerTable();
  return std::nullopt;
}

// A table the description does not hold as stored is left alone.
Repair::Step Repair::newerTable() {
  auto known = [&](const std::string& table) {
    for (const auto& [t, v] : versions_) {
      if (sameName(t, table)) return true;
    }
    return false;
  };
  for (const auto& [table, version] : stored_.versions) {
    const auto it = versions_.find(table);
    if ((it != versions_.end() && version > it->second) ||
        (it == versions_.end() && !known(table))) {
      return refused(RepairOutcome::NewerStructure,
                     "El archivo " + name_ + " tiene la tabla " + table +
                         " con una estructura más nueva que la descripción: no se modificó.");
    }
  }
  for (const auto& [table, text] : stored_.tables) {
    if (table != "_varneta_meta" && table != kAsideTable && !known(table)) {
      return refused(RepairOutcome::NewerStructure,
                     "El archivo " + name_ + " tiene la tabla " + table +
                         ", que la descripción no conoce: no se modificó.");
    }
  }
  return std::nullopt;
}

// 8. A sound file is left as it is: a rebuilt file would hold what it
// holds, and rows an earlier repair set aside still wait to be placed. A
// damaged journal's rollback is then the only write, committed with the
// journal set aside.
Repair::Step Repair::leaveSoundFile() {
  const bool pagesSound = !sealed_ || sealed_->pagesFailing() == 0;
  if (header_.rebuilt || !stored_.readable || stored_.tables.count(kAsideTable) || !pagesSound ||
      imageLength_ < 0 ||
      !soundDataFile(reading_.db, "main", header_.bytes, static_cast<std::uintmax_t>(imageLength_)))
    return std::nullopt;
  if (!journal_.present())
    return refused(RepairOutcome::Repaired,
                   "El archivo " + name_ + " no tiene daños: no se modificó.");
  const WriteBack written =
      commitRepair(request_.file, *locked_, *pages_, anewFrom(journal_.rollback), *copy_, journal_);
  if (written.result != WriteBack::Done) return notWritten(written);
  journalSetAside_ = true;
  const bool changed = !journal_.rollback.empty();
  if (!whole(outcome_)) {
    return refused(RepairOutcome::Incomplete,
                   "Reparación incompleta de " + name_ + ": su estructura no tiene daños" +
                       (changed ? "" : ", no se modificó") + leftRowsText(outcome_, "; ") + ".");
  }
  return refused(RepairOutcome::Repaired, "El archivo " + name_ + " no tiene daños" +
                                              (changed ? "" : ": no se modificó") + ".");
}

// 9. The copy: the file as the damaged journal's rollback leaves it, made
// lasting beside the file (and kept, since whatever the repair could not
// read is still in it) once the disk has room for it and for what the
// commit writes first. A file the disk cannot read whole is left as it is:
// what it could not read may still be had from it by other means.
Repair::Step Repair::takeCopy() {
  copy_ = std::make_unique<DamagedCopy>(request_.file, *locked_);
  // The repair's journal holds the file's own bytes where the copy differs.
  std::uint64_t beyond = 0;
  for (const auto& [offset, bytes] : journal_.rollback.bytes) beyond += bytes.size();
  const std::int64_t length = locked_->size();
  if (journal_.rollback.lengthChanged && journal_.rollback.length < length)
    beyond += static_cast<std::uint64_t>(length - journal_.rollback.length);
  std::string why;
  if (copy_->take(journal_.rollback, request_.sealedAs ? request_.sealedAs->fileName : "", beyond,
                  why))
    return std::nullopt;
  if (copy_->unreadable()) {
    return refused(RepairOutcome::Unreadable,
                   cp1252ToUtf8(diskCouldNotRead(utf8ToCp1252(name_))) + " No se modificó.");
  }
  return refused(RepairOutcome::WriteFailed,
                 "No se pudo guardar una copia del archivo dañado: " + why + ". No se modificó.");
}

Source Repair::copySource() {
  copyBytes_ = std::make_unique<std::ifstream>(copy_->path(), std::ios::binary);
  std::ifstream& in = *copyBytes_;
  return {copy_->path(), static_cast<std::int64_t>(copy_->size()),
          [&in](std::int64_t offset, unsigned char* out, int n) {
            in.clear();
            return static_cast<bool>(in.seekg(offset).read(reinterpret_cast<char*>(out), n));
          }};
}

// The records on pages the journal's write left as it made them, named for
// review whatever else the repair finds.
void Repair::nameLeftRows() {
  if (!hasPages_ || !journal_.undone || journal_.committed || journal_.pagesLeft.empty()) return;
  PageReader onPages;
  PageOpener unsealed;
  if (sealed_)
    unsealed = [this](std::uint32_t number, std::string& page) {
      return sealed_->unseal(number, page);
    };
  if (!onPages.open(copy_->path(), header_, unsealed)) return;
  const RecordsLeft left = recordsOnPages(onPages, journal_.pagesLeft);
  for (const auto& [table, id] : left.read) outcome_.leftRows.push_back({table, id});
  // Those the salvage does not read either are named among the unreadable
  // once it has counted them.
  for (const auto& [table, id] : left.unread) {
    outcome_.leftRows.push_back({table, id});
    outcome_.unreadableLeftRows.push_back({table, id});
  }
}

// 10. Read: the table b-tree pages themselves, from the copy; what SQLite
// could not read of the schema, the pages may tell.
Repair::Step Repair::readPages() {
  PageOpener opener;
  if (sealed_)
    opener = [this](std::uint32_t number, std::string& page) {
      return sealed_->unseal(number, page) || sealed_->unsealMoved(number, page);
    };
  pagesReadable_ = hasPages_ && pages_reader_.open(copy_->path(), header_, opener);
  if (pagesReadable_) readFromPages(pages_reader_, stored_);
  if (!stored_.readable) return newerTable();
  return std::nullopt;
}

// 11. Salvaged into the fresh file, in memory; rows its own indexes
// contradict named. A repair that could not keep what it read, or that
// reads nothing, changes nothing.
Repair::Step Repair::salvage() {
  sql::WriteTransaction salvaged(fresh_.db, sql::WriteTransaction::Begin::Deferred);
  salvage_ = std::make_unique<Salvage>(reading_.db, fresh_.db,
                                       pagesReadable_ ? &pages_reader_ : nullptr, stored_);
  for (const auto& [table, version] : versions_) {
    // A table stored under an older structure keeps it (and its version):
    // the program's own upgrade knows the former names of its fields.
    const auto old = stored_.versions.find(table);
    const auto oldSql = stored_.tables.find(table);
    if (old != stored_.versions.end() && old->second < version && oldSql != stored_.tables.end()) {
      exec(fresh_.db, "DROP TABLE main." + sql::quoteName(table));
      exec(fresh_.db, oldSql->second);
      const auto [first, last] = stored_.indexes.equal_range(table);
      for (auto it = first; it != last; ++it) exec(fresh_.db, it->second);
      exec(fresh_.db, "UPDATE main._varneta_meta SET version = " + std::to_string(old->second) +
                          " WHERE tbl = " + sql::quoteText(table));
    }
    salvage_->table(table);
  }
  salvage_->orphans();
  salvage_->placeAside();
  salvage_->finish(outcome_);
  // A row its own indexes contradict is kept (the index may be the damaged
  // copy), and named: nothing says which value is the one written.
  std::vector<std::string> tables;
  for (const auto& [table, version] : versions_) tables.push_back(table);
  for (const ContradictedRow& row : rowsIndexesContradict(reading_.db, fresh_.db, tables))
    outcome_.contradictedRows.push_back({row.table, row.id});
  // A row the write left that the repair set aside is counted so, not
  // named as kept; one it could not read is named among the unreadable.
  std::erase_if(outcome_.unreadableLeftRows, [this](const RepairOutcome::Row& row) {
    return salvage_->kept(row.table, row.id) || salvage_->keptAside(row.table, row.id);
  });
  std::erase_if(outcome_.leftRows, [this](const RepairOutcome::Row& row) {
    return !salvage_->kept(row.table, row.id);
  });
  // Each row is named once: a row the interrupted write left is named for
  // that, its first cause.
  const auto namedIn = [](const std::vector<RepairOutcome::Row>& rows) {
    return [&rows](const RepairOutcome::Row& row) {
      return std::find(rows.begin(), rows.end(), row) != rows.end();
    };
  };
  std::erase_if(outcome_.contradictedRows, namedIn(outcome_.leftRows));
  std::erase_if(outcome_.doubtfulRows, namedIn(outcome_.contradictedRows));
  std::erase_if(outcome_.doubtfulRows, namedIn(outcome_.leftRows));
  if (salvaged.commit() != SQLITE_OK) {
    return refused(RepairOutcome::WriteFailed,
                   "No se pudo armar la copia: " + salvaged.message() + ". No se modificó.");
  }
  if (salvage_->failed() > 0) {
    return refused(RepairOutcome::WriteFailed,
                   "No se pudieron copiar " + std::to_string(salvage_->failed()) +
                       " de los registros leídos de " + name_ + ": no se modificó.");
  }
  if (outcome_.recovered + outcome_.setAside == 0) {
    return refused(RepairOutcome::Unreadable,
                   "No se recuperó ningún registro de " + name_ + ": no se modificó.");
  }
  return std::nullopt;
}

// 12. Written back: the fresh file's pages into the file, in place, under
// the lock (a workstation that has the file open sees the repaired file,
// where a renamed one would leave it on the old), in one commit with the
// damaged journal set aside; the outcome told.
RepairOutcome Repair::writeBack() {
  FileAnew anew;
  if (!rebuiltFile(fresh_.db, *pages_, anew)) {
    return refused(RepairOutcome::WriteFailed,
                   "No se pudo armar la copia: " + std::string(sqlite3_errmsg(fresh_.db)) +
                       ". No se modificó.");
  }
  const WriteBack written = commitRepair(request_.file, *locked_, *pages_, anew, *copy_, journal_);
  if (written.result != WriteBack::Done) return notWritten(written);
  journalSetAside_ = journal_.present();
  copy_->keep();
  outcome_.keptAs = copy_->path();
  return finish(outcome_, whole(outcome_) ? RepairOutcome::Repaired : RepairOutcome::Incomplete,
                writtenBackText(outcome_, name_, salvage_->asideText()));
}

RepairOutcome Repair::notWritten(const WriteBack& written) {
  if (written.result == WriteBack::LeftToUndo) {
    // The copy the start writes back.
    copy_->keep();
    return refused(RepairOutcome::WriteFailed,
                   "No se pudo escribir " + name_ + ": " + written.why +
                       ". El programa lo devuelve a como estaba al abrir los archivos.");
  }
  return refused(RepairOutcome::WriteFailed,
                 "No se pudo escribir " + name_ + ": " + written.why + ". No se modificó.");
}

RepairOutcome Repair::told(RepairOutcome outcome) const {
  if (journalSetAside_)
    outcome.text += Utf8Text(" " + journalText(request_.file, journal_, outcome));
  return outcome;
}

RepairOutcome Repair::run() {
  giveKeys();
  // A file the account may not read is named so, as the checker and the
  // start name it: no repair mends it (SQLite would answer it as missing).
  if (const std::string denied = permissionProblemOf(request_.file, name_); !denied.empty())
    return refused(RepairOutcome::Unreadable, cp1252ToUtf8(denied));
  if (Step r = undoInterruptedRepair()) return *r;
  if (Step r = readStructure()) return *r;
  if (Step r = judgeJournals()) return *r;
  if (Step r = lock()) return *r;
  if (Step r = readJournal()) return *r;
  // Without a damaged journal the file is what the repair reads, and a
  // sound one needs no copy; with one, the copy is.
  if (!journal_.present()) {
    if (Step r = readImage(sourceOf(request_.file, *locked_))) return *r;
    if (Step r = leaveSoundFile()) return *r;
  }
  if (Step r = takeCopy()) return *r;
  if (journal_.present()) {
    if (Step r = readImage(copySource())) return *r;
    nameLeftRows();
    if (Step r = leaveSoundFile()) return told(*r);
  }
  if (Step r = readPages()) return *r;
  if (Step r = salvage()) return *r;
  return told(writeBack());
}

}  // namespace

RepairOutcome repairDataFile(const RepairRequest& request) { return Repair(request).run(); }

}  // namespace rt
