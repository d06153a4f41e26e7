/*
 * Lets the user browse and edit letter templates whose rich-text markup lives in NMA:Texto.
 * TemplateList takes the catalog list's window and puts a read-only preview beside the grid. It
 * redraws the preview whenever the selected record position differs from the one last shown.
 * TemplateForm builds its own sheet: description and inactive flag are bound as ordinary fields,
 * while the text is held by an RtfControl. The text reaches the record only through takeText,
 * which OK, close and macro insertion all call and which refuses markup over kTemplateLimit.
 */
#include "letters/template_windows.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QVBoxLayout>

#include "core/aids/designed_font.h"
#include "core/aids/notes_toolbar.h"
#include "core/aids/patient_services.h"
#include "core/aids/window_parts.h"
#include "core/tables/catalog_tables.h"
#include "core/tables/held_reads.h"
#include "letters/macro_windows.h"
#include "platform/base/cp_literal.h"
#include "platform/base/fixed_width_text.h"
#include "platform/base/picture.h"
#include "platform/base/procedures.h"
#include "platform/base/text_order.h"
#include "platform/data/record_buffer.h"
#include "platform/data/table.h"
#include "platform/ui/rich_text/rtf_reader.h"
#include "platform/ui/windows/dialog_units.h"
#include "platform/ui/windows/message_box.h"
#include "platform/ui/windows/qt_text.h"

namespace letters {
namespace {

using core::ColumnAlign;
using core::ListColumn;

// Shown by textFits when the editor's markup is longer than kTemplateLimit bytes.
constexpr auto& kTooLong =
    "El texto de la nota supera los 10.000 caracteres permitidos (incluido su formato).|"
    "Acórtelo para poder grabarla."_cp;

// The list opens filtered to rows with NMA:Inactivo = 0. The Texto column has width 0 and is
// displayed through core::notesAsText. Unlike the macro list, all four columns are exported.
catalogs::CatalogListSpec makeListSpec() {
  catalogs::CatalogListSpec s;
  s.procedure = "ExaminarNotasConMacros";
  s.table = &core::NotasMacros::def;
  s.title = "Examinando el archivo de Notas con Macros";
  s.tab = "Por Descripción"_cp;
  s.key = core::NotasMacros::NMA02;
  s.locator = "NMA:Descripcion";
  s.locatorPrompt = "Descripción:"_cp;
  ListColumn text = catalogs::listColumn("NMA:Texto", "Texto", "@s255", 0);
  text.shownAs = core::notesAsText;
  s.columns = {catalogs::listColumn("NMA:Cod_NotaMacro", "Cód."_cp, "@n6", 32, ColumnAlign::Right),
               catalogs::listColumn("NMA:Descripcion", "Descripción"_cp, "@s120", 80), text,
               catalogs::listColumn("NMA:Inactivo", "Inactivo", "@n3", 0, ColumnAlign::Right)};
  s.listTip = "Examinando el archivo de NotasMacros";
  s.activeBox = "Solo Registros activos";
  s.activeCondition = "NMA:Inactivo = 0";
  s.activeAtStart = true;
  s.search = core::ListSearchSettings{
      {}, "No hay más ocurrencias."_cp, "No se ha definido el criterio de busqueda.", "Error"};
  s.queryName = "ExaminarNotasConMacros";
  s.wording = catalogs::Wording::Short;
  s.closeTip = s.closeStatus = "Cerrar la ventana";
  core::ExportSpec e;
  e.number = 9;
  e.fields = "1,2,3,4,";
  e.columns = {
      {"Cód."_cp, "@n6"}, {"Descripción"_cp, "@s120"}, {"Texto", "@s255"}, {"Inactivo", "@n3"}};
  e.fixedTitle = "Administrator the NotasMacros";
  e.mode = 0;
  s.exported = e;
  s.form = &FormularioNotasConMacros;
  return s;
}

// With no status given, the status text repeats the tooltip.
void setTips(QWidget* control, const char* tip, const char* status = nullptr) {
  control->setToolTip(rt::toQString(tip));
  control->setStatusTip(rt::toQString(status ? status : tip));
}

}  // namespace

const catalogs::CatalogListSpec& templateListSpec() {
  static const catalogs::CatalogListSpec spec = makeListSpec();
  return spec;
}

// ---------------------------------------------------------------- the list

TemplateList::TemplateList() : catalogs::CatalogList(templateListSpec()) {}
TemplateList::~TemplateList() = default;

// Wraps the grid, found by its object name, in a holder whose row gives grid and preview group
// equal stretch, so they share the page width.
QWidget* TemplateList::buildWindow() {
  QWidget* window = catalogs::CatalogList::buildWindow();
  auto* list = window->findChild<QTableView*>("?BROWSE:1");
  QWidget* page = list->parentWidget();
  auto* holder = new QWidget(page);
  // replaceWidget hands back the layout item that held the grid; deleting it frees only that item,
  // while the grid itself is re-parented into the holder below.
  delete page->layout()->replaceWidget(list, holder);
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(0, 0, 0, 0);
  list->setParent(holder);
  row->addWidget(list, 1);
  auto* group = new QGroupBox("Vista Previa:", holder);
  auto* preview = new QTextEdit(group);
  preview->setObjectName("?PREVIEW");
  preview->setReadOnly(true);
  // Click focus only, so tabbing through the window skips the preview.
  preview->setFocusPolicy(Qt::ClickFocus);
  preview->setToolTip("Texto puro de la nota");
  const rt::DialogUnits units = rt::DialogUnits::of(window);
  preview->setMinimumSize(units.size(180, 120));
  (new QVBoxLayout(group))->addWidget(preview);
  row->addWidget(group, 1);
  return window;
}

// preview_ exists only from here on, so a showPreview call before set-up returns at once; the
// first row is drawn straight away.
void TemplateList::OwnSetup() {
  catalogs::CatalogList::OwnSetup();
  preview_ = std::make_unique<rt::RtfControl>();
  preview_->attachControl(control<QTextEdit>("?PREVIEW"), 1, {});
  showPreview();
}

// Position 0 stands for no selected row and gives an empty preview; shown_ starts at -1, so the
// first call always draws, even on an empty list. Selecting the position already shown does
// nothing. shown_ changes before the read, so a record not found leaves the preview empty until
// the selection moves.
void TemplateList::showPreview() {
  if (!preview_ || !isOpen()) return;
  const core::ListRow* row = browser().selectedRow();
  const std::int64_t position = row ? row->position : 0;
  if (position == shown_) return;
  shown_ = position;
  std::string markup;
  // The current row's template in the thread's buffer, as a list leaves it;
  // a hold of another workstation is waited out (asked about past the
  // lock-recovery time), never shown as an empty template.
  if (position != 0 &&
      core::fetchPositionWaitingOut(core::NotasMacros::table(), position) == rt::Fetch::Found) {
    markup = std::string(core::NMA().Texto.clipped());
  }
  preview_->setMarkup(markup);
}

// The base handles the event first, so the preview follows the selection as the event left it.
int TemplateList::TakeEvent() {
  const int result = catalogs::CatalogList::TakeEvent();
  showPreview();
  return result;
}

// The preview control is released before the base Kill runs.
int TemplateList::Kill() {
  if (preview_) preview_->release();
  return catalogs::CatalogList::Kill();
}

// ---------------------------------------------------------------- the form

TemplateForm::TemplateForm()
    : core::RecordForm("FormularioNotasConMacros", core::NotasMacros::def(), false) {
  setHistoryKey(core::kHistoryKeyH);
  CANCELACTION = core::cancel::AskCancel;
}

TemplateForm::~TemplateForm() = default;

// Lays out the General page top to bottom: description with the inactive box, the text group with
// tool bar and editor, the legend, then the insert row; OK and Cancel sit outside the sheet, under
// it on the right.
QWidget* TemplateForm::buildWindow() {
  const auto [window, sheet, page] =
      core::formSheet("Actualizando un Registro de NotasMacros", "General");
  const rt::DialogUnits units = rt::DialogUnits::of(window);
  auto* layout = new QVBoxLayout(page);

  auto* top = new QHBoxLayout;
  auto* prompt = new QLabel(rt::toQString("Descripción:"_cp), page);
  QLineEdit* description = core::namedEntry(page, "?NMA:DESCRIPCION", 120);
  setTips(description, "Descripción Breve de la Nota"_cp);
  description->setMinimumWidth(units.x(240));
  prompt->setBuddy(description);
  auto* inactive = new QCheckBox("Inactivo:", page);
  inactive->setObjectName("?NMA:INACTIVO");
  // Right-to-left puts the box after its label text.
  inactive->setLayoutDirection(Qt::RightToLeft);
  setTips(inactive, "Marca que indica que el registro está inactivo"_cp);
  top->addWidget(prompt);
  top->addWidget(description, 1);
  top->addWidget(inactive);
  layout->addLayout(top);
  // Only these two controls go through fields(); the text box is not bound and moves to and from
  // NMA:Texto through takeText and RestoreField.
  fields().bind(description, "NMA:Descripcion", 1);
  fields().bind(inactive, "NMA:Inactivo", 2);

  auto* textGroup = new QGroupBox("Texto Base de la nota:", page);
  auto* text = new QTextEdit(textGroup);
  text->setObjectName("?NMA:TEXTO");
  text->setFont(QFont("Arial", 10));
  text->setToolTip("Texto puro de la nota");
  text->setMinimumSize(units.size(360, 150));
  // Created here and attached in OwnSetup; toolWindows_ is declared before editor_, so it is built
  // before and destroyed after the editor that points at it.
  editor_ = std::make_unique<rt::RtfControl>(&toolWindows_);
  // The paste tool is switched on; InsertarMacro relies on a control named ?RTFPASTE to put its
  // text in.
  core::NotesTools tools;
  tools.paste = true;
  tools.fontScript = false;
  tools.words.indents = {"Sangrías de Párrafo"_cp};
  tools.words.alignment[0] = {"Izquierda", "Alinea Texto a la Izquierda"};
  tools.words.alignment[1] = {"Centro", "Alinea Texto al Centro"};
  tools.words.alignment[2] = {"Derecha", "Alinea Texto a la Derecha"};
  tools.words.alignment[3] = {"Justificado", "Texto Justificado"};
  tools.words.bulletStyle = {"Texto puro de la nota"};
  tools.words.fontName = {"Fuente", "Nombre de Fuente"};
  auto* textLayout = new QVBoxLayout(textGroup);
  textLayout->addWidget(core::buildNotesToolBar(textGroup, *editor_, tools));
  textLayout->addWidget(text, 1);
  layout->addWidget(textGroup, 1);

  auto* legend = new QGroupBox("Macros Predefinidas:", page);
  auto* grid = new QGridLayout(legend);
  const char* lines[] = {"***PACNOMBRE*** : Nombre del paciente",
                         "***PACDOMICILIO*** : Domicilio del paciente",
                         "***PACLOCALIDAD*** : Localidad del paciente",
                         "***PACDOCUMENTO*** : D.N.I. del paciente",
                         "***PACCOBERTURA*** : Cobertura del paciente",
                         "***PACCARNET*** : Nº de Carnet del paciente"_cp,
                         "***PACEDAD*** : Edad del paciente",
                         "***FECHA*** : Fecha del dia"};
  // i % 4 gives the row and i / 4 the column, so entries 0 to 3 fill the first column and 4 to 7
  // the second: i = 5, the carnet line, lands in row 1, column 1.
  for (int i = 0; i < 8; ++i)
    grid->addWidget(new QLabel(rt::toQString(lines[i]), legend), i % 4, i / 4);
  layout->addWidget(legend);

  auto* macroRow = new QHBoxLayout;
  QPushButton* insert = core::namedButton(page, "?INSERTARMACRO", "Insertar Macro (F2)");
  insert->setIcon(window->style()->standardIcon(QStyle::SP_FileDialogNewFolder));
  macroRow->addWidget(insert);
  auto* note = new QLabel(
      rt::toQString("A las macros insertadas, definidas manualmente, se les deberá cargar\n"
                    "un valor al momento de generar una nota puntual."_cp),
      page);
  macroRow->addWidget(note, 1);
  layout->addLayout(macroRow);

  // OK and Cancel belong to the window itself, not to the page.
  QPushButton* ok = core::namedButton(window, "?OK", "&OK");
  ok->setIcon(window->style()->standardIcon(QStyle::SP_DialogOkButton));
  setTips(ok, "Aceptar los datos y cerrar la ventana");
  QPushButton* cancel = core::namedButton(window, "?CANCEL", "&Cancelar");
  cancel->setIcon(window->style()->standardIcon(QStyle::SP_DialogCancelButton));
  setTips(cancel, "Cancelar la operación"_cp);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* outer = new QVBoxLayout(window);
  outer->addWidget(sheet, 1);
  outer->addLayout(buttons);
  return window;
}

// F2 is registered as an alert key so TakeEvent receives it as an AlertKey event; the editor built
// in buildWindow is attached and loaded here. In view mode the description, tool bar and insert
// button are locked.
void TemplateForm::OwnSetup() {
  FIRSTFIELD = control("?NMA:DESCRIPCION");
  OKCONTROL = "?OK";
  window()->setWindowTitle(rt::toQString(catalogs::titleOfRequest(REQUEST)));
  alertKey(Qt::Key_F2);
  editor_->attachControl(control<QTextEdit>("?NMA:TEXTO"), 1, {});
  storedMarkup_ = std::string(core::NMA().Texto.clipped());
  editor_->setMarkup(storedMarkup_);
  // What the editor gives back for the untouched text, which need not match the stored bytes;
  // takeText compares against this copy to tell whether anything was changed.
  loadedMarkup_ = editor_->markup();
  if (viewing()) {
    control<QLineEdit>("?NMA:DESCRIPCION")->setReadOnly(true);
    core::lockNotesToolBar(control("?NOTESTOOLBAR"));
    control("?INSERTARMACRO")->setEnabled(false);
  }
}

// Every control but the text box is restored by the base. For the text, NMA:Texto is read out of
// the given buffer by field index, clipped and loaded into the editor, and true is returned
// without calling the base.
bool TemplateForm::RestoreField(QWidget* control, rt::RecordBuffer& from) {
  if (control == nullptr || control != this->control("?NMA:TEXTO")) {
    return core::RecordForm::RestoreField(control, from);
  }
  const rt::TableDef& def = core::NotasMacros::def();
  editor_->setMarkup(
      rt::clip(rt::fieldText(def.fields[def.fieldIndex("NMA:Texto")], from.record())));
  return true;
}

bool TemplateForm::takeText() {
  // A text left as it was keeps its stored markup: written again by the
  // editor it could come out longer than the record holds.
  std::string markup = editor_->markup();
  if (markup == loadedMarkup_) {
    // The buffer may hold a cut text from a close that was not confirmed.
    core::NMA().Texto = storedMarkup_;
    return true;
  }
  // The limit is inclusive: 10000 bytes of markup are taken, while 10001 return false and leave
  // NMA:Texto as it was.
  if (markup.size() > kTemplateLimit) return false;
  core::NMA().Texto = markup;
  return true;
}

// On failure, warns and puts focus back on the text so the user can shorten it.
bool TemplateForm::textFits() {
  if (takeText()) return true;
  rt::showMessage({kTooLong,
                   "Texto Base de la nota",
                   rt::MessageIcon::Warning,
                   rt::button::Ok,
                   {},
                   rt::button::Ok});
  if (QWidget* text = control("?NMA:TEXTO")) text->setFocus();
  return false;
}

// takeText puts the edited text into NMA:Texto before the macro list runs in its place on this
// thread.
void TemplateForm::InsertarMacro() {
  Update();
  takeText();
  // Clearing the macro buffer first is what lets a Cod_Macro of 0 mean that no macro was chosen.
  core::Macros::table().clear();
  rt::ThreadRequest() = core::request::Select;
  ExaminarMacros();
  if (core::MAC().Cod_Macro == 0) return;  // closed without a choice
  std::string identifier(rt::clip(core::MAC().Identificador.view()));
  identifier.erase(0, identifier.find_first_not_of(' '));
  // The identifier is clipped, stripped of leading blanks and upper-cased, so " nombre" becomes
  // ***NOMBRE***. It replaces the clipboard's content, and the accept posted to the paste control
  // puts it into the editor.
  QApplication::clipboard()->setText(rt::toQString("***" + rt::upper(identifier) + "***"));
  post(rt::event::Accepted, control("?RTFPASTE"));
}

// The editor gets each event first. F2 calls InsertarMacro only while the insert button exists and
// is enabled, which it is not in view mode; either way the key stops here.
int TemplateForm::TakeEvent() {
  if (editor_) editor_->takeEvent(*this);
  if (event() == rt::event::AlertKey && keyCode() == Qt::Key_F2) {
    if (QWidget* insert = control("?INSERTARMACRO"); insert && insert->isEnabled()) InsertarMacro();
    return rt::level::Benign;
  }
  return core::RecordForm::TakeEvent();
}

// The accepted control is told apart by object name. In edit mode, OK stops with Benign when
// textFits fails; when it passes, NMA:Texto already holds the text and the base handles OK as
// usual.
int TemplateForm::TakeAccepted() {
  QWidget* accepted = field();
  const std::string name = accepted ? rt::fromQString(accepted->objectName()) : std::string();
  if (name == "?OK" && !viewing() && !textFits()) return rt::level::Benign;
  if (name == "?INSERTARMACRO") {
    InsertarMacro();
    return rt::level::Benign;
  }
  return core::RecordForm::TakeAccepted();
}

// Edit mode only: a text within the limit is written by takeText itself, an unchanged one as
// storedMarkup_.
int TemplateForm::TakeCloseEvent() {
  if (!viewing() && !takeText()) {
    // A text over the limit is a change the record cannot hold: the question
    // about cancelling is asked as for any change.
    core::NMA().Texto = editor_->markup().substr(0, kTemplateLimit);
  }
  return core::RecordForm::TakeCloseEvent();
}

// The editor is released before the base Kill runs.
int TemplateForm::Kill() {
  if (editor_) editor_->release();
  return core::RecordForm::Kill();
}

// ---------------------------------------------------------------- procedures

int ExaminarNotasConMacros() { return core::runWindow<TemplateList>(); }

int FormularioNotasConMacros() { return core::runWindow<TemplateForm>(); }

}  // namespace letters
