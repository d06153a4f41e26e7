#include "platform/data/file_state.h"

#include <sqlite3.h>

#include "platform/data/connection.h"
#include "platform/data/page_bytes.h"

namespace rt {
namespace {

const unsigned char* bytesOf(const std::string& header) {
  return reinterpret_cast<const unsigned char*>(header.data());
}

}  // namespace

std::uint32_t countedPages(const std::string& header) {
  if (header.size() < 100) return 0;
  const unsigned char* p = bytesOf(header);
  if (page_bytes::bigEndian(p + 92, 4) != page_bytes::bigEndian(p + 24, 4)) return 0;
  return page_bytes::bigEndian(p + 28, 4);
}

std::uint32_t headerPageSize(const std::string& header) {
  if (header.size() < 100) return 0;
  const std::uint32_t size = page_bytes::bigEndian(bytesOf(header) + 16, 2);
  return size == 1 ? 65536 : size;
}

bool shortOfItsPages(const std::string& header, std::uintmax_t size) {
  const std::uint32_t pageSize = headerPageSize(header);
  return pageSize >= 512 && std::uintmax_t{countedPages(header)} * pageSize > size;
}

std::string integrityProblems(sqlite3* db, const std::string& schema) {
  sql::Statement s(db, "PRAGMA " + sql::quoteName(schema) + ".integrity_check");
  if (!s.valid()) return sqlite3_errmsg(db);
  std::string result;
  int rc = SQLITE_ROW;
  while ((rc = s.step()) == SQLITE_ROW) {
    const auto* line = reinterpret_cast<const char*>(sqlite3_column_text(s.get(), 0));
    if (!result.empty()) result += "\n";
    result += line ? line : "";
  }
  if (rc != SQLITE_DONE) result += (result.empty() ? "" : "\n") + std::string(sqlite3_errmsg(db));
  return result;
}

bool soundDataFile(sqlite3* db, const std::string& schema, const std::string& header,
                   std::uintmax_t size) {
  return !shortOfItsPages(header, size) && integrityProblems(db, schema) == "ok";
}

}  // namespace rt
