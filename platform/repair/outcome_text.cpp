#include "platform/repair/outcome_text.h"

#include <algorithm>

#include "platform/repair/salvage.h"

namespace rt {

namespace {

// Names as a sentence lists them: "A", "A y B", "A, B y C".
std::string listed(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i)
    out += (i == 0 ? "" : i + 1 == names.size() ? " y " : ", ") + names[i];
  return out;
}

// The unreadable rows an interrupted write left, named after their count.
std::string unreadableLeftText(const RepairOutcome& outcome) {
  const auto named = static_cast<std::int64_t>(outcome.unreadableLeftRows.size());
  if (named == 0) return {};
  return std::string(" (") + (named < outcome.unreadable ? "entre ellos " : "") +
         namedRows(outcome.unreadableLeftRows) + ", en páginas que dejó la escritura interrumpida)";
}

}  // namespace

bool whole(const RepairOutcome& outcome) {
  return outcome.setAside == 0 && outcome.missingPages == 0 && outcome.unreadable == 0 &&
         outcome.damagedPages == 0 && outcome.pagesNotRestored == 0 &&
         outcome.contradictedRows.empty() && outcome.doubtfulRows.empty() &&
         outcome.leftRows.empty() && !outcome.writeCutOff;
}

std::string namedRows(std::vector<RepairOutcome::Row> rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
    return a.table != b.table ? a.table < b.table : a.id < b.id;
  });
  std::string out;
  for (std::size_t i = 0; i < rows.size();) {
    std::size_t last = i;
    while (last + 1 < rows.size() && rows[last + 1].table == rows[i].table &&
           rows[last + 1].id == rows[last].id + 1)
      ++last;
    const bool newTable = i == 0 || rows[i - 1].table != rows[i].table;
    out += (i == 0 ? "" : ", ") + (newTable ? rows[i].table + " " : std::string()) +
           std::to_string(rows[i].id);
    if (last > i) out += " a " + std::to_string(rows[last].id);
    i = last + 1;
  }
  return out;
}

std::string leftRowsText(const RepairOutcome& outcome, const char* lead) {
  std::string out;
  if (const std::size_t n = outcome.leftRows.size(); n > 0) {
    out = lead + std::to_string(n) +
          (n == 1 ? " registro que puede haber quedado como lo dejó la escritura interrumpida"
                  : " registros que pueden haber quedado como los dejó la escritura interrumpida") +
          " (" + namedRows(outcome.leftRows) + ": revise sus valores)";
  }
  // A journal that no longer names every page its write changed leaves no
  // list whole.
  if (outcome.writeCutOff) {
    out += std::string(out.empty() ? lead : "; ") +
           "el diario no nombra todas las páginas que cambió la escritura interrumpida, y otros "
           "registros pueden diferir de lo último guardado";
  }
  return out;
}

std::string writtenBackText(const RepairOutcome& outcome, const std::string& name,
                            const std::string& aside) {
  std::string counts = std::to_string(outcome.recovered) + " registros recuperados";
  // A page that was not read held rows nobody can count: the repair never
  // says that none was unreadable then.
  if (outcome.unreadable > 0 || (outcome.missingPages == 0 && outcome.damagedPages == 0))
    counts +=
        ", " + std::to_string(outcome.unreadable) + " ilegibles" + unreadableLeftText(outcome);
  auto sayPages = [&](std::int64_t count, const char* one, const char* many,
                      const std::vector<std::string>& from) {
    if (count == 0) return;
    counts += ", " + std::to_string(count) + (count == 1 ? one : many);
    std::string tables;
    for (const std::string& t : from) tables += (tables.empty() ? "" : ", ") + t;
    if (!tables.empty()) counts += " (" + tables + ")";
  };
  sayPages(outcome.missingPages, " página que falta", " páginas que faltan", outcome.missingFrom);
  sayPages(outcome.damagedPages, " página dañada", " páginas dañadas", outcome.damagedFrom);
  // Every row to review is named, for someone to look at each.
  auto sayRows = [&](const std::vector<RepairOutcome::Row>& rows, const char* one,
                     const char* many) {
    if (rows.empty()) return;
    counts += ", " + std::to_string(rows.size()) + (rows.size() == 1 ? one : many) + " (" +
              namedRows(rows) + ": revise sus valores)";
  };
  sayRows(outcome.contradictedRows, " registro que sus índices contradicen",
          " registros que sus índices contradicen");
  sayRows(outcome.doubtfulRows, " registro que puede haber cambiado",
          " registros que pueden haber cambiado");
  counts += leftRowsText(outcome, ", ");
  // Rows read but not given to a table are in the file, not in their
  // tables: the repair is not over until someone places them.
  if (outcome.setAside > 0) {
    counts += ", " + std::to_string(outcome.setAside) + " apartados en la tabla " + kAsideTable +
              " (" + aside + ")";
  }
  const std::string kept =
      "; el archivo dañado quedó como " + outcome.keptAs.filename().string() + ".";
  // Repaired only when nothing of the file was lost.
  return (whole(outcome) ? "Reparado " : "Reparación incompleta de ") + name + ": " + counts + kept;
}

std::string journalText(const std::filesystem::path& file, const DamagedJournal& journal,
                        const RepairOutcome& outcome) {
  const std::string start = "El diario " + file.filename().string() +
                            "-journal de una escritura interrumpida no pasó su control: ";
  // The other files of its transaction undo their part at the next start,
  // while this one keeps some of it.
  const std::string halfKept =
      journal.writeStays() && !journal.otherFiles.empty()
          ? "; esa escritura abarcaba también " + listed(journal.otherFiles) +
                ", donde el programa la deshará al abrir los archivos: queda a medias"
          : "";
  const std::string kept = halfKept + "; el diario se guarda en " + journal.keptAs.string() + ".";
  if (!journal.undone) {
    // Its records could not be read: the write stays.
    return start + "esa escritura no pudo deshacerse, y el archivo " +
           (outcome.keptAs.empty() ? "queda" : "se reparó") + " como ella lo dejó" + kept;
  }
  if (journal.committed) return start + "esa escritura se había completado" + kept;
  if (journal.pagesNotRestored == 0 && !journal.pagesUnknown())
    return start + "esa escritura se deshizo" + kept;
  // Those pages may hold the write that never committed: the outcome
  // counted them (pagesNotRestored) and named their records before it was
  // told.
  std::string text =
      start + (!journal.rollback.empty() ? "esa escritura se deshizo con los registros del diario "
                                           "que pasaron su control"
                                         : "ningún registro del diario que esa escritura cambió "
                                           "pasó su control, y no se deshizo");
  if (const std::int64_t n = journal.pagesNotRestored; n > 0) {
    text += "; " + std::to_string(n) +
            (n == 1 ? " página no pudo devolverse a su estado anterior"
                    : " páginas no pudieron devolverse a su estado anterior") +
            // A record the write took off such a page is in no page now, and
            // the page number of a record that fails is vouched for by
            // nothing: the pages named may not be those left.
            ", y otros registros pueden diferir de lo último guardado";
  }
  if (journal.segmentsLost)
    text +=
        "; el diario perdió una parte (cortado, o con una cabecera dañada), y las páginas de esa "
        "parte quedan como esa escritura "
        "las dejó";
  if (journal.recordsShort)
    text +=
        "; el diario acaba antes de los registros que cuenta, y las páginas de los que le "
        "faltan quedan como esa escritura las dejó";
  return text + kept;
}

}  // namespace rt
