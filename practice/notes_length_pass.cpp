#include "practice/notes_length_pass.h"

#include <QApplication>
#include <cstdint>
#include <string>
#include <vector>

#include "core/tables/clinical_tables.h"
#include "core/tables/held_reads.h"
#include "core/tables/table_managers.h"
#include "platform/base/cp_literal.h"
#include "platform/base/message_hook.h"
#include "platform/base/runtime_errors.h"
#include "platform/base/thread_timer.h"
#include "platform/data/database.h"
#include "platform/data/table.h"

namespace practice {
namespace {

// Records written per transaction; other windows are served between them.
constexpr std::size_t kBatch = 200;

std::string trimmedBlanks(const std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A consultation the walk found with blanks to trim, as it was read.
struct Untrimmed {
  std::int64_t position = 0;
  std::int64_t version = 0;
};

// Writes the batch's notes trimmed as one transaction, another workstation's
// hold waited out as every write waits it (and asked about past the
// lock-recovery time). Each consultation is read again by its number inside
// the transaction: one changed elsewhere since the walk read it is left as
// stored, one removed meanwhile has nothing left to trim. The batch's counts
// become the pass's only once it committed; a batch that did not commit
// counts whole as not written. False when the person gave up the wait.
bool writeTrimmed(rt::Table& t, const std::vector<Untrimmed>& batch, NotesPass& pass) {
  int rewritten = 0;
  int kept = 0;
  const auto trimBatch = [&]() -> int {
    rewritten = kept = 0;
    for (const Untrimmed& u : batch) {
      const rt::Fetch read = t.fetchPosition(u.position);
      if (read == rt::Fetch::Absent) continue;
      if (read != rt::Fetch::Found) return rt::errorCode();
      if (t.version() != u.version) {
        ++kept;
        continue;
      }
      core::CON().Notas = trimmedBlanks(core::CON().Notas);
      if (const int rc = t.put()) return rc;
      ++rewritten;
    }
    return rt::error::NoError;
  };
  const int error = core::transactionWaitingOut(core::Consultas::def().label, trimBatch);
  if (error != rt::error::NoError) {
    pass.notWritten += static_cast<int>(batch.size());
    return error != rt::error::FileLocked;
  }
  pass.rewritten += rewritten;
  pass.keptChangedElsewhere += kept;
  return true;
}

}  // namespace

NotesPass passOverNotes() {
  NotesPass pass;
  rt::Table& t = core::Consultas::table();
  t.clear();
  t.setToStart(core::Consultas::CON01);
  std::vector<Untrimmed> batch;
  // Once the person gave up waiting for another workstation's hold, the rest
  // is only read: its notes are counted as not written, not asked about again.
  bool writing = true;
  auto endBatch = [&] {
    if (batch.empty()) return;
    if (writing) {
      writing = writeTrimmed(t, batch, pass);
    } else {
      pass.notWritten += static_cast<int>(batch.size());
    }
    batch.clear();
    rt::waitOnTimer(0);
  };
  rt::Step step = rt::Step::End;
  while ((step = core::nextWaitingOut(t)) == rt::Step::Record) {
    const std::string& notes = core::CON().Notas;
    const std::string trimmed = trimmedBlanks(notes);
    pass.longest = std::max(pass.longest, trimmed.size());
    // Only a change is written: a needless write would refuse the save of a
    // form that has the consultation open elsewhere.
    if (trimmed == notes) continue;
    batch.push_back({t.position(), t.version()});
    if (batch.size() >= kBatch) endBatch();
  }
  endBatch();
  pass.unfinished = step != rt::Step::End;
  return pass;
}

void CuentaLargoConsulta() {
  core::TableAccess& access = core::access(core::Consultas::def());
  const bool opened = access.open() == core::level::Benign;
  const NotesPass pass = opened ? passOverNotes() : NotesPass{};
  if (opened) access.close();
  std::string text = "El proceso ha finalizado.|Puede seguir utilizando el Sistema. -> " +
                     std::to_string(pass.longest);
  // Notes left with their blanks are said, so the pass can be run again.
  const int untrimmed = pass.notWritten + pass.keptChangedElsewhere;
  if (pass.unfinished) {
    text +=
        "||No se pudieron leer todas las consultas: el largo indicado es el de las leídas. "
        "Vuelva a ejecutar el proceso."_cp;
  }
  if (untrimmed > 0) {
    text += "||No se pudieron actualizar " + std::to_string(untrimmed) +
            " consultas (en uso o cambiadas en otro puesto). Vuelva a ejecutar el proceso.";
  }
  QApplication::beep();
  rt::showMessage(
      {text,
       "Fin de Proceso",
       untrimmed > 0 || pass.unfinished ? rt::MessageIcon::Warning : rt::MessageIcon::Information,
       rt::button::Ok,
       {},
       rt::button::Ok});
}

}  // namespace practice
