/*
 * Edits one attachment record linked to a consultation, using a core::RecordForm over the Adjuntos
 * table. The form shows the consultation's patient, date and motive as read-only entries. Below
 * them are editable fields for the file path, comment and notes. OwnSetup opens the consultation
 * and patient relations and calls refresh, which follows the attachment's consultation code to the
 * consultation and its patient code to the patient. The pick button stores a chosen path only
 * after checking its length and that it resolves to an existing file. The open button copies the
 * screen into the record and passes the stored path to AbrirArchivoAdjunto.
 */
#include "practice/attachment_form.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "core/aids/designed_font.h"
#include "core/aids/patient_services.h"
#include "core/aids/window_parts.h"
#include "core/frame/globals.h"
#include "core/tables/clinical_tables.h"
#include "core/tables/table_managers.h"
#include "platform/base/cp_literal.h"
#include "platform/base/message_hook.h"
#include "platform/base/outside_actions.h"
#include "platform/base/paths.h"
#include "platform/ui/windows/dialog_units.h"
#include "platform/ui/windows/file_chooser.h"
#include "platform/ui/windows/picture_validator.h"
#include "platform/ui/windows/qt_text.h"

namespace practice {
namespace {

// Warning shown by pickFile when it refuses a chosen name.
constexpr auto& kPathRefused =
    "El nombre del archivo es demasiado largo o tiene caracteres no admitidos."_cp;
// Longest name pickFile accepts, equal to the 255 width given to the path entry in buildWindow, so
// any accepted name fits the field whole.
constexpr std::size_t kPathWidth = 255;

}  // namespace

AttachmentForm::AttachmentForm()
    : core::RecordForm("FormularioAdjuntos", core::Adjuntos::def(), false) {}

// Grid rows are: 0 the read-only consultation line, 1 the path entry with its pick and open
// buttons, 2 the comment, 3 the multi-line notes. The bind calls number the three editable
// controls in that same order.
QWidget* AttachmentForm::buildWindow() {
  const auto [window, sheet, general] =
      core::formSheet("Actualizando un registro de Adjuntos para los temas", "General");
  const rt::DialogUnits units = rt::DialogUnits::of(window);
  auto* grid = new QGridLayout(general);

  auto* patient = core::shownEntry(general, "?PAC:NOMBRE");
  auto* date = core::shownEntry(general, "?CON:FECHA");
  date->setMaximumWidth(units.x(50));
  auto* motive = core::shownEntry(general, "?CON:MOTIVO");
  auto* visit = new QHBoxLayout;
  visit->addWidget(patient, 2);
  visit->addWidget(date);
  visit->addWidget(motive, 2);
  grid->addWidget(new QLabel("Consulta:", general), 0, 0);
  grid->addLayout(visit, 0, 1);

  auto* path = core::namedEntry(general, "?ADJ:ARCHIVO_ADJUNTO", 255,
                                "Nombre del archivo adjunto relacionado con el tema");
  path->setMinimumWidth(units.x(220));
  auto* pick = core::namedButton(general, "?PICKFILE", "...", "Seleccione el Archivo Adjunto");
  pick->setMaximumWidth(units.x(16));
  auto* open = core::namedButton(general, "?OPENFILE", "", "Abrir el archivo");
  open->setIcon(open->style()->standardIcon(QStyle::SP_DialogOpenButton));
  auto* file = new QHBoxLayout;
  file->addWidget(path, 1);
  file->addWidget(pick);
  file->addWidget(open);
  auto* pathLabel = new QLabel("Archivo Adjunto:", general);
  pathLabel->setBuddy(path);
  grid->addWidget(pathLabel, 1, 0);
  grid->addLayout(file, 1, 1);

  auto* comment =
      core::namedEntry(general, "?ADJ:COMENTARIO", 120, "Descripcion textual del archivo");
  auto* commentLabel = new QLabel("Comentario:", general);
  commentLabel->setBuddy(comment);
  grid->addWidget(commentLabel, 2, 0);
  grid->addWidget(comment, 2, 1);
  auto* notes = new QPlainTextEdit(general);
  notes->setObjectName("?ADJ:NOTAS");
  notes->setTabChangesFocus(true);
  notes->setMinimumHeight(units.y(60));
  auto* notesLabel = new QLabel("Notas:", general);
  notesLabel->setBuddy(notes);
  grid->addWidget(notesLabel, 3, 0, Qt::AlignTop);
  grid->addWidget(notes, 3, 1);

  core::sheetAndButtons(window, sheet);

  fields().bind(path, "ADJ:Archivo_Adjunto", 1);
  fields().bind(comment, "ADJ:Comentario", 2);
  fields().bind(notes, "ADJ:Notas", 3);
  rt::setPicture(date, "@d17");
  return window;
}

// refresh reads both tables, so they are opened before it runs. When viewing, only the pick button
// is disabled, so the open button can still open the attached file.
void AttachmentForm::OwnSetup() {
  openRelations({&core::Consultas::def(), &core::Pacientes::def()});
  if (viewing()) {
    control("?PICKFILE")->setEnabled(false);
  }
  refresh();
}

// Order matters because the patient key comes from the consultation just fetched. If the
// attachment's consultation is not found, the patient lookup uses whatever code the consultation
// buffer then holds.
void AttachmentForm::refresh() {
  core::CON().Cod_Consulta = core::ADJ().Cod_Consulta;
  core::access(core::Consultas::def()).fetchOrClear(core::Consultas::CON01);
  core::PAC().Cod_Paciente = core::CON().Cod_Paciente;
  core::access(core::Pacientes::def()).fetchOrClear(core::Pacientes::PAS_001);
  control<QLineEdit>("?PAC:NOMBRE")->setText(rt::toQString(core::PAC().Nombre.clipped()));
  control<QLineEdit>("?CON:FECHA")->setText(core::shownDate(core::CON().Fecha));
  control<QLineEdit>("?CON:MOTIVO")->setText(rt::toQString(core::CON().Motivo.clipped()));
}

// Update copies what is typed into the record before the path changes, so the Display at the end
// redraws the other fields as they were typed.
void AttachmentForm::pickFile() {
  Update();
  rt::FileRequest request;
  request.title = "Seleccione el Archivo Adjunto";
  request.current = GLO::DirectorioAdjuntos;
  request.masks = "Todos los archivos|*.*|";
  std::string name;
  // Whatever chooseFileInto wrote into name is ignored when it reports no choice.
  if (!rt::chooseFileInto(request, name)) return;  // left without a choice: the path stays
  // A name the field cannot hold whole, or one whose characters the runtime
  // text could not keep, would name another file.
  std::error_code error;
  // exists is given an error_code, so a path it cannot check yields false instead of throwing. The
  // length test runs first and short-circuits: a 300-character name is refused without touching
  // the filesystem.
  const bool keeps =
      name.size() <= kPathWidth && std::filesystem::exists(rt::resolvePath(name), error);
  if (!keeps) {
    rt::showMessage({kPathRefused,
                     "Archivo Adjunto",
                     rt::MessageIcon::Warning,
                     rt::button::Ok,
                     {},
                     rt::button::Ok});
    return;
  }
  // Reached only when both checks pass; Display then shows the new path.
  core::ADJ().Archivo_Adjunto = name;
  Display();
}

// The base handler runs first and any non-benign result is passed through unchanged; only then are
// the two buttons told apart by object name.
int AttachmentForm::TakeAccepted() {
  if (int r = core::RecordForm::TakeAccepted(); r != rt::level::Benign) return r;
  QWidget* accepted = field();
  if (accepted == nullptr) return rt::level::Benign;
  const std::string name = rt::fromQString(accepted->objectName());
  if (name == "?PICKFILE") {
    pickFile();
  } else if (name == "?OPENFILE") {
    Update();
    // Update first, so a path typed by hand but not yet in the record is the one opened.
    core::AbrirArchivoAdjunto(core::ADJ().Archivo_Adjunto.view());
  }
  return rt::level::Benign;
}

// Runs the form as its own window and returns runWindow's result.
int FormularioAdjuntos() { return core::runWindow<AttachmentForm>(); }

}  // namespace practice
