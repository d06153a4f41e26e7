// data_seeds <corpus folder>: writes the seeds of the fuzz targets that read
// data files and their journals, made by the table layer: a small plain file
// (at SQLite's page size and copied to smaller ones), a small sealed file,
// and the journals of one transaction over both files as they stand at each
// sync (before and after their records are counted, with the super-journal
// record at the end). Run by hand when the files' format changes.
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/data/crypt_vfs.h"
#include "platform/data/database.h"
#include "platform/data/table.h"

namespace {

namespace fs = std::filesystem;

const rt::DataFile kPlain{"Varneta.dat", ""};
const rt::DataFile kSealed{"VarnetaC.dat", "k3y9pass1"};

const rt::TableDef& people() {
  static const rt::TableDef def =
      rt::TableBuilder("Personas", "PER", "PERSONAS", kPlain, 1)
          .field<rt::UShort>("Codigo")
          .field<rt::String<30>>("Nombre")
          .key("PER01", "Codigo", rt::KeyKind::Primary, true, "Codigo", 1)
          .memo("Notas", 6000)
          .build();
  return def;
}

const rt::TableDef& secrets() {
  static const rt::TableDef def =
      rt::TableBuilder("Secretos", "SEC", "SECRETOS", kSealed, 1)
          .field<rt::ULong>("Codigo")
          .field<rt::String<20>>("Texto")
          .key("SEC01", "Codigo", rt::KeyKind::Primary, true, "Codigo", 1)
          .build();
  return def;
}

fs::path seeds;
int journalCopies = 0;

// Each journal as it stands before each of its syncs.
void copyJournal(const char* path) {
  const std::string name = fs::path(path).filename().string();
  if (!name.ends_with("-journal")) return;
  const bool sealed = name.starts_with("VarnetaC");
  const fs::path out = seeds / "journal_tags_fuzz" /
                       ((sealed ? "sealed-" : "plain-") + std::to_string(++journalCopies));
  // The first byte tells the target which journal it is.
  std::ifstream in(path, std::ios::binary);
  std::ofstream(out, std::ios::binary)
      << (sealed ? 's' : 'p') << std::string(std::istreambuf_iterator<char>(in), {});
}

bool addRows(int from, int to, const std::string& notes) {
  rt::Table& p = rt::table(people());
  rt::Table& s = rt::table(secrets());
  for (int i = from; i <= to; ++i) {
    p.clear();
    rt::setFieldNumber(people().fields[0], p.record(), i);
    rt::setFieldText(people().fields[1], p.record(), "Paciente " + std::to_string(i));
    p.buffer().memo(0) = i == 3 ? std::string(5000, static_cast<char>('a' + i % 26)) : notes;
    s.clear();
    rt::setFieldNumber(secrets().fields[0], s.record(), i);
    rt::setFieldText(secrets().fields[1], s.record(), "clave " + std::to_string(i));
    if (p.add() != 0 || s.add() != 0) return false;
  }
  return true;
}

// The plain file again at a smaller page size, as another program may make it.
bool copyAtPageSize(const fs::path& from, const fs::path& to, int pageSize) {
  fs::copy_file(from, to, fs::copy_options::overwrite_existing);
  sqlite3* db = nullptr;
  const std::string sql = "PRAGMA page_size=" + std::to_string(pageSize) + "; VACUUM;";
  const bool done = sqlite3_open(to.c_str(), &db) == SQLITE_OK &&
                    sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close(db);
  return done;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 1;
  seeds = argv[1];
  const fs::path folder = fs::temp_directory_path() / "varneta-data-seeds";
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (const char* target :
       {"file_header_fuzz", "page_reader_fuzz", "sealed_pages_fuzz", "journal_tags_fuzz"}) {
    fs::create_directories(seeds / target);
  }
  if (rt::openDatabase(folder, {&kPlain, &kSealed}) != 0) return 2;
  if (rt::table(people()).open() != 0 || rt::table(secrets()).open() != 0) return 2;
  if (!addRows(1, 3, "notas breves")) return 3;
  rt::setSyncHook(copyJournal);
  rt::beginTransaction();
  const bool changed = addRows(4, 5, "otra nota") && rt::commitTransaction() == 0;
  rt::setSyncHook(nullptr);
  rt::table(people()).close();
  rt::table(secrets()).close();
  rt::closeDatabase();
  if (!changed) return 3;
  const fs::path plain = folder / kPlain.fileName;
  for (const char* target : {"file_header_fuzz", "page_reader_fuzz"}) {
    fs::copy_file(plain, seeds / target / "plain-4096", fs::copy_options::overwrite_existing);
    for (int size : {512, 1024}) {
      if (!copyAtPageSize(plain, seeds / target / ("plain-" + std::to_string(size)), size))
        return 4;
    }
  }
  fs::copy_file(folder / kSealed.fileName, seeds / "sealed_pages_fuzz" / "sealed-4096",
                fs::copy_options::overwrite_existing);
  fs::remove_all(folder);
  std::printf("%d journals\n", journalCopies);
  return 0;
}
