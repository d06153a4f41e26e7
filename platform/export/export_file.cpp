/*
 * Writes one table to a file of the chosen kind. The kind picks the extension, which is appended
 * to the base path, and it also picks the writer. The writer writes to the scratch path that
 * replaceFile hands it, and the lambda's result tells replaceFile whether both the writer and the
 * row feed succeeded. The overload that takes held rows wraps them in a feed and goes the same
 * way. On failure the result carries the writer's or the feed's message, and otherwise the system
 * reason for the code that replaceFile returned.
 */
#include "platform/export/export_file.h"

#include "platform/base/cp_literal.h"
#include "platform/base/safe_file.h"
#include "platform/export/export_cells.h"
#include "platform/export/export_formats.h"

namespace rt {

// openDocument only chooses between the two spreadsheet formats. A kind outside the switch gives
// an empty extension, which writeExportFile reports as unknown.
std::string exportExtension(ExportKind kind, bool openDocument) {
  switch (kind) {
    case ExportKind::Spreadsheet:
      return openDocument ? ".ods" : ".xlsx";
    case ExportKind::Text:
      return ".txt";
    case ExportKind::Html:
      return ".html";
    case ExportKind::Xml:
      return ".xml";
    case ExportKind::Document:
      return ".docx";
  }
  return {};
}

ExportFileResult writeExportFile(const ExportFileTable& table, ExportKind kind, bool openDocument,
                                 const std::filesystem::path& base) {
  HeldRows rows(table.rows);
  return writeExportFile(table, rows, kind, openDocument, base);
}

ExportFileResult writeExportFile(const ExportFileTable& table, ExportRowFeed& rows, ExportKind kind,
                                 bool openDocument, const std::filesystem::path& base) {
  ExportFileResult result;
  const std::string extension = exportExtension(kind, openDocument);
  if (extension.empty()) {
    result.error = "Tipo de archivo de exportación desconocido"_cp;
    return result;
  }
  std::filesystem::path final = base;
  final += extension;
  std::string error;
  const int failed = replaceFile(final, [&](const std::filesystem::path& scratch) {
    switch (kind) {
      case ExportKind::Spreadsheet:
        error = openDocument ? exporting::writeOds(table, rows, scratch)
                             : exporting::writeXlsx(table, rows, scratch);
        break;
      case ExportKind::Text:
        error = exporting::writeText(table, rows, scratch);
        break;
      case ExportKind::Html:
        error = exporting::writeHtml(table, rows, scratch);
        break;
      case ExportKind::Xml:
        error = exporting::writeXml(table, rows, scratch);
        break;
      case ExportKind::Document:
        error = exporting::writeDocx(table, rows, scratch);
        break;
    }
    // Rows that could not be read make no file, never a short one.
    if (error.empty()) error = rows.failure();
    return error.empty();
  });
  if (failed != 0) {
    // An empty message with a nonzero code means the failure came from replaceFile itself, so the
    // code is read as a system error number.
    result.error = error.empty() ? exporting::systemReason(failed) : error;
    return result;
  }
  result.path = final;
  return result;
}

}  // namespace rt
