// Transactions over two files, the encrypted file, two processes on one
// folder and structure versions.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/base/child_process.h"
#include "platform/base/cp_literal.h"
#include "platform/base/fixed_width_text.h"
#include "platform/data/connection.h"
#include "platform/data/database.h"
#include "platform/data/structure_versions.h"
#include "platform/data/tests/test_tables.h"

namespace rt::testing {
namespace {

using FilesTest = DataTest;

// Reads the whole file as raw bytes; tests compare these strings before and after an open to prove
// that a refused or failing open left a file exactly as it was.
std::string fileBytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The encrypted file opened with another password.
const DataFile& wrongPasswordFile() {
  // Same file name as the sealed file but another password, so an open with it meets the real
  // encrypted file with the wrong key; static so the returned reference stays valid.
  static const DataFile wrong{"VarnetaC.dat", "otraclave"};
  return wrong;
}

// ASSERT_EQ in a void helper returns only from this helper, so a failed add is recorded but the
// calling test goes on.
void secret(Table& s, int code, const std::string& text) {
  s.clear();
  setFieldNumber(secrets().fields[0], s.record(), code);
  setFieldText(secrets().fields[1], s.record(), text);
  ASSERT_EQ(s.add(), 0);
}

TEST_F(FilesTest, RolledBackTransactionOverTwoFilesLeavesBothUntouched) {
  Table& p = open(people());
  Table& s = open(secrets());
  person(p, 1, "Ana");
  secret(s, 1, "uno");
  ASSERT_EQ(beginTransaction(), 0);
  // A second begin while one is open is refused with 56 and leaves the first one open, which is
  // why the rollback below still succeeds.
  EXPECT_EQ(beginTransaction(), 56);
  person(p, 2, "Beto");
  secret(s, 2, "dos");
  setFieldText(secrets().fields[1], s.record(), "cambiado");
  // The put rewrites the record just added, so the rollback has to undo a change as well as two
  // adds, across both files.
  ASSERT_EQ(s.put(), 0);
  ASSERT_EQ(rollbackTransaction(), 0);
  // The records added before the transaction were committed at once and survive the rollback: one
  // in each file.
  EXPECT_EQ(p.records().number(), 1);
  EXPECT_EQ(s.records().number(), 1);
  ASSERT_EQ(beginTransaction(), 0);
  person(p, 3, "Carla");
  secret(s, 3, "tres");
  ASSERT_EQ(commitTransaction(), 0);
  EXPECT_EQ(p.records().number(), 2);
  EXPECT_EQ(s.records().number(), 2);
}

// A part of a transaction is undone alone, over both files, and the
// transaction goes on; a part kept commits with it. Parts need a transaction.
TEST_F(FilesTest, APartOfATransactionIsUndoneAloneOrKeptWithIt) {
  Table& p = open(people());
  Table& s = open(secrets());
  // With no transaction open a part is refused with FileNotOpen.
  EXPECT_EQ(beginTransactionPart(), error::FileNotOpen);
  ASSERT_EQ(beginTransaction(), 0);
  person(p, 1, "Ana");
  ASSERT_EQ(beginTransactionPart(), 0);
  person(p, 2, "Beto");
  secret(s, 2, "dos");
  // Undoes Beto and secret 2 in both files while Ana, added before the part, stays; after the kept
  // part and the commit each file holds exactly one new record.
  ASSERT_EQ(undoTransactionPart(), 0);
  ASSERT_EQ(beginTransactionPart(), 0);
  secret(s, 3, "tres");
  ASSERT_EQ(keepTransactionPart(), 0);
  ASSERT_EQ(commitTransaction(), 0);
  EXPECT_EQ(p.records().number(), 1);
  EXPECT_EQ(s.records().number(), 1);
}

TEST_F(FilesTest, EncryptedFileHoldsNoPlaintextAndRefusesAWrongPassword) {
  Table& s = open(secrets());
  Table& p = open(people());
  secret(s, 1, "Zamudio Heredia");
  person(p, 1, "Visible Plano");
  // Closing everything first makes the bytes read below the ones finally on disk.
  s.close();
  p.close();
  closeDatabase();
  const std::string encrypted = fileBytes(folder_ / "VarnetaC.dat");
  EXPECT_GT(encrypted.size(), 0u);
  EXPECT_EQ(encrypted.find("Zamudio"), std::string::npos);
  // Neither record text, nor the SQLite header text, nor a table name appears, so every page, the
  // first included, is encrypted.
  EXPECT_EQ(encrypted.find("SQLite format"), std::string::npos);
  EXPECT_EQ(encrypted.find("SECRETOS"), std::string::npos);
  // The plain file is plain (the check above would catch nothing otherwise).
  EXPECT_NE(fileBytes(folder_ / "Varneta.dat").find("Visible Plano"), std::string::npos);

  // The file is not left out while the others open: nothing opens.
  EXPECT_EQ(openDatabase(folder_, {&plainFile(), &wrongPasswordFile()}), 36);
  EXPECT_FALSE(databaseIsOpen());
  EXPECT_NE(refusedDataFile().find("VarnetaC.dat"), std::string::npos) << refusedDataFile();
  EXPECT_EQ(refusalOf(wrongPasswordFile()), refusedDataFile());
  // The refused open must not have rewritten the encrypted file in any way.
  EXPECT_EQ(fileBytes(folder_ / "VarnetaC.dat"), encrypted);

  ASSERT_EQ(openDatabase(folder_, {&plainFile(), &secretFile()}), 0);
  Table& again = open(secrets());
  ASSERT_EQ(again.fetchPosition(1), rt::Fetch::Found);
  // Reopening with the right password reads back the text written before the refusal.
  EXPECT_EQ(std::string(clip(fieldText(secrets().fields[1], again.record()))), "Zamudio Heredia");
}

// A data file the account may not read is no damage: the refusal names the
// file, the account and who can give it the rights, and it is told apart
// from a damaged or missing file, so that no repair is offered. The look
// itself by its answer; the file itself where the tests run under an
// account that permissions bind.
TEST_F(FilesTest, AFileTheAccountMayNotReadIsRefusedAsAPermissionProblem) {
  // Each value stands for the errno the look got; both permission errors must yield the full
  // permission text.
  for (const int look : {EACCES, EPERM}) {
    const std::string says = permissionProblem("Varneta.dat", "recepcion", look);
    EXPECT_NE(says.find("Varneta.dat"), std::string::npos) << says;
    EXPECT_NE(says.find("La cuenta recepcion"), std::string::npos) << says;
    EXPECT_NE(says.find("quien administra este equipo"), std::string::npos) << says;
    // What could not be read was not judged.
    EXPECT_TRUE(says.ends_with("El archivo no se pudo revisar y no se modificó."_cp)) << says;
  }
  // Any other outcome of the look, success included, gives no text, so those cases are left to the
  // damage and missing-file checks.
  for (const int look : {0, ENOENT, EIO})
    EXPECT_EQ(permissionProblem("Varneta.dat", "x", look), "");

  // The database is closed so the next open must read the file under its changed mode.
  closeDatabase();
  if (::geteuid() == 0) GTEST_SKIP() << "run as root, whom no file's permissions refuse";
  const std::filesystem::path path = folder_ / "Varneta.dat";
  // perms::none clears every read and write bit for owner, group and others.
  std::filesystem::permissions(path, std::filesystem::perms::none);
  EXPECT_EQ(openDatabase(folder_, {&plainFile(), &secretFile()}), error::AccessDenied);
  EXPECT_NE(refusedDataFile().find("no tiene permiso para leer y escribir el archivo de datos "
                                   "Varneta.dat"),
            std::string::npos)
      << refusedDataFile();
  // Owner read and write restore access; the open that follows succeeds, showing the refused open
  // left the file usable.
  std::filesystem::permissions(
      path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(openDatabase(folder_, {&plainFile(), &secretFile()}), 0);
}

TEST_F(FilesTest, EncryptedFileInAnotherFormatOrAlteredIsRefused) {
  Table& s = open(secrets());
  ASSERT_EQ(beginTransaction(), 0);
  // 200 records make the file longer than three pages, which the size check below requires.
  for (int i = 1; i <= 200; ++i) secret(s, i, "Confidencial " + std::to_string(i));
  ASSERT_EQ(commitTransaction(), 0);
  s.close();
  closeDatabase();
  const std::filesystem::path path = folder_ / "VarnetaC.dat";
  const std::string good = fileBytes(path);
  ASSERT_GT(good.size(), 4096u * 3);

  sqlite3* plain = nullptr;
  const std::filesystem::path plainPath = folder_ / "plano.db";
  // A genuine unencrypted SQLite file with a table of the same name stands in the sealed file's
  // place.
  ASSERT_EQ(sqlite3_open(plainPath.c_str(), &plain), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(plain, "CREATE TABLE SECRETOS(Codigo, Texto)", nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(plain);
  std::string altered = good;
  // Flips one bit at offset 200 of every page after the first, so page one still decrypts and the
  // open passes, while each later page fails when read.
  for (std::size_t page = 4096; page < good.size(); page += 4096) altered[page + 200] ^= 0x20;
  struct Case {
    const char* what;
    std::string bytes;
    int opened;  // a first page that fails stops the open; later pages, their reads
  };
  // The plain file is refused at the open with 36; the altered one opens, and 36 comes from its
  // reads instead.
  const Case cases[] = {{"a plain SQLite file", fileBytes(plainPath), 36},
                        {"its pages altered", altered, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(path, std::ios::binary | std::ios::trunc) << c.bytes;
    ASSERT_EQ(openDatabase(folder_, {&plainFile(), &secretFile()}), c.opened);
    if (c.opened == 0) {
      Table& t = table(secrets());
      int result = t.open();
      // Stops at the first fetch that fails; the expected 36 is that fetch's error code.
      for (int i = 1; result == 0 && i <= 200; ++i)
        result = t.fetchPosition(i) == Fetch::Found ? 0 : errorCode();
      EXPECT_EQ(result, 36);
      t.close();
    } else {
      EXPECT_NE(refusedDataFile().find("VarnetaC.dat"), std::string::npos);
    }
    closeDatabase();
    // Neither the refused open nor the failed reads may have written to the file.
    EXPECT_EQ(fileBytes(path), c.bytes);
  }
}

// Runs `work` in a child process on the same folder; its exit code.
template <typename Work>
int inChildProcess(const std::filesystem::path& folder, Work work) {
  const pid_t pid = fork();
  if (pid == 0) {
    // 100 marks a child whose own open failed, kept apart from the codes `work` returns.
    int code = 100;
    if (openDatabase(folder, {&plainFile(), &secretFile()}) == 0) code = work();
    closeDatabase();
    // _exit ends the child without running exit handlers or static destructors, so it never runs
    // the parent's test framework shutdown.
    _exit(code);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // 101 stands for a child that did not exit normally, for instance one killed by a signal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

TEST_F(FilesTest, InterruptedTransactionInTheEncryptedFileRollsBackFromItsEncryptedJournal) {
  Table& s = open(secrets());
  for (int i = 1; i <= 300; ++i) secret(s, i, "Confidencial " + std::to_string(i));
  s.close();
  closeDatabase();
  const std::filesystem::path journal = folder_ / "VarnetaC.dat-journal";
  // A workstation dies in the middle of a transaction that already wrote
  // pages into the file: its journal stays behind.
  const int child = inChildProcess(folder_, [] {
    // A cache of two pages forces SQLite to spill changed pages into the file before any commit,
    // so both the file and its journal hold the unfinished transaction.
    sql::Connection::get().exec("PRAGMA f1.cache_size=2");
    Table& c = table(secrets());
    if (c.open() != 0 || beginTransaction() != 0) return 1;
    for (int i = 1; i <= 300; ++i) {
      if (c.fetchPosition(i) != rt::Fetch::Found) return 2;
      setFieldText(secrets().fields[1], c.record(), "Cambio " + std::to_string(i));
      if (c.put() != 0) return 3;
    }
    // Ends the process inside the open transaction, with neither commit nor rollback, leaving the
    // journal behind; the return below is never reached.
    _exit(0);
    return 4;
  });
  ASSERT_EQ(child, 0);
  ASSERT_TRUE(std::filesystem::exists(journal));
  const std::string journalBytes = fileBytes(journal);
  // The journal holds the original texts, and they must not be readable in it.
  EXPECT_EQ(journalBytes.find("Confidencial"), std::string::npos);
  const std::string databaseBytes = fileBytes(folder_ / "VarnetaC.dat");
  // The spilled changes are encrypted too, so the new text cannot be found in the file.
  EXPECT_EQ(databaseBytes.find("Cambio"), std::string::npos);

  // A wrong password neither rolls the journal back nor deletes it.
  EXPECT_EQ(openDatabase(folder_, {&plainFile(), &wrongPasswordFile()}), 36);
  // Both the journal and the file must be byte for byte as the child left them.
  EXPECT_EQ(fileBytes(journal), journalBytes);
  EXPECT_EQ(fileBytes(folder_ / "VarnetaC.dat"), databaseBytes);

  ASSERT_EQ(openDatabase(folder_, {&plainFile(), &secretFile()}), 0);
  Table& again = open(secrets());
  EXPECT_EQ(again.records().number(), 300);
  for (int i = 1; i <= 300; ++i) {
    ASSERT_EQ(again.fetchPosition(i), rt::Fetch::Found);
    EXPECT_EQ(std::string(clip(fieldText(secrets().fields[1], again.record()))),
              "Confidencial " + std::to_string(i));
  }
  // The right password rolled every record back to its original text and removed the journal.
  EXPECT_FALSE(std::filesystem::exists(journal));
}

TEST_F(FilesTest, SecondWriteOfTheSameRecordFromAnotherProcessIsRefused) {
  Table& p = open(people());
  person(p, 1, "Original");
  p.clear();
  setFieldNumber(people().fields[kCodigo], p.record(), 1);
  // The parent now holds its own copy of record 1, which the child is about to change and commit.
  ASSERT_EQ(p.fetch(kByCode), rt::Fetch::Found);

  const int child = inChildProcess(folder_, [] {
    Table& c = table(people());
    if (c.open() != 0) return 1;
    setFieldNumber(people().fields[kCodigo], c.record(), 1);
    if (c.fetch(kByCode) != rt::Fetch::Found) return 2;
    setFieldText(people().fields[kNombre], c.record(), "Del otro puesto");
    return c.put();
  });
  ASSERT_EQ(child, 0);

  setFieldText(people().fields[kNombre], p.record(), "De este puesto");
  // A put over a copy that another process changed is refused with 89, and the record buffer is
  // reloaded with the stored version.
  EXPECT_EQ(p.put(), 89);
  // The stored record is shown again; writing once more over it succeeds.
  EXPECT_EQ(name(p), "Del otro puesto");
  setFieldText(people().fields[kNombre], p.record(), "De este puesto");
  // The second put goes over the reloaded copy, which is current, so it succeeds.
  ASSERT_EQ(p.put(), 0);
  EXPECT_EQ(p.remove(), 0);
  EXPECT_EQ(p.records().number(), 0);
}

TEST_F(FilesTest, DeleteOfARecordChangedElsewhereIsRefused) {
  Table& p = open(people());
  person(p, 1, "Original");
  const int child = inChildProcess(folder_, [] {
    Table& c = table(people());
    if (c.open() != 0 || c.fetchPosition(1) != rt::Fetch::Found) return 1;
    setFieldText(people().fields[kNombre], c.record(), "Cambiado");
    return c.put();
  });
  ASSERT_EQ(child, 0);
  // A remove of a stale copy is refused with the same 89, the buffer shows the other process's
  // change, and the record stays.
  EXPECT_EQ(p.remove(), 89);
  EXPECT_EQ(name(p), "Cambiado");
  EXPECT_EQ(p.records().number(), 1);
}

TEST_F(FilesTest, AnotherProcessHoldingTheWriteLockAnswersBusyAtOnce) {
  Table& p = open(people());
  // One pipe tells the child when to go on, the other tells the parent when the child holds the
  // lock.
  int toChild[2], fromChild[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(fromChild), 0);
  // The other process ends with the test however that ends.
  const pid_t pid = forkEndingWithThisProcess();
  if (pid == 0) {
    // The child drops the connection it inherited and opens its own on the same folder.
    closeDatabase();
    int code = 1;
    if (openDatabase(folder_, {&plainFile(), &secretFile()}) == 0 && beginTransaction() == 0) {
      Table& c = table(people());
      c.open();
      c.clear();
      // The add inside the child's transaction takes the write lock that the parent then meets.
      c.add();
      char ready = 'r';
      // The child reports its lock, then waits for the parent's byte before rolling back; code 0
      // only if both pipe steps succeeded.
      if (write(fromChild[1], &ready, 1) == 1 && read(toChild[0], &ready, 1) == 1) code = 0;
      rollbackTransaction();
    }
    _exit(code);
  }
  char ready = 0;
  ASSERT_EQ(read(fromChild[0], &ready, 1), 1);
  // The parent's begin fails with 32 at once instead of waiting, and leaves no transaction open.
  EXPECT_EQ(beginTransaction(), 32);
  EXPECT_FALSE(transactionIsOpen());
  EXPECT_EQ(write(toChild[1], &ready, 1), 1);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // Once the child has rolled back and exited the lock is free and a transaction commits.
  EXPECT_EQ(beginTransaction(), 0);
  person(p, 1, "Ana");
  EXPECT_EQ(commitTransaction(), 0);
  for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) close(fd);
}

TableDef contactsVersion(int version) {
  TableBuilder b("Contactos", "CTO", "CONTACTO", plainFile(), version);
  // Version 1 names the second field Telefono; later versions call it Telefonos and add Movil.
  b.field<UShort>("Codigo").field<String<20>>(version == 1 ? "Telefono" : "Telefonos");
  if (version >= 2) b.field<String<10>>("Movil");
  b.key("CTO01", "Codigo", KeyKind::Primary, true, "Codigo", 1)
      .key("CTO02", version == 1 ? "Telefono" : "Telefonos", KeyKind::Duplicates, true, "Tel")
      .memo("Notas", 50);
  // Records that the field Telefonos of this table was once named Telefono, so data stored by
  // version 1 maps to it.
  if (version >= 2) b.formerName("CTO:Telefonos", "Telefono");
  return b.build();
}

TEST_F(FilesTest, OlderTableWithARenamedFieldOpensWithItsDataAndANewerOneIsRefused) {
  std::vector<std::string> health;
  // Every table check adds its label with good or bad, in the order the checks run.
  setTableHealthHook(
      [&](const TableDef& d, bool bad) { health.push_back(d.label + (bad ? " bad" : " good")); });
  static const TableDef v1 = contactsVersion(1);
  static const TableDef v2 = contactsVersion(2);
  Table& old = open(v1);
  for (int i = 1; i <= 3; ++i) {
    old.clear();
    setFieldNumber(v1.fields[0], old.record(), i);
    setFieldText(v1.fields[1], old.record(), "555-000" + std::to_string(i));
    old.buffer().memo(0) = "nota " + std::to_string(i);
    ASSERT_EQ(old.add(), 0);
  }
  // Removes the current record, the third one just added, leaving its position free.
  ASSERT_EQ(old.remove(), 0);  // position 3 is gone and stays unused
  old.close();
  closeDatabase();

  ASSERT_EQ(openDatabase(folder_, {&plainFile(), &secretFile()}), 0);
  Table& now = open(v2);
  EXPECT_EQ(now.records().number(), 2);
  now.setToStart(1);
  ASSERT_EQ(now.next(), rt::Step::Record);
  EXPECT_EQ(std::string(clip(fieldText(v2.fields[1], now.record()))), "555-0001");
  // Movil did not exist in version 1, so old records read it empty.
  EXPECT_EQ(std::string(clip(fieldText(v2.fields[2], now.record()))), "");
  EXPECT_EQ(now.buffer().memo(0), "nota 1");
  now.clear();
  setFieldNumber(v2.fields[0], now.record(), 9);
  ASSERT_EQ(now.add(), 0);
  // The new record takes position 4; the freed position 3 is not reused.
  EXPECT_EQ(now.position(), 4);
  now.close();

  // The program of version 1 meets a table of version 2.
  closeDatabase();
  ASSERT_EQ(openDatabase(folder_, {&plainFile(), &secretFile()}), 0);
  // A version 1 definition meeting a table stored as version 2 is refused with 47, and the third
  // health entry reports it bad.
  EXPECT_EQ(table(v1).open(), 47);
  EXPECT_EQ(health,
            (std::vector<std::string>{"Contactos good", "Contactos good", "Contactos bad"}));
  setTableHealthHook(nullptr);
}

// Version 3 stores the telephones with their country code: the numbers an
// older version stored are rewritten while the table is brought up to date.
struct Rewrites {
  int calls = 0;
  // The rewrite refuses only a stored value equal to this one.
  std::string refused;  // the stored value the rewrite refuses
};
Rewrites& rewrites() {
  // A function-local static lets the rewrite lambda, which captures nothing, reach the shared
  // count and refused value.
  static Rewrites r;
  return r;
}
TableDef contactsWithCountryCodes() {
  TableBuilder b("Contactos", "CTO", "CONTACTO", plainFile(), 3);
  b.field<UShort>("Codigo").field<String<24>>("Telefonos").field<String<10>>("Movil");
  b.key("CTO01", "Codigo", KeyKind::Primary, true, "Codigo", 1)
      .key("CTO02", "Telefonos", KeyKind::Duplicates, true, "Tel")
      .memo("Notas", 50);
  // Called for each stored Telefonos value of a table older than version 3; nullopt refuses the
  // value, otherwise the value is returned with the prefix added.
  b.rewriteOlder("Telefonos", 3, [](std::string_view stored) -> std::optional<std::string> {
    ++rewrites().calls;
    if (stored == rewrites().refused) return std::nullopt;
    return "+54 " + std::string(stored);
  });
  return b.build();
}

std::vector<std::string> storedTelephones() {
  std::vector<std::string> numbers;
  // Reads the stored column straight through SQL, bypassing Table, ordered by row id so the order
  // is fixed.
  sql::Statement s(sql::Connection::get().db(), "SELECT Telefonos FROM main.CONTACTO ORDER BY _id");
  while (s.valid() && s.step() == SQLITE_ROW) {
    numbers.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0)));
  }
  return numbers;
}

TEST_F(FilesTest, OlderValuesAreRewrittenOnceAndInTheUpgradesOwnTransaction) {
  static const TableDef v2 = contactsVersion(2);
  static const TableDef v3 = contactsWithCountryCodes();
  Table& old = open(v2);
  for (int i = 1; i <= 2; ++i) {
    old.clear();
    setFieldNumber(v2.fields[0], old.record(), i);
    setFieldText(v2.fields[1], old.record(), "555-000" + std::to_string(i));
    ASSERT_EQ(old.add(), 0);
  }
  old.close();
  auto reopen = [&] {
    closeDatabase();
    ASSERT_EQ(openDatabase(folder_, {&plainFile(), &secretFile()}), 0);
  };
  const auto stored = [] {
    return storedTableVersion(sql::Connection::get().db(), "main", "CONTACTO");
  };

  // The second value refused after the first was rewritten: nothing changes.
  ASSERT_NO_FATAL_FAILURE(reopen());
  rewrites().refused = "555-0002";
  // The first value is rewritten (call 1) and the second refused (call 2), so the upgrade fails;
  // the stored version staying 2 and both values staying unprefixed show the first rewrite was
  // undone with the upgrade.
  EXPECT_NE(table(v3).open(), 0);
  EXPECT_EQ(rewrites().calls, 2);
  EXPECT_EQ(stored(), 2);
  EXPECT_EQ(storedTelephones(), (std::vector<std::string>{"555-0001", "555-0002"}));

  ASSERT_NO_FATAL_FAILURE(reopen());
  // Clears both the count and the refused value, so this time the rewrite accepts every stored
  // value.
  rewrites() = {};
  open(v3).close();
  EXPECT_EQ(stored(), 3);
  EXPECT_EQ(storedTelephones(), (std::vector<std::string>{"+54 555-0001", "+54 555-0002"}));

  // A table of the current version is never rewritten again.
  ASSERT_NO_FATAL_FAILURE(reopen());
  open(v3).close();
  // The count is still the 2 calls of the upgrade just done: a table already at version 3 is not
  // rewritten again.
  EXPECT_EQ(rewrites().calls, 2);
  EXPECT_EQ(storedTelephones(), (std::vector<std::string>{"+54 555-0001", "+54 555-0002"}));
}

}  // namespace
}  // namespace rt::testing
