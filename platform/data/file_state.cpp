/*
 * Judges whether a data file is whole from two sources: the fields of SQLite's 100-byte header
 * (page size, and page count when still valid), and a pass over an open connection that runs
 * SQLite's integrity check and then looks for text values holding NUL bytes. Each read that stops
 * on a busy or locked answer marks the finding as held, not as damage. soundDataFile combines the
 * header tests with the integrity check.
 */
#include "platform/data/file_state.h"

#include <sqlite3.h>

#include <vector>

#include "platform/data/connection.h"
#include "platform/data/page_bytes.h"

namespace rt {
namespace {

const unsigned char* bytesOf(const std::string& header) {
  return reinterpret_cast<const unsigned char*>(header.data());
}

}  // namespace

std::uint32_t countedPages(const std::string& header) {
  // Fewer than 100 bytes is no header: nothing is counted.
  if (header.size() < 100) return 0;
  const unsigned char* p = bytesOf(header);
  // The version-valid-for number (offset 92) must equal the change counter (offset 24); when they
  // differ the count is stale and 0 is returned, so shortOfItsPages never fires on it.
  if (page_bytes::bigEndian(p + 92, 4) != page_bytes::bigEndian(p + 24, 4)) return 0;
  return page_bytes::bigEndian(p + 28, 4);
}

std::uint32_t headerPageSize(const std::string& header) {
  if (header.size() < 100) return 0;
  const std::uint32_t size = page_bytes::bigEndian(bytesOf(header) + 16, 2);
  // Two bytes cannot hold 65536, so SQLite stores it as 1.
  return size == 1 ? 65536 : size;
}

bool shortOfItsPages(const std::string& header, std::uintmax_t size) {
  const std::uint32_t pageSize = headerPageSize(header);
  // The 512 floor also rejects a missing header's 0. Example: 10 counted pages of 4096 bytes need
  // 40960 bytes, so a 40000-byte file is short.
  return pageSize >= 512 && std::uintmax_t{countedPages(header)} * pageSize > size;
}

namespace {

bool heldElsewhere(sqlite3* db) {
  // Masked to the primary code, so extended busy or locked codes count too.
  const int rc = sqlite3_extended_errcode(db) & 0xFF;
  return rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
}

// The first record of each table with a text holding a NUL byte: the
// program never writes one, a stretch of the file zeroed under a record
// leaves them. SQLite's check reads past it. `held` when another
// workstation held the file at one of its reads.
std::string textsWithNul(sqlite3* db, const std::string& schema, bool& held) {
  const std::string in = sql::quoteName(schema) + ".";
  std::vector<std::string> tables;
  sql::Statement list(db, "SELECT name FROM " + in +
                              "sqlite_master WHERE type = 'table' AND name NOT LIKE "
                              "'sqlite\\_%' ESCAPE '\\'");
  int listed = SQLITE_ROW;
  while (list.valid() && (listed = list.step()) == SQLITE_ROW)
    tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list.get(), 0)));
  // A listing that stopped early leaves the tables gathered so far; only a busy or locked stop
  // marks it held.
  if (!list.valid() || listed != SQLITE_DONE) held = held || heldElsewhere(db);
  std::string result;
  for (const std::string& table : tables) {
    std::string where;
    sql::Statement columns(db, "PRAGMA " + in + "table_info(" + sql::quoteName(table) + ")");
    int column = SQLITE_ROW;
    while (columns.valid() && (column = columns.step()) == SQLITE_ROW) {
      const std::string c =
          sql::quoteName(reinterpret_cast<const char*>(sqlite3_column_text(columns.get(), 1)));
      where += (where.empty() ? "" : " OR ") +
               ("(typeof(" + c + ") = 'text' AND instr(CAST(" + c + " AS BLOB), x'00') > 0)");
    }
    if (!columns.valid() || column != SQLITE_DONE) held = held || heldElsewhere(db);
    // A table whose columns could not be listed is skipped.
    if (where.empty()) continue;
    sql::Statement found(
        db, "SELECT rowid FROM " + in + sql::quoteName(table) + " WHERE " + where + " LIMIT 1");
    const int step = found.valid() ? found.step() : SQLITE_ERROR;
    if (step != SQLITE_ROW && step != SQLITE_DONE) held = held || heldElsewhere(db);
    if (step == SQLITE_ROW) {
      result += (result.empty() ? "" : "\n") +
                ("row " + std::to_string(sqlite3_column_int64(found.get(), 0)) + " of " + table +
                 " holds a text with NUL bytes");
    }
  }
  return result;
}

}  // namespace

IntegrityFinding integrityFinding(sqlite3* db, const std::string& schema) {
  IntegrityFinding finding;
  std::string& result = finding.problems;
  sql::Statement s(db, "PRAGMA " + sql::quoteName(schema) + ".integrity_check");
  // A check that cannot even be prepared reports SQLite's message as its problem.
  if (!s.valid()) return {heldElsewhere(db), sqlite3_errmsg(db)};
  int rc = SQLITE_ROW;
  while ((rc = s.step()) == SQLITE_ROW) {
    const auto* line = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
    if (!result.empty()) result += "\n";
    result += line ? line : "";
  }
  if (rc != SQLITE_DONE) {
    finding.unread = sqlite3_extended_errcode(db) == SQLITE_IOERR_READ;
    finding.held = heldElsewhere(db);
    result += (result.empty() ? "" : "\n") + std::string(sqlite3_errmsg(db));
  }
  // Only a clean "ok" goes on to the NUL scan; any other result stands as found.
  if (result != "ok") return finding;
  const std::string nul = textsWithNul(db, schema, finding.held);
  // A held scan yields the busy answer, but found NUL rows replace it on the next line.
  if (finding.held) result = "database is locked";
  if (!nul.empty()) result = nul;
  return finding;
}

std::string integrityProblems(sqlite3* db, const std::string& schema) {
  return integrityFinding(db, schema).problems;
}

bool soundDataFile(sqlite3* db, const std::string& schema, const std::string& header,
                   std::uintmax_t size) {
  // The cheap header tests come first, so a file without a whole header never runs the integrity
  // check.
  return header.size() >= 100 && !shortOfItsPages(header, size) &&
         integrityProblems(db, schema) == "ok";
}

}  // namespace rt
