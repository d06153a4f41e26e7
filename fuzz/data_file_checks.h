#pragma once
// For the fuzz targets that read data files: the input as a file on disk,
// and what SQLite itself reads of a file, to hold the readers of damaged
// files to it.
#include <sqlite3.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/data/connection.h"
#include "platform/repair/page_reader.h"

// Reading a damaged file's pages by their cells makes and drops many
// buffers a page long: with the sanitizer's default quarantine and fill of
// each new buffer, nine tenths of a run went into fresh memory. (This header
// is included once per program.)
extern "C" __attribute__((used)) const char* __asan_default_options() {
  return "quarantine_size_mb=8:max_malloc_fill_size=0";
}

namespace fuzzing {

// `bytes` as the whole of the file `name` in a folder of this process's own,
// removed when the process ends.
inline std::filesystem::path inputFile(const std::string& name, const std::uint8_t* data,
                                       std::size_t size) {
  static const struct Folder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("varneta-fuzz-" + std::to_string(::getpid()));
    Folder() { std::filesystem::create_directories(path); }
    ~Folder() {
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  } folder;
  const std::filesystem::path file = folder.path / name;
  std::ofstream(file, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  return file;
}

// The file read by SQLite as it stands, nothing written beside it.
class SqliteView {
 public:
  explicit SqliteView(const std::filesystem::path& file, const char* vfs = nullptr) : file_(file) {
    const std::string uri = rt::sql::uriPath(file) + "?immutable=1";
    if (sqlite3_open_v2(uri.c_str(), &db_, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, vfs) ==
        SQLITE_OK) {
      rt::sql::registerCollations(db_);
    }
  }
  ~SqliteView() { sqlite3_close(db_); }
  SqliteView(const SqliteView&) = delete;
  SqliteView& operator=(const SqliteView&) = delete;

  sqlite3* db() const { return db_; }

  // The error of a first read of the schema (SQLITE_NOTADB when the header
  // hides the pages).
  int schemaError() {
    return sqlite3_exec(db_, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
  }

  // The file holds whole pages (SQLite reads a page cut short as if zeros
  // followed, and its check does not look), SQLite's integrity check finds
  // nothing, and the text is UTF-8 (the page reader's only encoding).
  bool sound() {
    sqlite3_stmt* s = nullptr;
    std::error_code ec;
    const std::uintmax_t bytes = std::filesystem::file_size(file_, ec);
    bool whole = !ec && sqlite3_prepare_v2(db_, "PRAGMA page_size", -1, &s, nullptr) == SQLITE_OK &&
                 sqlite3_step(s) == SQLITE_ROW && bytes % sqlite3_column_int64(s, 0) == 0;
    sqlite3_finalize(s);
    if (!whole) return false;
    bool ok = sqlite3_prepare_v2(db_, "PRAGMA integrity_check", -1, &s, nullptr) == SQLITE_OK &&
              sqlite3_step(s) == SQLITE_ROW &&
              std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "ok") == 0 &&
              sqlite3_step(s) == SQLITE_DONE;
    sqlite3_finalize(s);
    if (!ok) return false;
    ok = sqlite3_prepare_v2(db_, "PRAGMA encoding", -1, &s, nullptr) == SQLITE_OK &&
         sqlite3_step(s) == SQLITE_ROW &&
         std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "UTF-8") == 0;
    sqlite3_finalize(s);
    return ok;
  }

  // The tables with rows of their own, in the order the schema lists them.
  std::vector<std::string> tableNames() {
    std::vector<std::string> names;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_,
                           "SELECT name FROM sqlite_schema WHERE type = 'table' AND rootpage <> 0",
                           -1, &s, nullptr) == SQLITE_OK) {
      while (sqlite3_step(s) == SQLITE_ROW) {
        names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_blob(s, 0)),
                           static_cast<std::size_t>(sqlite3_column_bytes(s, 0)));
      }
    }
    sqlite3_finalize(s);
    return names;
  }

  // Aborts unless the rows the pages gave for a table are SQLite's rows of
  // it, in order of their record numbers. A value the record leaves out is
  // the column's default; an integer primary key is stored as null; a
  // whole number in a column of real affinity reads as a real, a stored
  // NaN as null.
  void expectRows(const std::string& table, const std::vector<rt::PageRow>& rows) {
    sqlite3_stmt* s = nullptr;
    const std::string sql = "SELECT rowid, * FROM " + rt::sql::quoteName(table) + " ORDER BY rowid";
    // A table without record numbers keeps its rows in an index tree: the
    // page reader reads none of it.
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK) {
      sqlite3_finalize(s);
      return;
    }
    std::size_t n = 0;
    for (; sqlite3_step(s) == SQLITE_ROW; ++n) {
      if (n >= rows.size() || rows[n].rowid != sqlite3_column_int64(s, 0)) std::abort();
      const int columns = sqlite3_column_count(s) - 1;
      const auto& values = rows[n].values;
      for (int c = 0; c < columns && c < static_cast<int>(values.size()); ++c) {
        if (!sameValue(values[static_cast<std::size_t>(c)], s, c + 1, rows[n].rowid)) std::abort();
      }
    }
    sqlite3_finalize(s);
    if (n != rows.size()) std::abort();
  }

 private:
  static bool sameValue(const rt::PageValue& v, sqlite3_stmt* s, int c, std::int64_t rowid) {
    const int type = sqlite3_column_type(s, c);
    switch (v.kind) {
      case rt::PageValue::Null:
        return type == SQLITE_NULL ||
               (type == SQLITE_INTEGER && sqlite3_column_int64(s, c) == rowid);
      case rt::PageValue::Integer:
        return (type == SQLITE_INTEGER && sqlite3_column_int64(s, c) == v.integer) ||
               (type == SQLITE_FLOAT &&
                sqlite3_column_double(s, c) == static_cast<double>(v.integer));
      case rt::PageValue::Real:
        return (type == SQLITE_FLOAT && (sqlite3_column_double(s, c) == v.real)) ||
               (type == SQLITE_NULL && std::isnan(v.real));
      case rt::PageValue::Text:
      case rt::PageValue::Blob: {
        if (type != (v.kind == rt::PageValue::Text ? SQLITE_TEXT : SQLITE_BLOB)) return false;
        const void* bytes = sqlite3_column_blob(s, c);
        const std::size_t n = static_cast<std::size_t>(sqlite3_column_bytes(s, c));
        return n == v.bytes.size() && (n == 0 || std::memcmp(bytes, v.bytes.data(), n) == 0);
      }
    }
    return false;
  }

  std::filesystem::path file_;
  sqlite3* db_ = nullptr;
};

}  // namespace fuzzing
