/*
 * Edits one appointment record of the Turnos table in a tabbed form. When the form completes with
 * a changed attention order, it can renumber the rest of that physician's day. PrimeUpdate fills a
 * new record from the planner's globals and the day sheet. OwnSetup fills the read-only lookups,
 * the type list and the consultation list, and TakeEvent and TakeAccepted keep the record, the
 * derived Confirmado flag and the controls' states in step after every event. A new regular
 * appointment is written only through the write rule slotTakenElsewhere, and FormularioTurnos runs
 * the form and then offers ReacomodarOrdenAtencion.
 */
#include "practice/appointment_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "core/aids/designed_font.h"
#include "core/aids/main_services.h"
#include "core/aids/window_parts.h"
#include "core/frame/globals.h"
#include "core/tables/catalog_tables.h"
#include "core/tables/clinical_tables.h"
#include "core/tables/held_reads.h"
#include "core/tables/table_managers.h"
#include "core/tables/table_messages.h"
#include "platform/base/cp_literal.h"
#include "platform/base/fixed_width_text.h"
#include "platform/base/message_hook.h"
#include "platform/base/picture.h"
#include "platform/base/procedures.h"
#include "platform/base/runtime_errors.h"
#include "platform/data/database.h"
#include "platform/data/record_buffer.h"
#include "platform/data/table.h"
#include "platform/ui/windows/control_colors.h"
#include "platform/ui/windows/dialog_units.h"
#include "platform/ui/windows/picture_validator.h"
#include "platform/ui/windows/qt_text.h"
#include "practice/planner_day.h"

namespace practice {

using core::request::Change;
using core::request::Insert;

namespace {

// orderAccepted shows this pair when it refuses an order below the next one to attend;
// FormularioTurnos asks kOrderChanged before any renumbering.
constexpr auto& kOrderTooLow =
    "No puede asignar un Nro. de Atención con un valor|inferior al próximo turno a atender..."_cp;
constexpr auto& kOrderTooLowTitle = "Error en el Nº del Atención"_cp;
constexpr auto& kOrderChanged =
    "El Nº de Orden de Atención ha variado.|Desea reacomodar los restantes turnos?"_cp;
constexpr auto& kOrderTitle = "Orden de Atención"_cp;
// Shared by both refusals of slotTakenElsewhere: the slot found taken and the slot that could not
// be read.
constexpr auto& kSlotTakenTitle = "Horario ya reservado";

// The type list: what it shows and what is stored.
constexpr std::pair<const char*, const char*> kTypes[] = {
    {"Turno", "TUR"}, {"SobreTurno", "STU"}, {"Reunion", "REU"}, {"Libre", "LIB"}, {"Otro", "OTR"}};

// These are handed to the lookup descriptions uncalled, so each table definition is asked for only
// where a LookupField calls it.
const rt::TableDef& patients() { return core::Pacientes::def(); }
const rt::TableDef& plans() { return core::Coberturas_Medicas::def(); }

// TakeAccepted compares the accepted control's object name with the entry and button names of
// these two descriptions to route it to lookUp, and lookUp tells the patient lookup apart by this
// object's address.
const core::LookupField kPatientLookup{
    "?TUR:COD_PACIENTE", "?LOOKUPPACIENTE",        "TUR:Cod_Paciente", patients,
    "PAC:Cod_Paciente",  core::Pacientes::PAS_001, "ExaminarPacientes"};
const core::LookupField kCoverageLookup{"?TUR:COD_COBERTURA", "?LOOKUPCOBERTURA",
                                        "TUR:Cod_Cobertura",  plans,
                                        "COB:Cod_Cobertura",  core::Coberturas_Medicas::COB_001,
                                        "ExaminarCoberturas"};

// Drops the trailing blanks of a fixed-width field: "Ana   " becomes "Ana". A field of blanks
// only, or an empty one, gives npos and so an empty text.
QString clippedText(std::string_view text) {
  const std::size_t end = text.find_last_not_of(' ');
  return rt::toQString(end == std::string_view::npos ? std::string_view()
                                                     : text.substr(0, end + 1));
}

// The schedule sheet the day was built from, into the thread's buffer.
void readDaySheet() {
  // Without a sheet code the buffer keeps whatever sheet it held. Otherwise it is cleared and
  // keyed by the code before PLA01 is read, and DuracionSegunPlanilla later takes its durations
  // from it.
  if (GLO::CodPlanilla == 0) return;
  core::Planilla::table().clear();
  core::PLA().CodPlanilla = GLO::CodPlanilla;
  core::access(core::Planilla::def()).fetchOrClear(core::Planilla::PLA01);
}

}  // namespace

AppointmentForm::AppointmentForm()
    : core::RecordForm("FormularioTurnos", core::Turnos::def(), false) {}

AppointmentForm::~AppointmentForm() = default;

// Lays out the General page as a grid with one prompt and its controls per row, then binds the
// entries to their Turnos fields. OwnSetup, showLookups, applyStates and TakeAccepted find
// controls again by the "?" object names given here, so a renamed control must be renamed there
// too.
QWidget* AppointmentForm::buildWindow() {
  const auto [window, sheet, general] = core::formSheet("Formulario de Turnos", "General");
  const rt::DialogUnits units = rt::DialogUnits::of(window);
  auto* grid = new QGridLayout(general);
  int row = 0;
  // Each call fills the next grid row. The hand-made consultation and notes rows below advance the
  // same counter.
  auto line = [&](const char* prompt, QWidget* buddy, std::initializer_list<QWidget*> controls,
                  bool stretch = false) {
    core::addFormLine(grid, row++, prompt, buddy, controls, stretch);
  };
  // The cap is in dialog units, so it follows the window's font. The entry is returned so a
  // creation can be wrapped in place.
  auto narrow = [&](QLineEdit* e, int width) {
    e->setMaximumWidth(units.x(width));
    return e;
  };
  auto lookupButton = [&](const char* name) {
    auto* b = core::namedButton(general, name, "...");
    b->setMaximumWidth(units.x(14));
    return b;
  };

  QLineEdit* physician = core::shownEntry(general, "?TUR:COD_MEDICO");
  narrow(physician, 30);
  line("Médico:"_cp, physician,
       {physician, core::shownEntry(general, "?MDC:NOMBRE"),
        core::shownEntry(general, "?ESP:DESCRIPCION")});
  auto* confirmed = new QCheckBox("&Confirmado", general);
  confirmed->setObjectName("?TUR:CONFIRMADO");
  confirmed->setToolTip("Marca que indica que el turno ha sido confirmado");
  auto* unavailable = new QCheckBox("No Disponible", general);
  unavailable->setObjectName("?TUR:NODISPONIBLE");
  unavailable->setToolTip(rt::toQString("Indica que el turno no está disponible"_cp));
  // Each item shows its text and carries the stored code as data. typeToList and typeFromList go
  // through findData and currentData, so only the codes must match the table.
  auto* type = new QComboBox(general);
  type->setObjectName("?TUR:TIPO");
  for (const auto& [text, code] : kTypes) type->addItem(text, QString(code));
  QLineEdit* number = core::shownEntry(general, "?TUR:NRO_ABSOLUTO");
  // A floor as well as the cap below: the number keeps at least 40 units when its row is squeezed.
  number->setMinimumWidth(units.x(40));
  narrow(number, 50);
  auto* typeLabel = new QLabel("Tipo de Turno:", general);
  typeLabel->setBuddy(type);
  line("", confirmed, {confirmed, unavailable, typeLabel, type, number}, true);
  // Read-only here, because PrimeUpdate sets the date from the planner or the stored record
  // already holds it.
  QLineEdit* date = narrow(core::namedEntry(general, "?TUR:FECHA", 10, "Fecha del Turno"), 50);
  date->setReadOnly(true);
  auto* weekday = new QLabel(general);
  weekday->setObjectName("?LOC:DIASEMANA");
  QLineEdit* time =
      narrow(core::namedEntry(general, "?TUR:HORA", 5, "Hora estimada de la consulta"), 30);
  QLineEdit* length =
      narrow(core::namedEntry(general, "?TUR:DURACION", 5, "Duración del Turno"_cp), 30);
  line(
      "Fecha:", date,
      {date, weekday, new QLabel("Hora:", general), time, new QLabel("Duracion:", general), length},
      true);
  QLineEdit* patient = narrow(core::namedEntry(general, "?TUR:COD_PACIENTE", 6), 30);
  QLineEdit* name = core::namedEntry(general, "?TUR:NOMBRE", 90);
  line("Paciente:", patient, {patient, lookupButton("?LOOKUPPACIENTE"), name});
  QLineEdit* phone = core::namedEntry(general, "?TUR:TELEFONO", 90);
  QLineEdit* order = narrow(
      core::namedEntry(general, "?TUR:NRO_ORDEN_ATENCION", 3, "Nº de Orden para Atención"_cp), 24);
  line("Teléfono:"_cp, phone, {phone, new QLabel("Nro Ord:", general), order});
  QLineEdit* address = core::shownEntry(general, "?PAC:DIRECCION");
  QLineEdit* postal = narrow(core::shownEntry(general, "?PAC:COD_POSTAL"), 30);
  line("", address, {address, postal, core::shownEntry(general, "?LOC:NOMBRELOCALIDAD")});
  QLineEdit* coverage = narrow(core::namedEntry(general, "?TUR:COD_COBERTURA", 5), 30);
  line("Cobertura:", coverage,
       {coverage, lookupButton("?LOOKUPCOBERTURA"), core::shownEntry(general, "?COB:DESCRIPCION")});
  QLineEdit* motive = core::namedEntry(general, "?TUR:MOTIVO", 80);
  line("Motivo:", motive, {motive});
  QLineEdit* copay = narrow(
      core::namedEntry(general, "?TUR:COSEGURO", 13, "Monto del Coseguro abonado por el turno"),
      60);
  line("Coseguro:", copay, {copay}, true);

  // OwnSetup attaches the ListBrowser to this view by its name and makes the button beside it the
  // browser's CHANGECONTROL.
  auto* visits = new QTableView(general);
  visits->setObjectName("?BROWSE:CON");
  visits->setMinimumHeight(units.y(40));
  auto* open =
      core::namedButton(general, "?CHANGE:CON", "&Acceder...", "Modificar el Registro resaltado");
  auto* visitsBox = new QHBoxLayout;
  visitsBox->addWidget(visits, 1);
  visitsBox->addWidget(open, 0, Qt::AlignTop);
  auto* visitsLabel = new QLabel("Consulta:", general);
  visitsLabel->setBuddy(visits);
  grid->addWidget(visitsLabel, row, 0, Qt::AlignTop);
  grid->addLayout(visitsBox, row++, 1);
  auto* notes = new QPlainTextEdit(general);
  notes->setObjectName("?TUR:NOTAS");
  // Tab leaves the notes instead of typing a tab character.
  notes->setTabChangesFocus(true);
  notes->setMinimumHeight(units.y(30));
  auto* notesLabel = new QLabel("Notas:", general);
  notesLabel->setBuddy(notes);
  grid->addWidget(notesLabel, row, 0, Qt::AlignTop);
  grid->addWidget(notes, row++, 1);
  // The control column takes all extra width, and the prompt column keeps its natural size.
  grid->setColumnStretch(1, 1);

  // The status text stands at the left of the buttons.
  QHBoxLayout* buttons = core::sheetAndButtons(window, sheet);
  auto* status = new QLabel(window);
  status->setObjectName("?STATUS");
  buttons->insertWidget(0, status);
  // Giving the window a size of its own sets WA_Resized, so WindowShow::open does not size it by
  // its contents. It opens at 330 by 250 dialog units, bounded to the screen's area.
  window->resize(units.x(330), units.y(250));

  fields().bind(physician, "TUR:Cod_Medico");
  fields().bind(confirmed, "TUR:Confirmado", 1);
  fields().bind(unavailable, "TUR:NoDisponible", 2);
  fields().bind(number, "TUR:Nro_Absoluto");
  rt::setPicture(number, "@P###-###P");
  fields().bind(date, "TUR:Fecha", 3);
  rt::setPicture(date, "@d17");
  fields().bind(time, "TUR:Hora", 4);
  rt::setPicture(time, "@t7");
  fields().bind(length, "TUR:Duracion", 5);
  rt::setPicture(length, "@t7");
  fields().bind(patient, "TUR:Cod_Paciente", 6);
  rt::setPicture(patient, "@n6");
  fields().bind(name, "TUR:Nombre", 7);
  fields().bind(phone, "TUR:Telefono", 8);
  fields().bind(order, "TUR:Nro_Orden_Atencion", 9);
  rt::setPicture(order, "@n3");
  fields().bind(coverage, "TUR:Cod_Cobertura", 10);
  rt::setPicture(coverage, "@n5");
  fields().bind(motive, "TUR:Motivo", 11);
  fields().bind(copay, "TUR:Coseguro", 12);
  rt::setPicture(copay, "@N$(13.2)");
  fields().bind(notes, "TUR:Notas");
  // Ties the patient and coverage entries and their "..." buttons to the Pacientes and
  // Coberturas_Medicas tables.
  bindLookup(kPatientLookup);
  bindLookup(kCoverageLookup);
  return window;
}

// Takes the duration from the day sheet in PLA: the overbooking duration for type STU and the
// consultation duration for every other type. PLA must therefore hold the day's sheet before this
// runs.
void AppointmentForm::DuracionSegunPlanilla() {
  core::TurnosBuffer& tur = core::TUR();
  const bool over = tur.Tipo == "STU";
  tur.Duracion = over ? core::PLA().DurSobreturno : core::PLA().DurConsulta;
  // An existing appointment keeps its slot: the planner's chosen row may be
  // another day's.
  if (REQUEST == Insert) {
    // On insert, an overbooking gets the slot number ProximoSobreturno derives from the planner's
    // slot, and any other type takes the planner's slot number as it is.
    tur.Nro_Absoluto = over ? ProximoSobreturno(static_cast<std::int32_t>(GLO::NroAbsolutoTurno))
                            : GLO::NroAbsolutoTurno;
  }
  core::DebugTrace("TUR:Duracion -> " + rt::format(static_cast<double>(tur.Duracion), "@T1"));
}

// Returns the message that refuses the write, or none to let it go. It runs as the write rule
// PrimeUpdate sets, so only for an inserted record.
std::optional<rt::MessageRequest> AppointmentForm::slotTakenElsewhere() {
  // Read only where no other workstation's write comes between the reading
  // and the insert: a reading before it could be out of date by then.
  const core::TurnosBuffer& tur = core::TUR();
  // An appointment of type STU, LIB, REU or OTR, one without a slot number, and any write outside
  // an open transaction are never refused here.
  if (!rt::transactionIsOpen() || tur.Tipo.clipped() != "TUR" || tur.Nro_Absoluto == 0)
    return std::nullopt;
  const std::string hour(rt::clip(rt::format(static_cast<double>(tur.Hora), "@t7")));
  // The appointments the day showed on the slot: one the person saw there
  // (and booked over, the type changed back to a regular one) is a double
  // booking chosen, not one another workstation made meanwhile.
  std::set<std::uint32_t> shown;
  // Day rows with code 0 are empty slots and are skipped; only rows with the same slot number
  // count.
  for (const DayRow& row : QTU()) {
    if (row.COD_TURNO != 0 && row.NRO_ABSOLUTO == tur.Nro_Absoluto) shown.insert(row.COD_TURNO);
  }
  // The copy buffer gets the date, physician and slot, the key TUR06 is set from it, and the range
  // of 3 bounds the walk to those fields.
  rt::Table& slot = core::Copia_Turnos::table();
  slot.clear();
  core::TurnosBuffer& other = core::C_TUR();
  other.Fecha = tur.Fecha;
  other.Cod_Medico = tur.Cod_Medico;
  other.Nro_Absoluto = tur.Nro_Absoluto;
  slot.setFromBuffer(core::Copia_Turnos::TUR06);
  slot.setRange(3);
  for (;;) {
    const rt::Step step = slot.next();
    if (step == rt::Step::End) return std::nullopt;
    if (step != rt::Step::Record) {
      // Not known to be free: never booked twice unseen.
      return rt::MessageRequest{"No se pudo leer si el horario " + hour +
                                    " ya fue reservado en otro puesto (" +
                                    core::currentErrorText() + "): este turno no se guardó."_cp,
                                kSlotTakenTitle,
                                rt::MessageIcon::Error,
                                rt::button::Ok,
                                {},
                                rt::button::Ok};
    }
    // The record being written and every appointment the person saw on the slot are passed over.
    if (other.Cod_Turno == tur.Cod_Turno || shown.count(other.Cod_Turno) != 0) continue;
    // Another regular appointment or an entry marked unavailable refuses the write. An
    // overbooking, meeting or free entry on the same slot does not.
    if (other.Tipo.clipped() == "TUR" || other.NoDisponible != 0) {
      return rt::MessageRequest{"El horario " + hour +
                                    " ya fue reservado en otro puesto: este turno no se "
                                    "guardó.|Puede cambiar el Tipo de Turno a SobreTurno, o "
                                    "cancelar y elegir otro horario."_cp,
                                kSlotTakenTitle,
                                rt::MessageIcon::Warning,
                                rt::button::Ok,
                                {},
                                rt::button::Ok};
    }
  }
}

int AppointmentForm::PrimeUpdate() {
  // A change, or a base priming that did not succeed, returns the base result without the steps
  // below.
  if (int r = core::RecordForm::PrimeUpdate(); r != rt::level::Benign || REQUEST != Insert)
    return r;
  // Stored only on a slot nobody booked meanwhile (a regular appointment).
  setWriteRule([this] { return slotTakenElsewhere(); });
  // The code the standard priming reserved stays the appointment's.
  core::TurnosBuffer& tur = core::TUR();
  const std::uint32_t code = tur.Cod_Turno;
  // The whole record is cleared, so nothing from the standard priming stays. Then the reserved
  // code and the planner's choice of date, hour, physician and type go in.
  rt::clearRecord(core::Turnos::def(), primaryTable().buffer());
  tur.Cod_Turno = code;
  tur.Fecha = GLO::FechaTurno;
  tur.Hora = GLO::HoraTurno;
  tur.Cod_Medico = GLO::CodMedicoTurno;
  tur.Tipo = GLO::TipoTurno;
  // One above the planner's row index: index 0 gives order 1, and index 4 gives 5.
  tur.Nro_Orden = static_cast<std::uint8_t>(GLO::IndiceTurno + 1);
  // The sheet is read before the duration is set, because DuracionSegunPlanilla reads it from PLA.
  readDaySheet();
  DuracionSegunPlanilla();
  return rt::level::Benign;
}

void AppointmentForm::OwnSetup() {
  openRelations({&core::Consultas::def(), &core::Copia_Turnos::def(), &core::Planilla::def(),
                 &core::Pacientes::def(), &core::Coberturas_Medicas::def(),
                 &core::Localidades::def(), &core::Medicos::def(), &core::Especialidades::def()});
  // Any request other than insert or change, such as viewing, leaves the status blank.
  control<QLabel>("?STATUS")->setText(REQUEST == Insert   ? "Agregando Registro"
                                      : REQUEST == Change ? "Modificando Registro"
                                                          : "");
  // TakeEvent compares against the type kept here, so the duration is recomputed only on a real
  // type change. orderAccepted and FormularioTurnos compare against the opening order.
  typeSeen_ = std::string(core::TUR().Tipo.clipped());
  openingOrder_ = core::TUR().Nro_Orden_Atencion;
  control<QLabel>("?LOC:DIASEMANA")
      ->setText(rt::toQString("(" + RecuperaDscDia(core::TUR().Fecha) + ")"));
  // An insert read the sheet already in PrimeUpdate.
  if (REQUEST != Insert) readDaySheet();
  typeToList();

  auto* list = control<QTableView>("?BROWSE:CON");
  consultationList_ = std::make_unique<core::ListBrowser>(*this, list, core::Consultas::def());
  core::ListBrowser& c = *consultationList_;
  c.AddSortOrder({}, core::Consultas::CON07);
  // The range is given as a function of TUR's current code, not as a fixed value, so the list
  // shows only this appointment's consultations.
  c.SetRange([] { return static_cast<std::int64_t>(core::TUR().Cod_Turno); });
  // Two columns without headings (the titles only make them columns).
  c.AddColumn(core::ListColumn{"CON:Fecha", " ", "@d17", 0, 50});
  c.AddColumn(core::ListColumn{"CON:Motivo", "  ", "@s120", 0, 120});
  c.AddHiddenColumn("CON:Cod_Consulta");
  c.AddHiddenColumn("CON:Cod_Turno");
  c.CHANGECONTROL = control("?CHANGE:CON");
  c.ASKPROCEDURE = 1;
  // Opening a consultation runs FormularioConsultas with the request while this record is kept.
  // The recount and state refresh afterwards make the first consultation added lock the patient at
  // once.
  c.askProcedure = [this](int request) {
    const int answer = callKeepingRecord([request] {
      rt::ThreadRequest() = static_cast<std::uint8_t>(request);
      return rt::callProcedure("FormularioConsultas", {"1"});
    });
    countConsultations();
    applyStates();
    return answer;
  };
  c.ResetView();
  list->horizontalHeader()->hide();
  countConsultations();
  showLookups();
  applyStates();
}

void AppointmentForm::countConsultations() {
  // Counted from the table, so that an appointment whose consultation exists
  // locks its patient from the first load.
  consultations_ = 0;
  // A record without a code (0) has no consultations, and nothing is read.
  if (core::TUR().Cod_Turno == 0) return;
  rt::Table& visits = core::Copia_Consultas::table();
  const auto appointment = core::TUR().Cod_Turno;
  // The first function sets up the read and zeroes the count each time it runs, so a walk that
  // starts over never counts a record twice. The second function counts one record and returns
  // true to go on.
  const rt::Step step = core::walkWaitingOut(
      visits,
      [&] {
        visits.clear();
        core::C_CON().Cod_Turno = appointment;
        visits.setFromBuffer(core::Copia_Consultas::CON07);
        visits.setRange(1);
        consultations_ = 0;
      },
      [&] {
        ++consultations_;
        return true;
      });
  // Not read to the end (a hold the person gave up on, or a failure): the
  // appointment may well have consultations, and its patient stays locked
  // as for one that has.
  if (step != rt::Step::End) consultations_ = std::max(consultations_, 1);
}

void AppointmentForm::typeToList() {
  auto* list = control<QComboBox>("?TUR:TIPO");
  const QString code = rt::toQString(core::TUR().Tipo.clipped());
  // An empty type leaves the index at -1, so the list shows no selection and typeFromList then
  // leaves Tipo alone.
  int index = list->findData(code);
  if (index < 0 && !code.isEmpty()) {
    list->addItem(code, code);  // a stored type the list does not offer still shows
    index = list->count() - 1;
  }
  list->setCurrentIndex(index);
}

void AppointmentForm::typeFromList() {
  auto* list = control<QComboBox>("?TUR:TIPO");
  // With no selection (index -1), the record's type is not overwritten.
  if (list->currentIndex() >= 0) core::TUR().Tipo = rt::fromQString(list->currentData().toString());
}

// Related records are read in this order because each key comes from the record before it: the
// locality by the patient's postal code, and the specialty by the physician's. Their texts then
// fill the read-only entries.
void AppointmentForm::showLookups() {
  auto fetch = [](const rt::TableDef& def, int key) { core::access(def).fetchOrClear(key); };
  core::COB().Cod_Cobertura = core::TUR().Cod_Cobertura;
  fetch(core::Coberturas_Medicas::def(), core::Coberturas_Medicas::COB_001);
  core::PAC().Cod_Paciente = static_cast<std::uint16_t>(core::TUR().Cod_Paciente);
  // PAC's code is 16 bits wide, so a code above 0xFFFF would name another patient (70000 would
  // become 4464). Such a code, or 0, clears the patient instead.
  if (core::TUR().Cod_Paciente == 0 || core::TUR().Cod_Paciente > 0xFFFF)
    core::Pacientes::table().clear();
  else
    fetch(core::Pacientes::def(), core::Pacientes::PAS_001);
  core::LOC().Cod_Postal = core::PAC().Cod_Postal;
  fetch(core::Localidades::def(), core::Localidades::LOC01);
  core::MDC().Cod_Medico = core::TUR().Cod_Medico;
  fetch(core::Medicos::def(), core::Medicos::MDC01);
  core::ESP().Cod_Especialidad = core::MDC().Cod_Especialidad;
  fetch(core::Especialidades::def(), core::Especialidades::ESP01);
  auto set = [this](const char* name, std::string_view text) {
    control<QLineEdit>(name)->setText(clippedText(text));
  };
  set("?COB:DESCRIPCION", core::COB().Descripcion.view());
  set("?PAC:DIRECCION", core::PAC().Direccion.view());
  // A postal code of 0 shows as an empty entry, not as "0".
  control<QLineEdit>("?PAC:COD_POSTAL")
      ->setText(core::PAC().Cod_Postal == 0 ? QString() : QString::number(core::PAC().Cod_Postal));
  set("?LOC:NOMBRELOCALIDAD", core::LOC().NombreLocalidad.view());
  set("?MDC:NOMBRE", core::MDC().Nombre.view());
  set("?ESP:DESCRIPCION", core::ESP().Descripcion.view());
}

// Sets enabled, required and Tab-focus states from the type, the Confirmado flag and the
// consultation count. TakeEvent runs it after every event.
void AppointmentForm::applyStates() {
  core::TurnosBuffer& tur = core::TUR();
  const std::string type(tur.Tipo.clipped());
  const bool confirmed = tur.Confirmado != 0;
  QWidget* patient = control("?TUR:COD_PACIENTE");
  QWidget* coverage = control("?TUR:COD_COBERTURA");
  QWidget* lookups[] = {patient, coverage, control("?LOOKUPPACIENTE"), control("?LOOKUPCOBERTURA")};
  QWidget* name = control("?TUR:NOMBRE");
  QWidget* phone = control("?TUR:TELEFONO");
  QWidget* order = control("?TUR:NRO_ORDEN_ATENCION");
  // ClickFocus keeps a control usable with the mouse but takes it out of the Tab order.
  auto tabbed = [](QWidget* w, bool on) {
    w->setFocusPolicy(on ? Qt::StrongFocus : Qt::ClickFocus);
  };
  if (type == "TUR" || type == "STU") {
    rt::setRequired(patient, confirmed);
    name->setEnabled(!confirmed);
    phone->setEnabled(!confirmed);
    if (type == "TUR") {
      // For a regular appointment, Tab reaches the patient and coverage codes only once it is
      // confirmed.
      tabbed(patient, confirmed);
      tabbed(coverage, confirmed);
      rt::setRequired(order, confirmed && consultations_ == 0);
    }
    for (QWidget* w : lookups) w->setEnabled(true);
  } else if (type == "LIB") {
    for (QWidget* w : lookups) w->setEnabled(false);
  } else if (type == "REU" || type == "OTR") {
    for (QWidget* w : lookups) w->setEnabled(false);
    name->setEnabled(false);
    phone->setEnabled(false);
  }
  control("?TUR:COSEGURO")->setEnabled(confirmed);
  order->setEnabled(confirmed && consultations_ == 0);
  // The order loses its required state in exactly the cases where it is disabled, so a disabled
  // order is never left required.
  if (!confirmed || consultations_ != 0) rt::setRequired(order, false);
  // The patient of an appointment with consultations cannot change.
  if (consultations_ != 0) {
    // Runs after the type's branch, so this lock overrides the lookups that branch enabled, while
    // coverage stays as set.
    patient->setEnabled(false);
    control("?LOOKUPPACIENTE")->setEnabled(false);
  }
}

int AppointmentForm::TakeEvent() {
  // An event the consultation list takes goes no further.
  if (consultationList_ && consultationList_->TakeEvent()) return rt::level::Benign;
  if (isOpen() && !viewing() && event() != rt::event::CloseWindow) {
    // Update copies the screen into the record before the snapshot. The snapshot thus holds the
    // person's edits, and only what this method derives can differ from it.
    Update();
    typeFromList();
    const char* record = primaryTable().record();
    const std::string before(record, record + core::Turnos::def().recordSize);
    core::TurnosBuffer& tur = core::TUR();
    // A duration typed by hand survives every event that leaves the type as it was.
    if (std::string(tur.Tipo.clipped()) != typeSeen_) {
      DuracionSegunPlanilla();
      typeSeen_ = std::string(tur.Tipo.clipped());
    }
    // The check box only shows whether an order was given.
    tur.Confirmado = tur.Nro_Orden_Atencion != 0 ? 1 : 0;
    applyStates();
    // Shown again only when something changed: a text being edited keeps
    // its cursor.
    if (before.compare(0, before.size(), record, before.size()) != 0) Display();
  }
  return core::RecordForm::TakeEvent();
}

bool AppointmentForm::orderAccepted() {
  core::TurnosBuffer& tur = core::TUR();
  const int order = tur.Nro_Orden_Atencion;
  // Accepted with consultations, at or above GLO::ProximoTurno, or unchanged. For example, with
  // ProximoTurno 5 and an opening order of 7, 6 passes, while 3 is refused and 7 is restored.
  if (consultations_ != 0 || order >= GLO::ProximoTurno || order == openingOrder_) return true;
  rt::showMessage({kOrderTooLow,
                   kOrderTooLowTitle,
                   rt::MessageIcon::Error,
                   rt::button::Ok,
                   {},
                   rt::button::Ok});
  tur.Nro_Orden_Atencion = static_cast<std::uint8_t>(openingOrder_);
  // Confirmado follows the restored order, as TakeEvent would derive it.
  tur.Confirmado = openingOrder_ != 0 ? 1 : 0;
  Display();
  // Focus goes back to the order entry so the person can correct it.
  control("?TUR:NRO_ORDEN_ATENCION")->setFocus();
  return false;
}

void AppointmentForm::takePatient(bool found) {
  core::TurnosBuffer& tur = core::TUR();
  // A lookup that found no patient clears coverage, name and phone. A found code outside 1 to
  // 0xFFFF, or a patient read that does not succeed, leaves them as they were.
  if (!found) {
    tur.Cod_Cobertura = 0;
    tur.Nombre = "";
    tur.Telefono = "";
  } else if (tur.Cod_Paciente != 0 && tur.Cod_Paciente <= 0xFFFF) {
    core::PAC().Cod_Paciente = static_cast<std::uint16_t>(tur.Cod_Paciente);
    if (core::access(core::Pacientes::def()).fetchByKey(core::Pacientes::PAS_001) ==
        core::level::Benign) {
      tur.Cod_Cobertura = core::PAC().Cod_Cobertura;
      tur.Nombre = std::string(core::PAC().Nombre.clipped());
      tur.Telefono = std::string(core::PAC().Telefono.clipped());
    }
  }
}

int AppointmentForm::lookUp(const core::LookupField& l, bool fromButton) {
  const int result = core::RecordForm::lookUp(l, fromButton);
  // The files held elsewhere: nothing was read, and the names stay.
  if (result == core::level::Cancel) return result;
  // Only the patient lookup copies fields and refreshes the shown lookups; after a coverage lookup
  // the form is only redisplayed.
  if (&l == &kPatientLookup) {
    takePatient(result == rt::level::Benign);
    showLookups();
  }
  Display();
  return result;
}

int AppointmentForm::TakeAccepted() {
  QWidget* accepted = field();
  const std::string name = accepted ? rt::fromQString(accepted->objectName()) : std::string();
  // The order is checked before the base sees OK. A refused order returns Benign without calling
  // the base, so the form does not complete and the restored order stays on screen.
  if (name == "?OK" && !viewing()) {
    Update();
    typeFromList();
    if (!orderAccepted()) return rt::level::Benign;
  }
  if (int r = core::RecordForm::TakeAccepted(); r != rt::level::Benign) return r;
  if (accepted == nullptr) return rt::level::Benign;
  // An accepted entry routes to lookUp with fromButton false, and its "..." button routes there
  // with fromButton true.
  for (const core::LookupField* l : {&kPatientLookup, &kCoverageLookup}) {
    if (name == l->entry) return lookUp(*l, false);
    if (name == l->button) return lookUp(*l, true);
  }
  // The order is checked as soon as its entry is accepted, not only at OK.
  if (name == "?TUR:NRO_ORDEN_ATENCION") {
    Update();
    orderAccepted();
  } else if (consultationList_) {
    consultationList_->TakeAccepted(accepted);
  }
  return rt::level::Benign;
}

int AppointmentForm::Kill() {
  // The consultation browser holds this form and its list view, so it is released before the base
  // Kill runs.
  consultationList_.reset();
  return core::RecordForm::Kill();
}

// Shifts the attention orders of the physician's other appointments that day, so that the moved
// one takes order `to`. Returns false when nothing was stored.
bool ReacomodarOrdenAtencion(std::uint16_t medico, std::int32_t fecha, std::uint32_t self, int from,
                             int to) {
  rt::Table& day = core::Copia_Turnos::table();
  core::TableAccess& access = core::access(core::Copia_Turnos::def());
  if (access.open() != core::level::Benign) return false;
  // The renumbering is one transaction, run whole again from its begin
  // after another workstation's hold.
  std::string failed;
  // writeWaitingOut may run this function again, so the function clears the failure text and opens
  // its own transaction each time.
  const int rc = core::writeWaitingOut(core::Turnos::def().label, [&]() -> int {
    failed.clear();
    if (rt::beginTransaction() != 0) {
      failed = core::currentErrorText();
      return rt::errorCode();
    }
    day.clear();
    core::C_TUR().Cod_Medico = medico;
    core::C_TUR().Fecha = fecha;
    day.setFromBuffer(core::Copia_Turnos::TUR07);
    // With the physician and date in the buffer, a range of 2 bounds the walk to that day of that
    // physician.
    day.setRange(2);
    // Inside the transaction no other workstation's commit comes between
    // the reads; a read that fails leaves the renumbering undone.
    int error = 0;
    const auto fail = [&failed, &error] {
      error = rt::errorCode() != 0 ? rt::errorCode() : rt::error::UnknownError;
      failed = core::currentErrorText();
    };
    for (;;) {
      const rt::Step step = day.next();
      if (step != rt::Step::Record) {
        if (step != rt::Step::End) fail();
        break;
      }
      core::TurnosBuffer& other = core::C_TUR();
      const int order = other.Nro_Orden_Atencion;
      // The moved appointment itself and those without an order (0) are left alone.
      if (other.Cod_Turno == self || order == 0) continue;
      int moved = order;
      // Moving earlier, from 5 to 2, turns orders 2, 3 and 4 into 3, 4 and 5. Moving later, from 2
      // to 5, turns 3, 4 and 5 into 2, 3 and 4.
      if (from >= to && order >= to && order < from) moved = order + 1;
      if (from < to && order >= from && order <= to) moved = order - 1;
      if (moved == order) continue;
      other.Nro_Orden_Atencion = static_cast<std::uint8_t>(moved);
      if (day.put() != 0) {
        fail();
        break;
      }
      core::DebugTrace(std::to_string(from) + " < " + std::to_string(to) + " -> " +
                       std::to_string(order) + " -> " + std::to_string(moved));
    }
    // The commit happens only when every read and put went through; any error rolls back what was
    // already put.
    if (error == 0 && rt::commitTransaction() != 0) fail();
    if (error != 0 && rt::transactionIsOpen()) rt::rollbackTransaction();
    return error;
  });
  access.close();
  // A result of 0 means the renumbering was committed whole.
  if (rc == 0) return true;
  // A hold the person gave up on was asked about already.
  if (rc == rt::error::FileLocked) return false;
  // Half a renumbering would give two patients one order: nothing stays.
  core::showTableMessage(core::TableMessage::UpdateFailed,
                         core::MessageFill().File(core::Turnos::def().label).ErrorText(failed));
  return false;
}

int FormularioTurnos() {
  AppointmentForm form;
  const int response = form.Run();
  const core::TurnosBuffer& tur = core::TUR();
  // Renumbering is offered only after a completed form whose order differs from the one it opened
  // with. Declining leaves the other orders as they are.
  if (response == rt::kCompleted && tur.Nro_Orden_Atencion != form.openingOrder() &&
      rt::showMessage({kOrderChanged,
                       kOrderTitle,
                       rt::MessageIcon::Question,
                       rt::button::Yes | rt::button::No,
                       {},
                       rt::button::Yes}) == rt::button::Yes) {
    ReacomodarOrdenAtencion(tur.Cod_Medico, tur.Fecha, tur.Cod_Turno, form.openingOrder(),
                            tur.Nro_Orden_Atencion);
  }
  // The response is also stored for the calling thread as a byte, as well as returned.
  rt::ThreadResponse() = static_cast<std::uint8_t>(response);
  return response;
}

}  // namespace practice
