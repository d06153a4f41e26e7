/*
 * A record form for one sheet record: its validity dates, description and consultation and
 * overbooking durations are bound to the PLA record. A list below holds the weekday hour rows of
 * PlanillaHorarios that carry the sheet's code. buildWindow lays out the page and binds the
 * entries; OwnSetup opens two related tables and sets up the ListBrowser. The browser then gets
 * the first chance at every event and accepted control. A sheet inserted by this form and still
 * pending at the end (newSheetLeft) has its stored rows and itself removed in one transaction, in
 * TakeEnding or Kill, before the base form finishes.
 */
#include "practice/schedule_sheet_form.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/aids/calendar_popup.h"
#include "core/aids/designed_font.h"
#include "core/aids/window_parts.h"
#include "core/shapes/export_handover.h"
#include "core/tables/clinical_tables.h"
#include "core/tables/held_reads.h"
#include "core/tables/table_managers.h"
#include "core/tables/table_messages.h"
#include "platform/base/cp_literal.h"
#include "platform/base/runtime_errors.h"
#include "platform/data/database.h"
#include "platform/data/table.h"
#include "platform/ui/windows/control_kinds.h"
#include "platform/ui/windows/dialog_units.h"
#include "platform/ui/windows/qt_text.h"
#include "practice/window_parts.h"

namespace practice {
namespace {

using core::ColumnAlign;
using core::ListColumn;
namespace request = core::request;
using parts::shown;
using parts::trimmedRight;

// The base title; OwnSetup replaces it when inserting or changing.
constexpr char kTitle[] = "Actualizando un Registro de Planilla";

// Builds a line edit with its object name, input picture and tooltip.
QLineEdit* entry(QWidget* parent, const char* name, const char* picture, const char* tip) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(name);
  rt::setPicture(e, picture);
  e->setToolTip(rt::toQString(tip));
  return e;
}

// TakeAccepted tells the two date pickers apart by the name given here.
QToolButton* calendarButton(QWidget* parent, const char* name) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setIcon(parent->style()->standardIcon(QStyle::SP_FileDialogDetailedView));
  b->setToolTip("Elija Fecha");
  return b;
}

}  // namespace

// The drop-down choices for the day cell, starting on Monday.
const std::vector<std::string>& weekdayNames() {
  static const std::vector<std::string> names{"Lunes",   "Martes",    "Miércoles"_cp, "Jueves",
                                              "Viernes", "Sábado"_cp, "Domingo"};
  return names;
}

// Day numbers run from 1 for Domingo to 7 for Sábado, and trailing spaces are ignored. For
// example, "Lunes   " gives 2; a name that matches nothing gives nullopt.
std::optional<int> weekdayNumber(std::string_view name) {
  static const char* const byNumber[] = {"",       "Domingo", "Lunes",    "Martes", "Miércoles"_cp,
                                         "Jueves", "Viernes", "Sábado"_cp};
  const std::string text = trimmedRight(name);
  for (int n = 0; n < 8; ++n) {
    if (text == byNumber[n]) return n;
  }
  return std::nullopt;
}

ScheduleSheetForm::ScheduleSheetForm()
    : RecordForm("FormularioPLanilla", core::Planilla::def(), false) {}

ScheduleSheetForm::~ScheduleSheetForm() = default;

QWidget* ScheduleSheetForm::buildWindow() {
  const auto [window, sheet, general] = core::formSheet(kTitle, "General");
  const rt::DialogUnits units = rt::DialogUnits::of(window);

  auto* from = entry(general, "?PLA:FECVIGENCIADESDE", "@d6",
                     "Fecha en que comienza la vigencia de ésta planilla"_cp);
  auto* to = entry(general, "?PLA:FECVIGENCIAHASTA", "@d17",
                   "Fecha en que termina la vigencia de ésta planilla"_cp);
  for (QLineEdit* date : {from, to}) date->setMaximumWidth(units.x(55));
  auto* description = entry(general, "?PLA:DSCPLANILLA", "@s40", "Descripción de la planilla"_cp);
  // The length limit matches the @s40 picture.
  description->setMaxLength(40);
  auto* consultation =
      entry(general, "?PLA:DURCONSULTA", "@T1", "Duración estimada de la consulta"_cp);
  auto* overbooking =
      entry(general, "?PLA:DURSOBRETURNO", "@t1", "Duración estimada del Sobreturno"_cp);
  for (QLineEdit* time : {consultation, overbooking}) time->setMaximumWidth(units.x(35));

  auto* grid = new QGridLayout;
  // Each label is put in the grid and given its entry as buddy, so its mnemonic focuses that
  // entry.
  auto prompt = [&](const char* text, QWidget* buddy, int row, int column) {
    auto* label = new QLabel(rt::toQString(text), general);
    label->setBuddy(buddy);
    grid->addWidget(label, row, column);
  };
  // Packs an entry and its companion at the left of one grid cell, with the stretch after them.
  auto pair = [&](std::initializer_list<QWidget*> widgets) {
    auto* box = new QHBoxLayout;
    box->setContentsMargins(0, 0, 0, 0);
    for (QWidget* w : widgets) box->addWidget(w);
    box->addStretch();
    return box;
  };
  prompt("Vigencia Desde:", from, 0, 0);
  grid->addLayout(pair({from, calendarButton(general, "?CALENDAR")}), 0, 1);
  prompt("Hasta:", to, 0, 2);
  grid->addLayout(pair({to, calendarButton(general, "?CALENDAR:2")}), 0, 3);
  prompt("Descripción:"_cp, description, 1, 0);
  grid->addWidget(description, 1, 1, 1, 3);
  prompt("Duración Consulta:"_cp, consultation, 2, 0);
  grid->addLayout(pair({consultation, new QLabel("(HH:MM)", general)}), 2, 1);
  prompt("Sobreturno:", overbooking, 2, 2);
  grid->addLayout(pair({overbooking, new QLabel("(HH:MM)", general)}), 2, 3);
  // Only the last column stretches, so the entries keep their set widths.
  grid->setColumnStretch(3, 1);

  auto* list = new QTableView(general);
  list->setObjectName("?List");
  list->setMinimumSize(units.size(270, 90));
  auto* listButtons = new QHBoxLayout;
  listButtons->addWidget(core::namedButton(general, "?EXPORTAR", "E&xportar"));
  listButtons->addStretch();
  listButtons->addWidget(core::namedButton(general, "?Insert", "&Agregar", "Agregar un Registro"));
  listButtons->addWidget(
      core::namedButton(general, "?Change", "&Modificar", "Modificar el Registro resaltado"));
  listButtons->addWidget(
      core::namedButton(general, "?Delete", "&Borrar", "Borrar el Registro resaltado"));
  auto* generalLayout = new QVBoxLayout(general);
  generalLayout->addLayout(grid);
  generalLayout->addWidget(list, 1);
  generalLayout->addLayout(listButtons);

  core::sheetAndButtons(window, sheet, {.okTip = "Acepta y cierra."});

  fields().bind(from, "PLA:FecVigenciaDesde", 4);
  fields().bind(to, "PLA:FecVigenciaHasta", 5);
  fields().bind(description, "PLA:DscPlanilla", 2);
  fields().bind(consultation, "PLA:DurConsulta", 6);
  fields().bind(overbooking, "PLA:DurSobreturno", 7);
  return window;
}

void ScheduleSheetForm::OwnSetup() {
  // The titles follow the request; any other request keeps kTitle.
  if (REQUEST == request::Insert) window()->setWindowTitle("Agregando Registro");
  if (REQUEST == request::Change) window()->setWindowTitle("Modificando Registro");
  // The tables a sheet's neighbours live in, opened with the form as the
  // program always has.
  consultationsOpened_ = core::relate(core::Consultas::def()).open() == core::level::Benign;
  copiesOpened_ = core::relate(core::Copia_Planillas::def()).open() == core::level::Benign;

  auto* list = control<QTableView>("?List");
  weekdays_ = std::make_unique<core::ListBrowser>(*this, list, core::PlanillaHorarios::def());
  core::ListBrowser& b = *weekdays_;
  b.AddSortOrder("", core::PlanillaHorarios::PLH03);
  // The range lambda reads PLA().CodPlanilla on each call, so the list always follows the sheet
  // now in the buffer.
  b.SetRange([] { return static_cast<std::int64_t>(core::PLA().CodPlanilla); });
  b.AddColumn(shown("PLH:DiaSemanaDsc", "Día"_cp, "@s10", 65));
  b.AddColumn(shown("PLH:HrEntrada1", "Hr Entrada 1", "@T1", 48, ColumnAlign::Right));
  b.AddColumn(shown("PLH:HrSalida1", "Hr Salida 1", "@T1", 48, ColumnAlign::Right));
  b.AddColumn(shown("PLH:HrEntrada2", "Hr Entrada 2", "@T1", 48, ColumnAlign::Right));
  b.AddColumn(shown("PLH:HrSalida2", "Hr Salida 2", "@T1", 46, ColumnAlign::Right));
  // The hidden columns carry the row's key, its sheet and its day number.
  b.AddHiddenColumn("PLH:CodInterno");
  b.AddHiddenColumn("PLH:CodPlanilla");
  b.AddHiddenColumn("PLH:DiaSemanaNro");
  core::CellEditor weekday;
  weekday.choices = weekdayNames();
  weekday.dropWidth = 100;
  weekday.required = true;
  // Keeps the hidden day number in step with the chosen name. For example, "Martes" stores 3; a
  // name that matches nothing leaves the number as it was.
  weekday.changed = [](const std::string& text) {
    if (const std::optional<int> number = weekdayNumber(text)) {
      core::PLH().DiaSemanaNro = static_cast<std::uint16_t>(*number);
    }
  };
  // Editor columns count from 1: column 1 is the day and columns 2 to 5 are the four hours.
  b.SetCellEditor(1, std::move(weekday));
  for (int column = 2; column <= 5; ++column) b.SetCellEditor(column, core::CellEditor{});
  // The browser handles these buttons itself through TakeAccepted.
  b.INSERTCONTROL = control("?Insert");
  b.CHANGECONTROL = control("?Change");
  b.DELETECONTROL = control("?Delete");
  b.EXPORTCONTROL = control("?EXPORTAR");
  list->setGridStyle(Qt::SolidLine);
  list->setStyleSheet("QTableView { gridline-color: #d3d3d3; }");
  // The list keeps Enter, Tab and the arrows for its cells.
  keyNavigator().Exclude(list);
  b.ResetView();
}

int ScheduleSheetForm::TakeEvent() {
  // The browser sees each event first; only what it does not take reaches the form.
  if (weekdays_ && weekdays_->TakeEvent()) return rt::level::Benign;
  return RecordForm::TakeEvent();
}

int ScheduleSheetForm::TakeAccepted() {
  QWidget* accepted = field();
  // The browser sees each accepted control first, its own buttons and list included.
  if (weekdays_ && accepted != nullptr && weekdays_->TakeAccepted(accepted)) {
    return rt::level::Benign;
  }
  const std::string name = accepted ? rt::fromQString(accepted->objectName()) : std::string();
  if (name == "?CALENDAR" || name == "?CALENDAR:2") {
    Update();
    // The "?CALENDAR" button sets the start date and the other sets the end date; the picked date
    // is written straight into that record field.
    const bool start = name == "?CALENDAR";
    auto* date = control<QLineEdit>(start ? "?PLA:FECVIGENCIADESDE" : "?PLA:FECVIGENCIAHASTA");
    const rt::Date picked =
        core::BotonCalendario(*this, date, start ? "Buscar Fecha" : "Bucar Fecha");
    (start ? core::PLA().FecVigenciaDesde : core::PLA().FecVigenciaHasta) = picked;
    return rt::level::Benign;
  }
  if (name == "?EXPORTAR") {
    Update();
    // Export runs only when an open row could be finished and the list has rows.
    if (weekdays_->FinishEdit() && weekdays_->RecordsInView() > 0) {
      core::PrepararExportacion(*weekdays_,
                                core::ExportSpec{12,
                                                 "1,2,3,4,5,",
                                                 {{"Día"_cp, "@s10", 0},
                                                  {"Hr Entrada 1", "@T1", 0},
                                                  {"Hr Salida 1", "@T1", 0},
                                                  {"Hr Entrada 2", "@T1", 0},
                                                  {"Hr Salida 2", "@T1", 0}},
                                                 "Administrator the PlanillaHorarios",
                                                 0},
                                window());
    }
    return rt::level::Benign;
  }
  if ((name == "?OK" || name == "?CANCEL") && weekdays_ && weekdays_->editing()) {
    // A row left open is stored with the sheet, or dropped with the cancel.
    if (name == "?OK" && !weekdays_->FinishEdit()) return rt::level::Benign;
    weekdays_->AbandonEdit();
  }
  return RecordForm::TakeAccepted();
}

bool ScheduleSheetForm::newSheetLeft() {
  // True only when the tables are open, the form was opened to insert, and the primary access
  // still reports a numbered record pending.
  return FILESOPENED != 0 && ORIGINALREQUEST == request::Insert &&
         PRIMARY->access().numberedPending();
}

namespace {

// Says why the new sheet could not be removed: false.
bool refuseRemoval(int rc) {
  if (rt::errorCode() != rc) rt::setError(rc);  // a read given up on or failed
  core::showTableMessage(
      core::TableMessage::DeleteFailed,
      core::MessageFill().File(core::Planilla::def().label).ErrorText(core::currentErrorText()));
  return false;
}

}  // namespace

bool ScheduleSheetForm::removeNewSheet() {
  // The rows stored for the new sheet and the sheet itself go in one
  // transaction: a sheet without dates would stay otherwise, refused by its
  // rows, and its blank start would block every new sheet of the physician.
  rt::Table& rows = core::PlanillaHorarios::table();
  rt::Table& sheets = table();
  const std::uint32_t code = core::PLA().CodPlanilla;
  // The sheet's position is taken before the row reads, so the sheet can be fetched again inside
  // the transaction.
  const std::int64_t position = sheets.position();
  rows.clear();
  core::PLH().CodPlanilla = code;
  // The error a read that found no answer leaves for the message.
  const auto readError = [](rt::Fetch read) {
    if (read == rt::Fetch::Held) return rt::error::FileLocked;
    return rt::errorCode() != 0 ? rt::errorCode() : rt::error::UnknownError;
  };
  // This first probe waits out holds outside the transaction. Absent means no rows are stored for
  // the sheet.
  const rt::Fetch first = core::fetchWaitingOut(rows, core::PlanillaHorarios::PLH02);
  if (first == rt::Fetch::Absent) return true;  // none: the shape removes it
  // Rows that could not be read may be there: the sheet stays with them.
  if (first != rt::Fetch::Found) return refuseRemoval(readError(first));
  // One transaction, run whole again from its begin after another
  // workstation's hold (a read inside it answers Held at once).
  const int rc = core::transactionWaitingOut(
      core::Planilla::def().label,
      [&]() -> int {
        // The first row of the sheet is fetched again on every pass and removed, until none is
        // left. For example, three rows mean three removes and then Absent.
        for (;;) {
          rows.clear();
          core::PLH().CodPlanilla = code;
          // Inside the transaction a hold is not waited here: the whole removal is.
          const rt::Fetch found = rows.fetch(core::PlanillaHorarios::PLH02);
          if (found == rt::Fetch::Absent) break;
          if (found != rt::Fetch::Found) return readError(found);
          if (const int step = rows.remove()) return step;
        }
        // The sheet is fetched again by its saved position, then removed in the same transaction.
        if (sheets.fetchPosition(position) != rt::Fetch::Found) return rt::errorCode();
        return sheets.remove();
      },
      core::HeldAccess::Remove);
  if (rc == 0) {
    PRIMARY->access().forgetNumbered();
    return true;
  }
  // A hold the person gave up on was asked about already.
  if (rc == rt::error::FileLocked) return false;
  return refuseRemoval(rc);
}

// The rows go first: the shape's removal of the sheet is refused while it
// has rows.
int ScheduleSheetForm::TakeEnding() {
  // A sheet that could not be removed returns Notify instead of letting the base form end.
  if (newSheetLeft() && !removeNewSheet()) return rt::level::Notify;
  return RecordForm::TakeEnding();
}

int ScheduleSheetForm::Kill() {
  // The removal is tried again here and its result is ignored. The browser is dropped before the
  // related tables are closed.
  if (newSheetLeft()) removeNewSheet();
  weekdays_.reset();
  if (copiesOpened_) core::relate(core::Copia_Planillas::def()).close();
  if (consultationsOpened_) core::relate(core::Consultas::def()).close();
  copiesOpened_ = consultationsOpened_ = false;
  return RecordForm::Kill();
}

// Runs a ScheduleSheetForm through core::runWindow and returns its result.
int FormularioPLanilla() { return core::runWindow<ScheduleSheetForm>(); }

}  // namespace practice
