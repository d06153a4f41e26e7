/*
 * Builds and runs the record forms of the reference catalogues from one table of specs. makeSpecs
 * fills that table once, using the askingForm and savingForm presets and the field helpers.
 * catalogForm finds a spec by procedure name, and runCatalogForm opens a CatalogForm on it, or a
 * LocalityForm for the localities. buildWindow lays each field out on a four-column grid and binds
 * it to its table field. OwnSetup then picks the first typed field, sets the title and locks
 * view-only fields, while the TakeEvent and TakeAccepted overrides repaint the colour swatch and
 * drive the calendar, colour and province buttons.
 */
#include "catalogs/catalog_form.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cstdlib>

#include "catalogs/catalog_list.h"
#include "core/aids/calendar_popup.h"
#include "core/aids/designed_font.h"
#include "core/aids/window_parts.h"
#include "core/shapes/lookup_field.h"
#include "core/tables/catalog_tables.h"
#include "core/tables/held_reads.h"
#include "core/tables/table_managers.h"
#include "core/tables/table_messages.h"
#include "platform/base/cp_literal.h"
#include "platform/base/picture.h"
#include "platform/base/procedures.h"
#include "platform/base/text_order.h"
#include "platform/data/record_buffer.h"
#include "platform/data/table.h"
#include "platform/ui/windows/colour_chooser.h"
#include "platform/ui/windows/control_colors.h"
#include "platform/ui/windows/control_kinds.h"
#include "platform/ui/windows/dialog_units.h"
#include "platform/ui/windows/qt_text.h"

namespace catalogs {
namespace {

using core::cancel::AskCancel;
using core::cancel::AskSave;

// Title of the colour chooser, passed together with the field's stored value to rt::chooseColour
// in TakeAccepted.
constexpr char kColourTitle[] = "Seleccione Color";

// Every bound control is named after its field: "?" followed by the upper-cased field, so
// "LOC:Cod_Provincia" becomes "?LOC:COD_PROVINCIA". buildWindow sets this name, and OwnSetup,
// PintarMuestraColor and TakeAccepted find the control again by the same name, so the three must
// agree.
std::string controlName(std::string_view field) { return "?" + rt::upper(field); }

// Sets everything but the flags; required, viewLocked, besideCode and bold stay false until a
// wrapper below or the caller sets them.
CatalogField field(FieldKind kind, const char* name, const char* prompt, const char* picture,
                   const char* tip, int history) {
  CatalogField f;
  f.kind = kind;
  f.field = name;
  f.prompt = prompt;
  f.picture = picture;
  f.tip = tip;
  f.history = history;
  return f;
}

// Taking and returning the field by value lets the wrappers nest around field(...) inside a braced
// list, as in required(field(...)).
CatalogField required(CatalogField f) {
  f.required = true;
  return f;
}

// viewLocked only matters in OwnSetup, and only when the form is viewing a record.
CatalogField locked(CatalogField f) {
  f.viewLocked = true;
  return f;
}

using Fields = std::vector<CatalogField>;

// The holidays' family: a cancel asks whether to lose the changes, the title
// follows the request, and Ctrl+H restores a field.
CatalogFormSpec askingForm(const char* procedure, const rt::TableDef& (*table)(), const char* title,
                           Fields fields) {
  CatalogFormSpec s;
  s.procedure = procedure;
  s.table = table;
  s.title = title;
  s.tab = "General";
  s.historyKey = core::kHistoryKeyH;
  s.cancelAction = AskCancel;
  s.titleByRequest = true;
  s.okTip = s.okStatus = "Aceptar los datos y cerrar la ventana";
  s.cancelTip = s.cancelStatus = "Cancelar la operación"_cp;
  s.fields = std::move(fields);
  return s;
}

// The specialities' family: a cancel offers to save the changes.
CatalogFormSpec savingForm(const char* procedure, const rt::TableDef& (*table)(), std::string title,
                           Fields fields) {
  // Leaves historyKey and cancelAction at the CatalogFormSpec defaults (kHistoryKey, AskSave) and
  // titleByRequest off, so the title stays fixed. cancelStatus stays empty, which setTips skips.
  CatalogFormSpec s;
  s.procedure = procedure;
  s.table = table;
  s.title = std::move(title);
  s.tab = "General";
  s.okTip = "Graba todas las modificaciones y cierra la ventana";
  s.okStatus = "Acepta y cierra.";
  s.cancelTip = "Cancela las acciones y cierra la ventana";
  s.fields = std::move(fields);
  return s;
}

// A form's field order is its grid's row order and decides FIRSTFIELD in OwnSetup. catalogForm
// returns the first spec whose name matches.
std::vector<CatalogFormSpec> makeSpecs() {
  std::vector<CatalogFormSpec> specs;
  specs.push_back(savingForm("FormularioEspecialidades", &core::Especialidades::def,
                             "Actualizando un registro de Especialidades Médicas"_cp,
                             {required(field(FieldKind::Code, "ESP:Cod_Especialidad", "Código:"_cp,
                                             "@n6", "Codigo interno de Especialidad", 1)),
                              field(FieldKind::Check, "ESP:Inactiva", "Inactiva?", "",
                                    "Marca que indica que la especialidad está inactiva"_cp, 3),
                              required(field(FieldKind::Entry, "ESP:Descripcion", "Descripción:"_cp,
                                             "@s40", "Descripción de la Especialidad"_cp, 2)),
                              field(FieldKind::Notes, "ESP:Notas", "Notas:", "", "", 4)}));
  // All three holiday fields are locked, so a holiday being viewed has no editable entry and its
  // calendar button is disabled.
  specs.push_back(askingForm(
      "FormularioFeriados", &core::Feriados::def, "Actualizando un Registro de Feriados",
      {locked(field(FieldKind::Code, "FER:Cod_Feriado", "Código:"_cp, "@n6",
                    "Código Interno del Feriado"_cp, 1)),
       locked(field(FieldKind::Date, "FER:Fecha", "Fecha:", "@d17", "Fecha del Feriado", 2)),
       locked(field(FieldKind::Entry, "FER:Descripcion", "Descripción:"_cp, "@s80",
                    "Descripción del Motivo del Feriado"_cp, 3))}));
  // Only the holidays have a Date field, so this is the only spec that needs a calendar title.
  specs.back().dateTitle = "Fecha del Feriado";
  specs.push_back(askingForm("FormularioOcupaciones", &core::Ocupaciones::def,
                             "Actualizando un Registro de Ocupaciones",
                             {locked(field(FieldKind::Code, "OCU:Cod_Ocupacion", "Código:"_cp,
                                           "@n6", "Código Interno de Ocupación"_cp, 1)),
                              field(FieldKind::Check, "OCU:Inactivo", "Inactivo:", "",
                                    "Marca que indica que el registro está inactivo"_cp, 3),
                              locked(field(FieldKind::Entry, "OCU:Descripcion", "Descripción:"_cp,
                                           "@s60", "Descripción de la Ocupación"_cp, 2)),
                              field(FieldKind::Notes, "OCU:Notas", "Notas:", "", "", 4)}));
  // The only form with a Colour field, and so the only one PintarMuestraColor and the colour
  // button act on; its code and colour are locked when viewing.
  specs.push_back(askingForm("FormularioTiposConsulta", &core::TiposConsultas::def,
                             "Actualizando un Registro de TiposConsultas",
                             {locked(field(FieldKind::Code, "TIC:Cod_TipoConsulta", "Código:"_cp,
                                           "@n6", "Código Interno"_cp, 1)),
                              locked(field(FieldKind::Entry, "TIC:Descripcion", "Descripción:"_cp,
                                           "@s50", "Descripción del Tipo de Consulta"_cp, 2)),
                              locked(field(FieldKind::Colour, "TIC:Color", "Color:", "@n13",
                                           "Color que identifica al tipo de Consulta", 3))}));
  {
    // Listed last but placed on row 0 beside the code, taking no row of its own; this relies on
    // the code being the first field, on row 0.
    CatalogField inactive = field(FieldKind::Check, "COB:Inactivo", "Inactivo?", "",
                                  "Marca que indica si la entrada permanece Inactiva", 3);
    inactive.besideCode = true;
    CatalogFormSpec& s = specs.emplace_back(
        savingForm("FormularioCobertura", &core::Coberturas_Medicas::def,
                   "Actualizando un registro de Coberturas Médicas:"_cp,
                   {field(FieldKind::CodeDisplay, "COB:Cod_Cobertura", "Código:"_cp, "@n6", "", 1),
                    field(FieldKind::Entry, "COB:Descripcion", "Descripción:"_cp, "@s90",
                          "Nombre de Cobertura Médica"_cp, 2),
                    field(FieldKind::Notes, "COB:Notas", "Notas:", "", "Notas", 4), inactive}));
    // The coverage form differs from its preset in its tab text and is the only resizable one, so
    // buildWindow leaves its layout free to grow.
    s.tab = "General:";
    s.resizable = true;
  }
  specs.push_back(savingForm("FormularioProvincia", &core::Provincias::def,
                             "Actualizando un registro de Provincias",
                             {required(field(FieldKind::Code, "PRV:Cod_Provincia", "Código:"_cp,
                                             "@n2_", "Código de Provincias"_cp, 1)),
                              required(field(FieldKind::Entry, "PRV:Provincia",
                                             "Provincia:", "@s30", "Nombre de la Provincia", 2))}));
  // Provinces and localities are the only forms whose protectedForm flag is set; it goes to the
  // core::RecordForm constructor.
  specs.back().protectedForm = true;
  specs.push_back(savingForm(
      "FormularioLocalidades", &core::Localidades::def, "Actualizando un registro de Localidades",
      {required(field(FieldKind::Entry, "LOC:Cod_Postal", "Código Postal:"_cp, "@S10",
                      "Código Postal de la localidad"_cp, 1)),
       required(field(FieldKind::Entry, "LOC:NombreLocalidad", "Localidad:", "@s50",
                      "Nombre de la Localidad", 2)),
       required(field(FieldKind::Province, "LOC:Cod_Provincia", "Provincia:", "@n2",
                      "Código de Provincia"_cp, 3))}));
  specs.back().protectedForm = true;
  return specs;
}

// Built on the first call and shared afterwards. C++ initialises a function-local static once even
// if threads race, and it lives until exit, so the pointers catalogForm returns and the reference
// CatalogForm keeps stay valid.
const std::vector<CatalogFormSpec>& specs() {
  static const std::vector<CatalogFormSpec> all = makeSpecs();
  return all;
}

// An empty text leaves that part of the control untouched, so savingForm's empty cancelStatus sets
// no status tip.
void setTips(QWidget* control, const std::string& tip, const std::string& status) {
  if (!tip.empty()) control->setToolTip(rt::toQString(tip));
  if (!status.empty()) control->setStatusTip(rt::toQString(status));
}

// The province's code as a locality holds it: the number its two characters
// read as ("5", " 5" and "05" are 5); blank or no number is 0.
std::int64_t provinceNumber(std::string_view text) { return std::atoll(std::string(text).c_str()); }

}  // namespace

// Linear scan with rt::sameName. LocalityForm dereferences the result for "FormularioLocalidades"
// without checking it, so that entry must stay in makeSpecs.
const CatalogFormSpec* catalogForm(std::string_view procedure) {
  for (const CatalogFormSpec& s : specs()) {
    if (rt::sameName(s.procedure, procedure)) return &s;
  }
  return nullptr;
}

// Any request other than these three yields an empty string, which OwnSetup then sets as the
// window title.
std::string titleOfRequest(int request) {
  switch (request) {
    case core::request::Insert:
      return "Agregando Registro";
    case core::request::Change:
      return "Modificando Registro";
    case core::request::View:
      return "Ver Registro";
    default:
      return {};
  }
}

// catalogListOf matches lists by the address of the TableDef, so the form gets the list's key and
// unlisted text only when some list spec names the same table.
CatalogForm::CatalogForm(const CatalogFormSpec& spec)
    : core::RecordForm(spec.procedure, spec.table(), spec.protectedForm), spec_(spec) {
  setHistoryKey(spec.historyKey);
  CANCELACTION = spec.cancelAction;
  if (const CatalogListSpec* list = catalogListOf(spec.table()))
    listedBy(list->key, list->unlisted);
}

// Grid columns: 0 holds the prompt, 1 the control (the only stretching column), 2 a button and 3 a
// shown name. Static texts and notes span all four. row counts only the rows actually placed.
QWidget* CatalogForm::buildWindow() {
  const auto [window, sheet, page] =
      core::formSheet(rt::toQString(spec_.title), rt::toQString(spec_.tab));
  const rt::DialogUnits units = rt::DialogUnits::of(window);
  auto* grid = new QGridLayout(page);
  grid->setColumnStretch(1, 1);

  int row = 0;
  for (const CatalogField& f : spec_.fields) {
    // A static text has no control name and is never bound; it takes a row of its own.
    if (f.kind == FieldKind::Static) {
      auto* text = new QLabel(rt::toQString(f.prompt), page);
      text->setWordWrap(true);
      QFont font = text->font();
      font.setBold(f.bold);
      text->setFont(font);
      grid->addWidget(text, row++, 0, 1, 4);
      continue;
    }
    const std::string name = controlName(f.field);
    QWidget* control = nullptr;
    // Checks and notes carry their prompt on the widget itself (the box text or the group title),
    // so they get no separate label. An empty prompt gets none either.
    QLabel* prompt = f.prompt.empty() || f.kind == FieldKind::Check || f.kind == FieldKind::Notes
                         ? nullptr
                         : new QLabel(rt::toQString(f.prompt), page);
    switch (f.kind) {
      case FieldKind::CodeDisplay: {
        auto* label = new QLabel(page);
        rt::setPicture(label, rt::toQString(f.picture));
        control = label;
        break;
      }
      case FieldKind::Check: {
        auto* box = new QCheckBox(rt::toQString(f.prompt), page);
        control = box;
        break;
      }
      // The notes group is placed and stretched here, and the row stretch gives it any extra
      // height. The continue further down skips the prompt and column placement that the other
      // kinds get.
      case FieldKind::Notes: {
        auto* group = new QGroupBox(rt::toQString(f.prompt), page);
        auto* text = new QPlainTextEdit(group);
        // Makes Tab move to the next control instead of typing a tab into the notes.
        text->setTabChangesFocus(true);
        (new QVBoxLayout(group))->addWidget(text);
        control = text;
        grid->addWidget(group, row++, 0, 1, 4);
        grid->setRowStretch(row - 1, 1);
        break;
      }
      default: {
        auto* entry = new QLineEdit(page);
        rt::setPicture(entry, rt::toQString(f.picture));
        const rt::Picture p = rt::parsePicture(f.picture);
        // For a string picture of size 40, for example, the entry accepts at most 40 characters.
        if (p.kind == rt::PictureKind::String && p.size > 0) entry->setMaxLength(p.size);
        if (f.kind == FieldKind::Code) {
          entry->setReadOnly(true);
          entry->setAlignment(Qt::AlignRight);
          entry->setFocusPolicy(Qt::ClickFocus);  // Tab passes it by
          entry->setMaximumWidth(units.x(40));
        } else if (f.kind == FieldKind::Province) {
          entry->setMaxLength(2);  // what the locality's field holds
          entry->setMaximumWidth(units.x(20));
        } else if (f.kind != FieldKind::Entry) {
          entry->setMaximumWidth(units.x(60));
        } else if (p.kind == rt::PictureKind::String) {
          entry->setMinimumWidth(units.x(std::min(p.size, 60) * 4));
        }
        control = entry;
      }
    }
    control->setObjectName(rt::toQString(name));
    // Notes get the tip as a tooltip but no status tip; every other control gets the same text as
    // both.
    setTips(control, f.tip, f.kind == FieldKind::Notes ? std::string() : f.tip);
    rt::setRequired(control, f.required);
    if (f.kind == FieldKind::Notes) {
      fields().bind(control, f.field, f.history);
      continue;
    }
    // The besideCode control goes to row 0, columns 2 and 3, right-aligned, and row is not
    // advanced for it.
    if (f.besideCode) {
      grid->addWidget(control, 0, 2, 1, 2, Qt::AlignRight);
    } else {
      if (prompt) {
        prompt->setBuddy(control);
        grid->addWidget(prompt, row, 0);
      }
      // Entries span columns 1 to 3. The other kinds take column 1 only, leaving columns 2 and 3
      // for the button and the province name added below.
      grid->addWidget(control, row, 1, f.kind == FieldKind::Entry ? 1 : 1,
                      f.kind == FieldKind::Entry ? 3 : 1);
      // The calendar button is found again by the name "?CALENDARIO": OwnSetup disables it when
      // viewing, and TakeAccepted reacts to it.
      if (f.kind == FieldKind::Date) {
        auto* calendar = core::namedButton(page, "?CALENDARIO", "");
        calendar->setIcon(window->style()->standardIcon(QStyle::SP_FileDialogDetailedView));
        calendar->setToolTip("Elija Fecha");
        grid->addWidget(calendar, row, 2, Qt::AlignLeft);
      } else if (f.kind == FieldKind::Colour) {
        auto* colours = core::namedButton(page, "?BUTTON:COLORDIALOG", "ColorDialog");
        grid->addWidget(colours, row, 2, Qt::AlignLeft);
      } else if (f.kind == FieldKind::Province) {
        auto* lookup = core::namedButton(page, "?BUSCARPROVINCIA", "");
        lookup->setIcon(window->style()->standardIcon(QStyle::SP_FileDialogContentsView));
        grid->addWidget(lookup, row, 2, Qt::AlignLeft);
        // Filled and cleared only by LocalityForm::showProvince.
        auto* shown = new QLabel(page);
        shown->setObjectName("?PRV:PROVINCIA");
        shown->setMinimumWidth(units.x(120));
        grid->addWidget(shown, row, 3);
      }
      ++row;
    }
    // The history number tells which field the history key restores; 0 means none.
    fields().bind(control, f.field, f.history);
  }

  // The OK and Cancel buttons live on the window, outside the sheet, and are named "?OK" and
  // "?CANCEL".
  auto* ok = core::namedButton(window, "?OK", "&OK");
  ok->setIcon(window->style()->standardIcon(QStyle::SP_DialogOkButton));
  setTips(ok, spec_.okTip, spec_.okStatus);
  auto* cancel = core::namedButton(window, "?CANCEL", "&Cancelar");
  cancel->setIcon(window->style()->standardIcon(QStyle::SP_DialogCancelButton));
  setTips(cancel, spec_.cancelTip, spec_.cancelStatus);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* layout = new QVBoxLayout(window);
  layout->addWidget(sheet, 1);
  layout->addLayout(buttons);
  // Only the coverage plans' window follows its user's resizing; the others
  // are at least as wide as their title.
  if (!spec_.resizable) layout->setSizeConstraint(QLayout::SetFixedSize);
  QFont titleFont = window->font();  // title bars draw larger and bold
  titleFont.setBold(true);
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
  // The title width is measured in the enlarged bold font, and 80 dialog units are added as
  // margin.
  sheet->setMinimumWidth(QFontMetrics(titleFont).horizontalAdvance(window->windowTitle()) +
                         units.x(80));
  return window;
}

void CatalogForm::OwnSetup() {
  // The first field the user types in: the code before it is read-only.
  for (const CatalogField& f : spec_.fields) {
    if (f.kind == FieldKind::Code || f.kind == FieldKind::CodeDisplay ||
        f.kind == FieldKind::Static) {
      continue;
    }
    // Examples: for the specialities this is the "Inactiva" check; for the holidays it is the
    // date, because the code comes first. If every field is skipped, FIRSTFIELD keeps its earlier
    // value.
    FIRSTFIELD = control(controlName(f.field));
    break;
  }
  // Only the asking family titles itself by request; a Change request, for example, gives
  // "Modificando Registro".
  if (spec_.titleByRequest) window()->setWindowTitle(rt::toQString(titleOfRequest(REQUEST)));
  // Only viewLocked fields are locked. Their line edits become read-only, and the date and colour
  // buttons, which buildWindow created for those kinds, are disabled.
  if (viewing()) {
    for (const CatalogField& f : spec_.fields) {
      if (!f.viewLocked) continue;
      if (auto* entry = control<QLineEdit>(controlName(f.field))) entry->setReadOnly(true);
      if (f.kind == FieldKind::Date) control("?CALENDARIO")->setEnabled(false);
      if (f.kind == FieldKind::Colour) control("?BUTTON:COLORDIALOG")->setEnabled(false);
    }
  }
  // Painted at setup so the swatch shows the colour stored in the record from the start.
  PintarMuestraColor();
}

// Reads the colour from the table's record buffer, not from the entry's text. That is why every
// caller that reacts to the user runs Update() before it.
void CatalogForm::PintarMuestraColor() {
  for (const CatalogField& f : spec_.fields) {
    if (f.kind != FieldKind::Colour) continue;
    const rt::FieldDef& def = table().def().fields[table().def().fieldIndex(f.field)];
    // Only the low 24 bits count as the colour.
    const long colour = static_cast<long>(rt::fieldNumber(def, table().record()) & 0xFFFFFF);
    QWidget* swatch = control(controlName(f.field));
    rt::setBackgroundColor(swatch, colour);
    // The number stays readable on its own colour.
    const QColor shown = rt::fromBgr(colour);
    // Weighted lightness from 0 to 255. Pure blue (0,0,255) gives 114*255/1000 = 29, below 128, so
    // the text is white. Yellow (255,255,0) gives (299+587)*255/1000 = 225, so the text is black.
    const int lightness = (shown.red() * 299 + shown.green() * 587 + shown.blue() * 114) / 1000;
    rt::setFontColor(swatch, lightness < 128 ? 0xFFFFFF : 0x000000);
  }
}

int CatalogForm::TakeEvent() {
  // Whether this event is the history key is noted before the base class handles the event.
  const bool history = event() == rt::event::AlertKey && keyCode() == HISTORYKEY;
  const int result = core::RecordForm::TakeEvent();
  // The isOpen check keeps the update and repaint off a window the event has just closed.
  if (history && isOpen()) {  // a restored colour is painted at once
    Update();
    PintarMuestraColor();
  }
  return result;
}

int CatalogForm::TakeAccepted() {
  const int result = core::RecordForm::TakeAccepted();
  // Only a benign result with a control behind it gets the button handling below; anything else
  // goes back unchanged.
  if (result != rt::level::Benign || field() == nullptr) return result;
  const std::string name = rt::fromQString(field()->objectName());
  // The record is updated, the calendar is run for each Date field with the spec's date title, and
  // the record is updated again.
  if (name == "?CALENDARIO") {
    Update();
    for (const CatalogField& f : spec_.fields) {
      if (f.kind != FieldKind::Date) continue;
      core::BotonCalendario(*this, control<QLineEdit>(controlName(f.field)), spec_.dateTitle);
    }
    Update();
  } else if (name == "?BUTTON:COLORDIALOG") {
    Update();
    for (const CatalogField& f : spec_.fields) {
      if (f.kind != FieldKind::Colour) continue;
      const rt::FieldDef& def = table().def().fields[table().def().fieldIndex(f.field)];
      const long start = static_cast<long>(rt::fieldNumber(def, table().record()));
      // The chooser starts from the stored value. An empty result, meaning no choice, leaves the
      // field, the swatch and the display untouched.
      if (const std::optional<long> chosen = rt::chooseColour({kColourTitle, start})) {
        // The choice is masked to 24 bits before it is stored, the same bits PintarMuestraColor
        // reads.
        rt::setFieldNumber(def, table().record(), *chosen & 0xFFFFFF);
        PintarMuestraColor();
        Display();
      }
    }
  } else {
    // Accepting the colour entry itself also repaints the swatch with the value just typed.
    for (const CatalogField& f : spec_.fields) {
      if (f.kind == FieldKind::Colour && name == controlName(f.field)) {
        Update();
        PintarMuestraColor();
        Display();
      }
    }
  }
  return result;
}

// ---------------------------------------------------------------- localities

namespace {

// A plain function, so its address can go into kProvinceLookup like the spec tables.
const rt::TableDef& provinces() { return core::Provincias::def(); }

// The province is kept as the digits of its code: a blank one is looked up
// too, and a province past two digits cannot be taken.
const core::LookupField kProvinceLookup{
    "?LOC:COD_PROVINCIA", "?BUSCARPROVINCIA",      "LOC:Cod_Provincia", provinces,
    "PRV:Cod_Provincia",  core::Provincias::PRV01, "ExaminarProvincia", true};

}  // namespace

// kProvinceLookup names the entry "?LOC:COD_PROVINCIA" and the button "?BUSCARPROVINCIA". These
// must match controlName("LOC:Cod_Provincia") and the button buildWindow adds for the Province
// kind.
LocalityForm::LocalityForm() : CatalogForm(*catalogForm("FormularioLocalidades")) {
  bindLookup(kProvinceLookup);
}

void LocalityForm::OwnSetup() {
  // The base setup runs first, so the province name is shown for the record the form opened with.
  CatalogForm::OwnSetup();
  showProvince();
}

void LocalityForm::showProvince() {
  // The key comes from the locality's code text: " 5" or "05" both give 5, and blanks give 0. The
  // number is then narrowed to 16 bits.
  core::PRV().Cod_Provincia =
      static_cast<std::int16_t>(provinceNumber(core::LOC().Cod_Provincia.view()));
  if (core::fetchWaitingOut(core::Provincias::table(), core::Provincias::PRV01) !=
      rt::Fetch::Found) {
    // On any result but Found the province buffer is cleared, so the label shows an empty name
    // instead of one left over from an earlier fetch.
    core::Provincias::table().clear();
  }
  if (auto* shown = control<QLabel>("?PRV:PROVINCIA")) {
    std::string name(core::PRV().Provincia.view());
    // Trailing blanks are trimmed. For an all-blank name, find_last_not_of returns npos, npos + 1
    // wraps to 0, and the whole string is erased.
    name.erase(name.find_last_not_of(' ') + 1);
    shown->setText(rt::toQString(name));
  }
}

int LocalityForm::TakeAccepted() {
  const int result = CatalogForm::TakeAccepted();
  if (result != rt::level::Benign || field() == nullptr) return result;
  const std::string name = rt::fromQString(field()->objectName());
  // Leaving or accepting the entry looks the province up with false; pressing the button passes
  // true.
  if (name == kProvinceLookup.entry) return lookUp(kProvinceLookup, false);
  if (name == kProvinceLookup.button) return lookUp(kProvinceLookup, true);
  return result;
}

int LocalityForm::TakeEvent() {
  const bool history = event() == rt::event::AlertKey && keyCode() == HISTORYKEY;
  const int result = CatalogForm::TakeEvent();
  // A restored history value may change the province code, so the name is shown again.
  if (history && isOpen()) showProvince();
  return result;
}

// ---------------------------------------------------------------- procedures

int runCatalogForm(std::string_view procedure) {
  // Checked first because the localities need LocalityForm rather than a plain CatalogForm.
  if (rt::sameName(procedure, "FormularioLocalidades")) return core::runWindow<LocalityForm>();
  if (const CatalogFormSpec* spec = catalogForm(procedure))
    return core::runWindow<CatalogForm>(*spec);
  // For a name no spec matches, ThreadResponse is also set to cancelled before the same value is
  // returned.
  rt::ThreadResponse() = rt::kCancelled;
  return rt::kCancelled;
}

// One entry point per form, each passing the procedure name that catalogForm matches.
int FormularioEspecialidades() { return runCatalogForm("FormularioEspecialidades"); }
int FormularioFeriados() { return runCatalogForm("FormularioFeriados"); }
int FormularioOcupaciones() { return runCatalogForm("FormularioOcupaciones"); }
int FormularioTiposConsulta() { return runCatalogForm("FormularioTiposConsulta"); }
int FormularioCobertura() { return runCatalogForm("FormularioCobertura"); }
int FormularioProvincia() { return runCatalogForm("FormularioProvincia"); }
int FormularioLocalidades() { return runCatalogForm("FormularioLocalidades"); }

}  // namespace catalogs
