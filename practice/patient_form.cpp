/*
 * The patient record form: it builds a two-tab window (personal data and clinical history), binds
 * the personal controls to the Pacientes fields, and routes the window's events to lookups, the
 * locality type-ahead and the consultations list. Controls are found again by their "?" object
 * names, so buildWindow must name them before OwnSetup, refresh and the handlers look them up.
 * OwnSetup opens the related tables, then builds the history browser and its search, then fills
 * the looked-up names and the age. A delete is primed as a change and asks for confirmation only
 * when OK is accepted. Kill drops the history objects before the base form closes.
 */
#include "practice/patient_form.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QVBoxLayout>

#include "core/aids/calendar_popup.h"
#include "core/aids/designed_font.h"
#include "core/aids/patient_services.h"
#include "core/aids/window_parts.h"
#include "core/tables/catalog_tables.h"
#include "core/tables/clinical_tables.h"
#include "core/tables/held_reads.h"
#include "core/tables/table_managers.h"
#include "platform/base/clock.h"
#include "platform/base/cp_literal.h"
#include "platform/base/message_hook.h"
#include "platform/base/procedures.h"
#include "platform/data/record_buffer.h"
#include "platform/data/table.h"
#include "platform/ui/rich_text/rtf_reader.h"
#include "platform/ui/windows/dialog_units.h"
#include "platform/ui/windows/picture_validator.h"
#include "platform/ui/windows/qt_text.h"

namespace practice {

using core::request::Change;
using core::request::Delete;
using core::request::Insert;
using core::request::Select;

namespace {

// Shown in red by the hidden ?DELETEWARNING label, which OwnSetup reveals only for a delete.
constexpr auto& kDeleteWarning = "¡¡¡El registro será borrado!!!"_cp;
constexpr auto& kDeleteQuestion =
    "¿Está seguro de borrar el Paciente?||Todos sus datos se perderan..."_cp;
constexpr char kDeleteCaption[] = "Borrado de Paciente";
// Paired with each consultation type's colour in the history's third column by colourRow.
constexpr std::int32_t kWhite = 0xFFFFFF;

// Whether the key that last reached an entry was Backspace. The completion
// goes back one character for it alone: a shorter text is no sign of it, as
// a letter typed over the completed rest shortens the text too.
class BackspaceWatch : public QObject {
 public:
  using QObject::QObject;
  // Set again on every key press: true only when that key was Backspace, so any other key clears
  // it.
  bool pressed = false;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      pressed = static_cast<QKeyEvent*>(event)->key() == Qt::Key_Backspace;
    }
    // The filter only watches: returning false lets every event still reach the entry.
    return false;
  }
};

}  // namespace

namespace {

const rt::TableDef& localities() { return core::Localidades::def(); }
const rt::TableDef& coverages() { return core::Coberturas_Medicas::def(); }
const rt::TableDef& occupations() { return core::Ocupaciones::def(); }

// The order matters: TakeEvent maps F2, F3 and F4 to entries 0, 1 and 2, matching the buttons
// labelled F2 (locality), F3 (coverage) and F4 (occupation) in buildWindow.
const core::LookupField kLookups[] = {
    {"?PAC:COD_POSTAL", "?LOOKUPLOCALIDAD", "PAC:Cod_Postal", localities, "LOC:Cod_Postal",
     core::Localidades::LOC01, "ExaminarLocalidades"},
    {"?PAC:COD_COBERTURA", "?LOOKUPCOBERTURA", "PAC:Cod_Cobertura", coverages, "COB:Cod_Cobertura",
     core::Coberturas_Medicas::COB_001, "ExaminarCoberturas"},
    {"?PAC:COD_OCUPACION", "?LOOKUPOCUPACION", "PAC:Cod_Ocupacion", occupations,
     "OCU:Cod_Ocupacion", core::Ocupaciones::OCU01, "ExaminarOcupaciones"},
};

}  // namespace

// The six columns and pictures repeat the visible columns set up in setUpHistory; TakeAccepted
// hands this to PrepararExportacion when ?EXPORT is accepted.
core::ExportSpec patientHistoryExport() {
  return {16,
          "1,2,3,8,9,10,",
          {{"Fecha", "@d17"},
           {"Motivo", "@s120"},
           {"Tipo de Consulta", "@s50"},
           {"Profesional", "@s80"},
           {"Notas", "@s255"},
           {"Color", "@n13"}},
          {},
          0};
}

PatientForm::PatientForm()
    : core::RecordForm("FormularioPacientes", core::Pacientes::def(), false) {
  // Registers the name key with the message on why a patient saved without a name would be lost
  // from the name-ordered list.
  listedBy(core::Pacientes::PAS_002,
           "La lista de pacientes los muestra por nombre: un paciente grabado sin nombre no "
           "figuraría en ella, de donde se lo elige para una consulta, un turno o una carta; "
           "solo se lo abriría desde una de sus consultas, si las tuviera, y nadie podría "
           "borrarlo."_cp);
}

PatientForm::~PatientForm() = default;

QWidget* PatientForm::buildWindow() {
  const auto [window, sheet, personal] =
      core::formSheet("Actualizando un registro de Pacientes", "Datos Personales");
  const rt::DialogUnits units = rt::DialogUnits::of(window);

  // ------------------------------------------------------------ personal data
  auto* grid = new QGridLayout(personal);
  // Advanced by each line() call, so the form lines stack in the order they are written below.
  int row = 0;
  auto line = [&](const char* prompt, QWidget* buddy, std::initializer_list<QWidget*> controls,
                  bool stretch = false) {
    core::addFormLine(grid, row++, prompt, buddy, controls, stretch);
  };

  auto* code = core::shownEntry(personal, "?PAC:COD_PACIENTE");
  code->setMaximumWidth(units.x(40));
  auto* inactive = new QCheckBox("Inactivo?", personal);
  inactive->setObjectName("?PAC:INACTIVO");
  line("Código:"_cp, code, {code, inactive}, true);

  auto* name = core::namedEntry(personal, "?PAC:NOMBRE", 90);
  line("Nombre:", name, {name});

  auto* docType = new QComboBox(personal);
  docType->setObjectName("?PAC:TIPODOC");
  docType->addItems({"DNI", "LC", "LE", "PA", "CI", "ME"});
  auto* docNumber = core::namedEntry(personal, "?PAC:NRODOC");
  docNumber->setMaximumWidth(units.x(60));
  // The number shares the type's prompt; messages name it on its own.
  docNumber->setAccessibleName("Nro. Documento");
  line("Documento:", docType, {docType, docNumber}, true);

  auto* address = core::namedEntry(personal, "?PAC:DIRECCION", 90);
  line("Dirección:"_cp, address, {address});

  // The postal code comes first and the locality name beside it is the entry the type-ahead
  // completes.
  auto* postal = core::namedEntry(personal, "?PAC:COD_POSTAL");
  postal->setMaximumWidth(units.x(44));
  auto* locality = core::namedEntry(personal, "?LOC:NOMBRELOCALIDAD", 50);
  auto* findLocality = core::namedButton(personal, "?LOOKUPLOCALIDAD", "F2", "Elija Localidad");
  line("Localidad:", postal, {postal, locality, findLocality});

  auto* phone = core::namedEntry(personal, "?PAC:TELEFONO", 90);
  line("Teléfono:"_cp, phone, {phone});

  auto* email = core::namedEntry(personal, "?PAC:EMAIL", 90);
  QToolButton* mail = core::CrearEnlaceEmail(personal, "?MAILLINK");
  line("E-Mail:", email, {email, mail});

  auto* birth = core::namedEntry(personal, "?PAC:FECHA_NACIM");
  birth->setMaximumWidth(units.x(50));
  auto* calendar = core::namedButton(personal, "?CALENDARIO", "...", "Elija Fecha");
  calendar->setMaximumWidth(units.x(14));
  auto* age = core::shownEntry(personal, "?LOC:EDADSTR");
  age->setMaximumWidth(units.x(56));
  auto* ageLabel = new QLabel("Edad:", personal);
  auto* blood = core::namedEntry(personal, "?PAC:GRUPO_SAN", 4);
  blood->setMaximumWidth(units.x(24));
  auto* bloodLabel = new QLabel(rt::toQString("Grupo Sanguíneo:"_cp), personal);
  bloodLabel->setBuddy(blood);
  line("Fecha de Nacimiento:", birth, {birth, calendar, ageLabel, age, bloodLabel, blood}, true);

  auto* coverage = core::namedEntry(personal, "?PAC:COD_COBERTURA");
  coverage->setMaximumWidth(units.x(30));
  auto* findCoverage =
      core::namedButton(personal, "?LOOKUPCOBERTURA", "F3", "Elija Cobertura Médica"_cp);
  auto* coverageName = core::shownEntry(personal, "?COB:DESCRIPCION");
  line("Cobertura   Médica:"_cp, coverage, {coverage, findCoverage, coverageName});

  auto* card = core::namedEntry(personal, "?PAC:NROCARNETOBRASOCIAL", 30);
  auto* firstVisit = core::namedEntry(personal, "?PAC:FECHA_PRIMER_CONSULTA");
  firstVisit->setMaximumWidth(units.x(50));
  auto* firstLabel = new QLabel("F.Primer Consulta:", personal);
  firstLabel->setBuddy(firstVisit);
  line("Nº de Carnet:"_cp, card, {card, firstLabel, firstVisit});

  auto* occupation = core::namedEntry(personal, "?PAC:COD_OCUPACION");
  occupation->setMaximumWidth(units.x(30));
  auto* findOccupation =
      core::namedButton(personal, "?LOOKUPOCUPACION", "F4", "Elija Ocupación"_cp);
  auto* occupationName = core::shownEntry(personal, "?OCU:DESCRIPCION");
  line("Ocupación:"_cp, occupation, {occupation, findOccupation, occupationName});

  // Each memo is a titled box holding a plain text edit; Tab moves to the next control instead of
  // inserting a tab.
  auto memo = [&](const char* title, const char* name) {
    auto* box = new QGroupBox(rt::toQString(title), personal);
    auto* text = new QPlainTextEdit(box);
    text->setObjectName(name);
    text->setTabChangesFocus(true);
    text->setMinimumHeight(units.y(22));
    (new QVBoxLayout(box))->addWidget(text);
    return std::pair{box, text};
  };
  auto [notesBox, notes] = memo("Notas:", "?PAC:NOTAS");
  auto [personalBox, personalHistory] = memo("Antecedentes Personales:", "?PAC:ANT_PERSONALES");
  auto [familyBox, familyHistory] = memo("Antecedentes Familiares:", "?PAC:ANT_FAMILIARES");
  auto* memos = new QHBoxLayout;
  memos->addWidget(notesBox);
  memos->addWidget(personalBox);
  memos->addWidget(familyBox);
  // The three memos share one grid row spanning both columns, like the warning below them.
  grid->addLayout(memos, row++, 0, 1, 2);
  auto* warning = new QLabel(rt::toQString(kDeleteWarning), personal);
  warning->setObjectName("?DELETEWARNING");
  warning->setStyleSheet("color: red; font-weight: bold;");
  // Stays hidden unless OwnSetup finds the form was primed for a delete.
  warning->hide();
  grid->addWidget(warning, row++, 0, 1, 2, Qt::AlignCenter);
  grid->setColumnStretch(1, 1);

  // ---------------------------------------------------------- clinical history
  auto* clinical = new QWidget;
  sheet->addTab(clinical, rt::toQString("Historia Clínica"_cp));
  auto* head = new QGridLayout;
  // The ":2" copies on the history tab are not bound; TakeEvent copies the name and blood group
  // into them and refresh fills the coverage name.
  auto* patient = core::shownEntry(clinical, "?PAC:NOMBRE:2");
  auto* group = core::shownEntry(clinical, "?PAC:GRUPO_SAN:2");
  group->setMaximumWidth(units.x(24));
  auto* plan = core::shownEntry(clinical, "?COB:DESCRIPCION:2");
  head->addWidget(new QLabel("Paciente:", clinical), 0, 0);
  head->addWidget(patient, 0, 1);
  head->addWidget(new QLabel(rt::toQString("Grupo Sanguíneo:"_cp), clinical), 0, 2);
  head->addWidget(group, 0, 3);
  head->addWidget(new QLabel("Cobertura Social:", clinical), 1, 0);
  head->addWidget(plan, 1, 1, 1, 3);
  head->setColumnStretch(1, 1);

  auto* visits = new QGroupBox("Consultas:", clinical);
  auto* hint = new QLabel(rt::toQString("Ctrl-B: Buscar - F3: Próximo..."_cp), visits);
  auto* list = new QTableView(visits);
  list->setObjectName("?BROWSE:CON");
  list->setMinimumSize(units.size(400, 90));
  auto* text = new QTextEdit(visits);
  // Read-only view of the highlighted consultation's notes, filled by showNotes; click focus only,
  // so Tab passes over it.
  text->setObjectName("?CON:NOTAS");
  text->setReadOnly(true);
  text->setFocusPolicy(Qt::ClickFocus);
  text->setMinimumHeight(units.y(60));
  auto* visitButtons = new QHBoxLayout;
  visitButtons->addWidget(core::namedButton(visits, "?PRINT", "Imprimir..."));
  visitButtons->addWidget(core::namedButton(visits, "?EXPORT", "E&xportar"));
  visitButtons->addWidget(core::namedButton(visits, "?QUERY", "&Consulta"));
  visitButtons->addStretch();
  visitButtons->addWidget(core::namedButton(visits, "?INSERT", "&Agregar"));
  visitButtons->addWidget(core::namedButton(visits, "?CHANGE", "&Modificar"));
  visitButtons->addWidget(core::namedButton(visits, "?DELETE", "&Borrar"));
  visitButtons->addWidget(core::namedButton(visits, "?LOGACTIVIDAD", "Log. Actividad"));
  auto* visitsLayout = new QVBoxLayout(visits);
  visitsLayout->addWidget(hint);
  visitsLayout->addWidget(list, 3);
  visitsLayout->addWidget(text, 2);
  visitsLayout->addLayout(visitButtons);
  auto* clinicalLayout = new QVBoxLayout(clinical);
  clinicalLayout->addLayout(head);
  clinicalLayout->addWidget(visits, 1);

  core::sheetAndButtons(window, sheet);

  rt::setPicture(postal, "P####-###PB");
  // Each bind gets the next number from 1 upward, so reordering the bind calls changes the number
  // each control receives.
  int history = 0;
  auto bind = [&](QWidget* control, const char* field) {
    fields().bind(control, field, ++history);
  };
  bind(code, "PAC:Cod_Paciente");
  rt::setPicture(code, "@n6");
  bind(inactive, "PAC:Inactivo");
  bind(name, "PAC:Nombre");
  bind(docType, "PAC:TipoDoc");
  bind(docNumber, "PAC:NroDoc");
  rt::setPicture(docNumber, "@n13");
  bind(address, "PAC:Direccion");
  bind(postal, "PAC:Cod_Postal");
  bind(phone, "PAC:Telefono");
  bind(email, "PAC:Email");
  bind(birth, "PAC:Fecha_Nacim");
  rt::setPicture(birth, "@d17");
  bind(blood, "PAC:Grupo_San");
  bind(coverage, "PAC:Cod_Cobertura");
  rt::setPicture(coverage, "@n6");
  bind(card, "PAC:NroCarnetObraSocial");
  bind(firstVisit, "PAC:Fecha_Primer_Consulta");
  rt::setPicture(firstVisit, "@d17");
  bind(occupation, "PAC:Cod_Ocupacion");
  rt::setPicture(occupation, "@n6");
  bind(notes, "PAC:Notas");
  bind(personalHistory, "PAC:Ant_Personales");
  bind(familyHistory, "PAC:Ant_Familiares");
  for (const core::LookupField& l : kLookups) bindLookup(l);

  // Each keystroke is completed as it stood when typed, even when the next
  // one arrives before the form has handled it.
  auto* backspace = new BackspaceWatch(locality);
  locality->installEventFilter(backspace);
  QObject::connect(
      locality, &QLineEdit::textEdited, window, [this, locality, backspace](const QString& typed) {
        // One queued entry and one posted event per edit: typeAhead pops the oldest entry per
        // event, so the queue and the posts stay matched in order.
        typedLocality_.push_back({typed, locality->cursorPosition(), backspace->pressed});
        post(kTypeAhead);
      });
  return window;
}

int PatientForm::PrimeUpdate() {
  // A new patient is written at once with its number and today's date as first consultation; any
  // result other than Benign from insertNumbered becomes Notify.
  if (REQUEST == Insert) {
    core::TableAccess& access = PRIMARY->access();
    access.primeRecord();
    core::PAC().Fecha_Primer_Consulta = rt::today();
    return access.insertNumbered() == core::level::Benign ? rt::level::Benign : rt::level::Notify;
  }
  if (REQUEST != Delete) return core::RecordForm::PrimeUpdate();
  // A delete shows the patient as a change would and asks on completion.
  deleting_ = true;
  // REQUEST is switched only around the base call and is restored to Delete even when priming
  // fails, so later handlers still see a delete.
  REQUEST = Change;
  const int result = core::RecordForm::PrimeUpdate();
  REQUEST = Delete;
  return result;
}

void PatientForm::OwnSetup() {
  // These are the tables refresh fetches from and the history list joins; they must be open before
  // setUpHistory and refresh run.
  openRelations({&core::Localidades::def(), &core::Coberturas_Medicas::def(),
                 &core::Ocupaciones::def(), &core::Consultas::def(), &core::Medicos::def(),
                 &core::TiposConsultas::def()});
  if (deleting_) {
    control("?DELETEWARNING")->show();
    CANCELACTION = 0;
  }
  // The name is where a receptionist starts typing (the code above it is
  // shown only, and a stray blank must not tick "Inactivo?").
  FIRSTFIELD = control("?PAC:NOMBRE");
  // Registered as alert keys so TakeEvent receives F2 to F4 as AlertKey events wherever the focus
  // is.
  for (int key : {Qt::Key_F2, Qt::Key_F3, Qt::Key_F4}) alertKey(key);
  // The highlighted consultation's notes keep every key, as in the
  // consultation's own form.
  keyNavigator().Exclude(control("?CON:NOTAS"));
  // setUpHistory must come first: refresh reads history_ to enable ?EXPORT, and showAge reads the
  // birth date already loaded.
  setUpHistory();
  refresh();
  showAge();
}

void PatientForm::setUpHistory() {
  auto* list = control<QTableView>("?BROWSE:CON");
  history_ = std::make_unique<core::ListBrowser>(*this, list, core::Consultas::def());
  core::ListBrowser& h = *history_;
  h.AddSortOrder({}, core::Consultas::CON03);  // the patient's consultations by date
  // Read each time the list ranges, so the consultations follow the patient record currently in
  // the buffer.
  h.SetRange([] { return core::PAC().Cod_Paciente; });
  h.AddJoin(core::Medicos::def(), core::Medicos::MDC01, {"CON:Cod_Medico"});
  h.AddJoin(core::TiposConsultas::def(), core::TiposConsultas::TIC01, {"CON:Cod_TipoConsulta"});
  using core::ListColumn;
  h.AddColumn(ListColumn{"CON:Fecha", "Fecha", "@d17", 0, 40});
  h.AddColumn(ListColumn{"CON:Motivo", "Motivo", "@s120", 0, 240});
  h.AddColumn(ListColumn{"TIC:Descripcion", "Tipo de Consulta", "@s50", 0, 100,
                         core::ColumnAlign::Left, false, true});
  h.AddColumn(ListColumn{"MDC:Nombre", "Profesional", "@s80", 0, 100});
  ListColumn notes{"CON:Notas", "Notas", "@s255", 0, 0};
  notes.shownAs = core::notesAsText;
  h.AddColumn(notes);
  h.AddColumn(ListColumn{"TIC:Color", "Color", "@n13", 0, 0});
  // CON:Cod_Consulta is listed first among the hidden columns; TakeAccepted passes a row's
  // extras[0] to the activity log.
  for (const char* field :
       {"CON:Cod_Consulta", "CON:Cod_Paciente", "MDC:Cod_Medico", "TIC:Cod_TipoConsulta"}) {
    h.AddHiddenColumn(field);
  }
  // Reads the Tipos de Consulta buffer as joined for the row being drawn, so each row shows its
  // own type's colour.
  h.colourRow = [](core::ListRow& row) {
    const auto colour = static_cast<std::int32_t>(core::TIC().Color);
    row.colours[2] = {colour, kWhite, colour, kWhite};
  };
  // When only viewing, the add, change and delete buttons are disabled and never attached to the
  // browser.
  if (!viewing()) {
    h.INSERTCONTROL = control("?INSERT");
    h.CHANGECONTROL = control("?CHANGE");
    h.DELETECONTROL = control("?DELETE");
  } else {
    for (const char* name : {"?INSERT", "?CHANGE", "?DELETE"}) control(name)->setEnabled(false);
  }
  h.QUERYCONTROL = control("?QUERY");
  h.EXPORTCONTROL = control("?EXPORT");
  h.ASKPROCEDURE = 1;
  // The browser's add, change and delete requests open the consultation form through
  // runConsultationForm.
  h.askProcedure = [this](int request) { return runConsultationForm(request); };
  h.query = [this] { history_->RunQuery(); };
  h.ResetView();
  // The search string repeats label, picture and field for each visible column, in the same order
  // as the columns.
  search_ = std::make_unique<core::ListSearch>(
      h, core::ListSearchSettings{
             "Fecha|@d17|CON:Fecha|Motivo|@s120|CON:Motivo|Tipo de Consulta|@s50|"
             "TIC:Descripcion|Profesional|@s80|MDC:Nombre|Notas|@s255|CON:Notas|Color|@n13|"
             "TIC:Color|",
             "No hay más ocurrencias."_cp, "No se ha definido el criterio de busqueda.", "Buscar"});
  // Search keys become alert keys; TakeEvent offers them to the search only while the list has
  // focus.
  for (int key : search_->keys()) alertKey(key);
  notes_ = std::make_unique<rt::RtfControl>();
  notes_->attachControl(control<QTextEdit>("?CON:NOTAS"), 1, {});
  // Fills the notes view for whichever row is selected once the list first shows.
  showNotes();
}

void PatientForm::refresh() {
  // Each lookup's key is set from the patient's code and its record fetched by that key before its
  // name is shown.
  core::LOC().Cod_Postal = core::PAC().Cod_Postal;
  core::access(core::Localidades::def()).fetchOrClear(core::Localidades::LOC01);
  core::COB().Cod_Cobertura = core::PAC().Cod_Cobertura;
  core::access(core::Coberturas_Medicas::def()).fetchOrClear(core::Coberturas_Medicas::COB_001);
  core::OCU().Cod_Ocupacion = core::PAC().Cod_Ocupacion;
  core::access(core::Ocupaciones::def()).fetchOrClear(core::Ocupaciones::OCU01);
  auto* locality = control<QLineEdit>("?LOC:NOMBRELOCALIDAD");
  locality->setText(rt::toQString(core::LOC().NombreLocalidad.clipped()));
  control<QLineEdit>("?COB:DESCRIPCION")->setText(rt::toQString(core::COB().Descripcion.clipped()));
  control<QLineEdit>("?COB:DESCRIPCION:2")
      ->setText(rt::toQString(core::COB().Descripcion.clipped()));
  control<QLineEdit>("?OCU:DESCRIPCION")->setText(rt::toQString(core::OCU().Descripcion.clipped()));
  // Export is enabled only while the patient has consultations in view; skipped before the history
  // exists.
  if (history_) control("?EXPORT")->setEnabled(history_->RecordsInView() > 0);
}

void PatientForm::showAge() {
  control<QLineEdit>("?LOC:EDADSTR")
      ->setText(rt::toQString(core::CalcularEdad(core::PAC().Fecha_Nacim)));
}

void PatientForm::typeAhead() {
  if (typedLocality_.empty()) return;
  // The oldest keystroke is completed first, with the cursor and Backspace state it had when
  // typed.
  const TypedLocality typed = typedLocality_.front();
  typedLocality_.erase(typedLocality_.begin());
  auto* locality = control<QLineEdit>("?LOC:NOMBRELOCALIDAD");
  const core::LocalityTypeAhead result =
      core::CompletarLocalidad(rt::fromQString(typed.text), typed.cursor, typed.backspace);
  if (result.found) {
    // Update first pulls the screen into the record so Display, after the postal code is set, does
    // not lose other typed fields.
    Update();
    core::PAC().Cod_Postal = result.postalCode;
    Display();
  }
  locality->setText(rt::toQString(result.name));
  // The completed tail stays selected; when nothing was completed the cursor is placed at the
  // selection start instead.
  locality->setSelection(result.selectionStart, result.selectionEnd - result.selectionStart);
  if (result.selectionEnd == result.selectionStart)
    locality->setCursorPosition(result.selectionStart);
}

void PatientForm::pickBirthDate() {
  // The screen is read into the record first so the other typed fields survive the calendar's
  // result.
  Update();
  core::PAC().Fecha_Nacim =
      core::BotonCalendario(*this, control<QLineEdit>("?PAC:FECHA_NACIM"), "Calendario");
  showAge();
}

void PatientForm::showNotes() {
  if (!notes_) return;
  std::string markup;
  // With no selected row, or a consultation not found, the markup stays empty and the view is
  // cleared.
  if (const core::ListRow* row = history_->selectedRow()) {
    rt::Table& visits = core::Consultas::table();
    // A hold of another workstation is waited out, never shown as no notes.
    if (core::fetchPositionWaitingOut(visits, row->position) == rt::Fetch::Found)
      markup = core::CON().Notas;
  }
  notes_->setMarkup(markup);
}

void PatientForm::writePatientNow() {
  Update();
  rt::Table& t = table();
  // A record with no position is not written.
  if (t.position() == 0) return;
  // A plain write of the record shown; when it fails (changed elsewhere) the
  // form keeps what the user typed, and the save on OK says why.
  core::RecordSnapshot typed(t);
  if (t.put() != 0) typed.restore();
}

int PatientForm::runConsultationForm(int request) {
  // A viewing form never opens the consultation form and reports the request as cancelled.
  if (viewing()) return rt::kCancelled;
  return callKeepingRecord([request] {
    // The request must be set on the thread before the procedure is called, as the called form
    // reads it from there.
    rt::ThreadRequest() = static_cast<std::uint8_t>(request);
    return rt::callProcedure("FormularioConsultas", {"0"});
  });
}

int PatientForm::confirmDelete() {
  QApplication::beep();
  // No is the default button, so pressing Enter keeps the patient.
  if (rt::showMessage({kDeleteQuestion,
                       kDeleteCaption,
                       rt::MessageIcon::Question,
                       rt::button::Yes | rt::button::No,
                       {},
                       rt::button::No}) != rt::button::Yes) {
    Response = rt::kCancelled;
    RegistrarActividad(false);
    // Fatal ends the form; Response tells the caller whether the patient was deleted.
    return rt::level::Fatal;
  }
  // When removal fails the form stays open (Benign) and no activity is logged.
  if (PRIMARY->remove(false) != core::level::Benign) return rt::level::Benign;
  Response = rt::kCompleted;
  RegistrarActividad(false);
  return rt::level::Fatal;
}

int PatientForm::TakeEvent() {
  // Type-ahead events are handled before anything else and do not reach the base form.
  if (event() == kTypeAhead) {
    typeAhead();
    return rt::level::Benign;
  }
  // The history tab repeats the name and blood group as they are typed.
  control<QLineEdit>("?PAC:NOMBRE:2")->setText(control<QLineEdit>("?PAC:NOMBRE")->text());
  // Every other event refreshes the history tab's copies of the name and blood group.
  control<QLineEdit>("?PAC:GRUPO_SAN:2")->setText(control<QLineEdit>("?PAC:GRUPO_SAN")->text());
  if (history_ && history_->TakeEvent()) return rt::level::Benign;
  if (event() == rt::event::AlertKey) {
    const bool inHistory = history_ && history_->list()->hasFocus();
    if (inHistory && search_ && search_->TakeKey(keyCode())) return rt::level::Benign;
    // The history keys take a key when TakeKey returns 0.
    if (inHistory && history_->TakeKey(keyCode()) == 0) return rt::level::Benign;
    const int keys[] = {Qt::Key_F2, Qt::Key_F3, Qt::Key_F4};
    for (int i = 0; i < 3; ++i) {
      if (keyCode() == keys[i]) {
        // Index i of the key list selects the lookup of the same index in kLookups.
        lookUp(kLookups[i], true);
        return rt::level::Benign;
      }
    }
  }
  return core::RecordForm::TakeEvent();
}

int PatientForm::TakeNewSelection() {
  // The notes view follows the selection only when the change happened in the history list.
  if (history_ && field() == history_->list()) showNotes();
  return core::RecordForm::TakeNewSelection();
}

int PatientForm::TakeAccepted() {
  QWidget* accepted = field();
  const std::string name = accepted ? rt::fromQString(accepted->objectName()) : std::string();
  // On OK in delete mode the base save is bypassed and the confirmation decides the outcome.
  if (name == "?OK" && deleting_) return confirmDelete();
  if (int r = core::RecordForm::TakeAccepted(); r != rt::level::Benign) return r;
  if (accepted == nullptr) return rt::level::Benign;
  for (int i = 0; i < 3; ++i) {
    const core::LookupField& l = kLookups[i];
    // Accepting a lookup entry checks the typed code; its button opens the chooser directly (the
    // second argument).
    if (name == l.entry) return lookUp(l, false);
    if (name == l.button) return lookUp(l, true);
  }
  if (name == "?PAC:FECHA_NACIM") {
    Update();
    showAge();
  } else if (name == "?CALENDARIO") {
    pickBirthDate();
  } else if (name == "?MAILLINK") {
    Update();
    core::AbrirEnlaceEmail(core::PAC().Email.view());
  } else if (name == "?PRINT") {
    // The patient is written before the report runs, and the report is given its code.
    writePatientNow();
    const std::string code = std::to_string(core::PAC().Cod_Paciente);
    callKeepingRecord([&] { return rt::callProcedure("ReporteHistoriaClinicaFiltrada", {code}); });
  } else if (name == "?LOGACTIVIDAD") {
    if (const core::ListRow* row = history_->selectedRow(); row && !row->extras.empty()) {
      const std::string visit = row->extras[0];
      callKeepingRecord([&] { return rt::callProcedure("ExaminarLogConsulta", {visit}); });
    }
  } else if (name == "?EXPORT") {
    Update();
    if (history_->RecordsInView() > 0) {
      core::PrepararExportacion(*history_, patientHistoryExport(), window());
    }
  } else if (history_ && accepted == history_->INSERTCONTROL) {
    // The patient is written before a consultation is added, so the consultation form finds the
    // patient as shown.
    writePatientNow();
    history_->TakeAccepted(accepted);
  } else if (history_) {
    history_->TakeAccepted(accepted);
  }
  // Every case that falls through ends by refreshing the looked-up names and the export button.
  refresh();
  return rt::level::Benign;
}

int PatientForm::Kill() {
  // The notes control is released from its text view before being destroyed; search_ was built on
  // the history browser and goes before it.
  if (notes_) notes_->release();
  notes_.reset();
  search_.reset();
  history_.reset();
  const int result = core::RecordForm::Kill();
  return result;
}

// Entry point for the FormularioPacientes procedure: runs this form's window and returns its
// result.
int FormularioPacientes() { return core::runWindow<PatientForm>(); }

}  // namespace practice
