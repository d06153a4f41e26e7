/*
 * Sets up the window that browses patients: buildWindow lays out a listings menu, a tab with an
 * active-only box, a name locator and the list, plus the action buttons, and setUpBrowser later
 * finds those controls by object name to wire the sort order, the locator, the joins to coverage
 * and locality, the columns, the active filter and the export. TakeEvent handles the two listing
 * menu events itself and passes every other event to ListWindow. Opening a record goes through the
 * procedure registered as FormularioPacientes, and ExaminarPacientes runs the whole window.
 */
#include "practice/patient_list.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "core/aids/designed_font.h"
#include "core/aids/window_parts.h"
#include "core/shapes/record_form.h"
#include "core/tables/catalog_tables.h"
#include "core/tables/clinical_tables.h"
#include "platform/base/clock.h"
#include "platform/base/cp_literal.h"
#include "platform/base/logical_threads.h"
#include "platform/base/procedures.h"
#include "platform/data/record_buffer.h"
#include "platform/ui/windows/dialog_units.h"
#include "platform/ui/windows/qt_text.h"

namespace practice {
namespace {

// The colour is packed with blue in the high byte, so this value sets only the green and red
// bytes.
constexpr std::int32_t kYellow = 0x00FFFF;  // blue-green-red
constexpr std::int32_t kBlack = 0;

}  // namespace

// The eleven header and picture pairs are in the same order as the visible columns added in
// setUpBrowser, so the two ECNOEXPORT entries sit where the two @s255 history columns are.
core::ExportSpec patientListExport() {
  return {8,
          "1,6,11,16,17,18,19,20,21,22,23,",
          {{"Nombre", "@s40"},
           {"Tipo", "@s3"},
           {"Nro.", "@n13"},
           {"Dirección"_cp, "@s40"},
           {"Teléfono"_cp, "@s15"},
           {"Localidad", "@s40"},
           {"ECNOEXPORT", "@s255"},
           {"ECNOEXPORT", "@s255"},
           {"Fec. Nac.", "@d17"},
           {"Cobertura", "@s90"},
           {"E-Mail", "@s90"}},
          {},
          1};
}

PatientList::PatientList() : core::ListWindow("ExaminarPacientes", core::Pacientes::def()) {}

// The object names starting with "?" matter: setUpBrowser finds the locator, the active box and
// the export button through findChild with these exact names, and a renamed control would come
// back as nullptr there.
QWidget* PatientList::buildWindow() {
  auto* window = new QWidget(nullptr, Qt::Window);
  window->setFont(core::designedWindowFont());
  window->setWindowTitle("Archivo de Pacientes:");
  const rt::DialogUnits units = rt::DialogUnits::of(window);

  auto* bar = new QMenuBar(window);
  QMenu* listings = bar->addMenu("Listados");
  listings->setObjectName("?LISTADOS");
  // Each menu item posts its event through a queued connection, so the event reaches TakeEvent
  // from the event loop after the triggered signal has returned, not from inside it.
  auto item = [&](const char* text, const char* name, int event) {
    QAction* action = listings->addAction(rt::toQString(text));
    action->setObjectName(name);
    QObject::connect(
        action, &QAction::triggered, window, [this, event] { post(event); }, Qt::QueuedConnection);
  };
  item("Listado Filtrado de Pacientes", "?LISTADOFILTRADO", kListingPatients);
  item("Listado de Cumpleaños"_cp, "?LISTADOCUMPLEANOS", kListingBirthdays);

  auto* sheet = new QTabWidget(window);
  sheet->setObjectName("?CurrentTab");
  auto* byName = new QWidget;
  sheet->addTab(byName, "Por Nombre de Paciente:");
  auto* active = new QCheckBox("Solo Pacientes Activos", byName);
  active->setObjectName("?LOC:SOLOACTIVOS");
  active->setToolTip("Se muestran solamente los Pacientes Activos?");
  // The box starts checked, so the list opens limited to active patients through the "PAC:Inactivo
  // = 0" filter set in setUpBrowser.
  active->setChecked(true);
  auto* locatorPrompt = new QLabel("Paciente:", byName);
  auto* locator = new QLineEdit(byName);
  locator->setObjectName("?PAC:NOMBRE");
  locator->setMaximumWidth(units.x(100));
  locatorPrompt->setBuddy(locator);
  auto* list = new QTableView(byName);
  list->setObjectName("?BROWSE:5");
  list->setMinimumSize(units.size(680, 170));
  auto* top = new QHBoxLayout;
  top->addWidget(active);
  top->addStretch();
  top->addWidget(locatorPrompt);
  top->addWidget(locator);
  auto* tabLayout = new QVBoxLayout(byName);
  tabLayout->addLayout(top);
  tabLayout->addWidget(list);

  auto* hint = new QLabel(rt::toQString("Ctrl-B: Buscar - F3: Próximo..."_cp), window);
  hint->setObjectName("?PROMPT1");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(
      core::namedButton(window, "?QUERY", "&Consulta", "Acceso al Subsistema de Consultas"));
  buttons->addWidget(core::namedButton(window, "?EXPORT", "E&xportar"));
  buttons->addStretch();
  buttons->addWidget(core::namedButton(window, "?SELECT", "&Seleccionar"));
  buttons->addWidget(core::namedButton(window, "?INSERT", "&Agregar"));
  buttons->addWidget(core::namedButton(window, "?CHANGE", "&Modificar"));
  buttons->addWidget(core::namedButton(window, "?DELETE", "&Borrar"));
  buttons->addWidget(core::namedButton(window, "?CLOSE", "&Cerrar"));
  auto* layout = new QVBoxLayout(window);
  layout->setMenuBar(bar);
  layout->addWidget(sheet);
  layout->addWidget(hint);
  layout->addLayout(buttons);
  return window;
}

// The top-level window is reached through the list widget, because the controls looked up below
// belong to that window.
void PatientList::setUpBrowser(core::ListBrowser& b) {
  QWidget* window = b.list()->window();
  b.AddSortOrder("Por Nombre de Paciente:", core::Pacientes::PAS_002);
  b.SetLocator(window->findChild<QLineEdit*>("?PAC:NOMBRE"), "PAC:Nombre", 20);  // "@s20"
  // Each row fetches the coverage by the patient's coverage code and the locality by the postal
  // code; the COB:Descripcion and LOC:NombreLocalidad columns read those joined records.
  b.AddJoin(core::Coberturas_Medicas::def(), core::Coberturas_Medicas::COB_001,
            {"PAC:Cod_Cobertura"});
  b.AddJoin(core::Localidades::def(), core::Localidades::LOC01, {"PAC:Cod_Postal"});

  using core::ColumnAlign;
  // The defaults give a left-aligned column that is neither fixed nor coloured and has no group.
  auto column = [&](const char* field, const char* title, const char* picture, int width,
                    ColumnAlign align = ColumnAlign::Left, bool fixed = false, bool colored = false,
                    const char* group = "") {
    b.AddColumn(core::ListColumn{field, title, picture, 0, width, align, fixed, colored, group});
  };
  column("PAC:Nombre", "Nombre", "@s90", 96, ColumnAlign::Left, true, true);
  // Tipo and Nro. share the group "Documento", so they are meant to sit under one common heading.
  column("PAC:TipoDoc", "Tipo", "@s3", 17, ColumnAlign::Center, true, true, "Documento");
  column("PAC:NroDoc", "Nro.", "@n13", 48, ColumnAlign::Right, true, true, "Documento");
  column("PAC:Direccion", "Dirección"_cp, "@s90", 87);
  column("PAC:Telefono", "Teléfono"_cp, "@s90", 70);
  column("LOC:NombreLocalidad", "Localidad", "@s50", 59);
  column("PAC:Ant_Personales", "Ant. Personales", "@s255", 0);
  column("PAC:Ant_Familiares", "Ant. Familiares", "@s255", 0);
  column("PAC:Fecha_Nacim", "Fec. Nac.", "@d17", 47);
  column("COB:Descripcion", "Cobertura", "@s90", 100);
  column("PAC:Email", "E-Mail", "@s90", 120);
  // The key fields are added as hidden columns so every row carries the patient, coverage and
  // locality codes without showing them.
  b.AddHiddenColumn("PAC:Cod_Paciente");
  b.AddHiddenColumn("COB:Cod_Cobertura");
  b.AddHiddenColumn("LOC:Cod_Postal");
  // Born today (the whole date): the name stands out in yellow.
  b.colourRow = [](core::ListRow& row) {
    // The comparison uses the whole date, year included, so someone born on this day in an earlier
    // year is not marked; the colours go on the first column, the name.
    if (core::PAC().Fecha_Nacim == rt::today()) row.colours[0] = {-1, kYellow, kBlack, kYellow};
  };

  setActiveFilter(window->findChild<QCheckBox*>("?LOC:SOLOACTIVOS"), "PAC:Inactivo = 0");
  setExport(window->findChild<QPushButton*>("?EXPORT"), patientListExport());
}

int PatientList::TakeEvent() {
  // The check on field() keeps this path for events that did not come from a control.
  if ((event() == kListingPatients || event() == kListingBirthdays) && field() == nullptr) {
    // The screen's values first: the active-only box as it is shown now.
    FiltrarActivos();
    if (event() == kListingPatients) {
      // The order text is passed along, but the PatientReport constructor ignores it and always
      // lists by PAS_002.
      rt::start("ReportePacientes", {browser().filterText(), browser().orderText()});
    } else {
      rt::start("VentanaListadoCumples");
    }
    browser().ResetFromView();  // the window refreshed after the start
    return rt::level::Benign;
  }
  return core::ListWindow::TakeEvent();
}

int PatientList::TakeAccepted() { return core::ListWindow::TakeAccepted(); }

// The form is opened by its registered procedure name rather than by a direct call.
void PatientList::callForm() { rt::callProcedure("FormularioPacientes"); }

std::optional<core::ListSearchSettings> PatientList::searchSettings() const {
  return core::ListSearchSettings{
      {}, "No hay más ocurrencias."_cp, "No search criteria specified.", "Error"};
}

int ExaminarPacientes() { return core::runWindow<PatientList>(); }

}  // namespace practice
