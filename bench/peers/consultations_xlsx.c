/* The peer of the export of every consultation: the same join SQLite
 * answers (each consultation with its patient, physician, cover and type, in
 * date order) written by libxlsxwriter as the same cells (the date as a
 * dated number, texts as text, the colour as a number grouped by thousands as
 * the list's picture shows it), with the same
 * heading, widths, frozen heading and options (rows to disk as written,
 * ZIP64). Usage: consultations_xlsx PRACTICE.dat OUT.xlsx */
#include <sqlite3.h>
#include <stdio.h>
#include <xlsxwriter.h>

static const char* const kJoin =
    "SELECT c.Fecha, p.Nombre, m.Nombre, p.Telefono, c.Motivo, t.Descripcion,"
    " b.Descripcion, p.NroCarnetObraSocial, t.Color"
    " FROM Consulta c"
    " LEFT JOIN medicos m ON m.Cod_Medico = c.Cod_Medico AND m.Cod_Medico <> 0"
    " LEFT JOIN PACIENTE p ON p.Cod_Paciente = c.Cod_Paciente AND p.Cod_Paciente <> 0"
    " LEFT JOIN COBERTUR b ON b.Cod_Cobertura = p.Cod_Cobertura AND b.Cod_Cobertura <> 0"
    " LEFT JOIN TipoCons t ON t.Cod_TipoConsulta = c.Cod_TipoConsulta"
    " WHERE c.Fecha <> 0 ORDER BY c.Fecha, c._id";

static const char* const kTitles[] = {"Fecha",     "Paciente",    "Médico",
                                      "Teléfono",  "Motivo",      "Tipo de Consulta",
                                      "Cobertura", "Nro. Carnet", "Color"};
static const double kWidths[] = {12, 42, 52, 17, 52, 52, 42, 32, 15};

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  sqlite3* db = NULL;
  sqlite3_stmt* rows = NULL;
  /* The benchmark's own connection may still be finishing a write. */
  if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, NULL) != SQLITE_OK ||
      sqlite3_busy_timeout(db, 10000) != SQLITE_OK ||
      sqlite3_prepare_v2(db, kJoin, -1, &rows, NULL) != SQLITE_OK) {
    fprintf(stderr, "%s\n", sqlite3_errmsg(db));
    return 1;
  }
  lxw_workbook_options options = {0};
  options.constant_memory = LXW_TRUE;
  options.use_zip64 = LXW_TRUE;
  lxw_workbook* book = workbook_new_opt(argv[2], &options);
  lxw_worksheet* sheet = workbook_add_worksheet(book, "Examinando el archivo de  Consu");
  lxw_format* head = workbook_add_format(book);
  format_set_bold(head);
  format_set_bottom(head, LXW_BORDER_THIN);
  lxw_format* date = workbook_add_format(book);
  format_set_num_format(date, "dd/mm/yyyy");
  lxw_format* whole = workbook_add_format(book);
  format_set_num_format(whole, "#,##0");
  for (lxw_col_t c = 0; c < 9; ++c) {
    worksheet_set_column(sheet, c, c, kWidths[c], NULL);
    worksheet_write_string(sheet, 0, c, kTitles[c], head);
  }
  worksheet_freeze_panes(sheet, 1, 0);
  lxw_row_t row = 1;
  while (sqlite3_step(rows) == SQLITE_ROW) {
    worksheet_write_number(sheet, row, 0, (double)(sqlite3_column_int64(rows, 0) - 36161), date);
    for (int c = 1; c < 8; ++c) {
      const char* text = (const char*)sqlite3_column_text(rows, c);
      if (text != NULL && *text != '\0')
        worksheet_write_string(sheet, row, (lxw_col_t)c, text, NULL);
    }
    worksheet_write_number(sheet, row, 8, (double)sqlite3_column_int64(rows, 8), whole);
    ++row;
  }
  sqlite3_finalize(rows);
  sqlite3_close(db);
  return workbook_close(book) == LXW_NO_ERROR ? 0 : 1;
}
