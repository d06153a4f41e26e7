/*
 * Shows the dialog that picks where a report goes (normal, mail or PDF file) and edits the mail
 * fields kept in core::reportGlobals(). Init first lets core::settleReportDestination decide; only
 * when that returns true does it build and open the form, seeding each control from the globals.
 * Each accepted control is copied back to its global by writeBack, the mail group is enabled only
 * while the stored destination is "M", and OK closes the window once the PDF name passes
 * core::pdfNameFault. The multi-line mail text is copied back at close.
 */
#include "output/report_destination_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/aids/control_colouring.h"
#include "core/frame/globals.h"
#include "core/shapes/report_destination.h"
#include "platform/base/cp_literal.h"
#include "platform/base/fixed_width_text.h"
#include "platform/base/logical_threads.h"
#include "platform/base/message_hook.h"
#include "platform/ui/windows/qt_text.h"

namespace output {
namespace {

// Longest text a single-line entry accepts; writeBack cuts each entry to the same 255.
constexpr int kLineWidth = 255;
// Limit for the mail body, applied whenever its text is copied back.
constexpr int kMailTextWidth = 1000;

// Builds a named single-line entry seeded with the value as rt::clip returns it, capped at
// kLineWidth characters.
QLineEdit* entry(QWidget* parent, const char* name, const std::string& value, const char* tip) {
  auto* edit = new QLineEdit(rt::toQString(rt::clip(value)), parent);
  edit->setObjectName(QString::fromLatin1(name));
  edit->setMaxLength(kLineWidth);
  edit->setToolTip(rt::toQString(tip));
  return edit;
}

QLabel* prompt(QWidget* parent, const char* name, const char* text) {
  auto* label = new QLabel(rt::toQString(text), parent);
  label->setObjectName(QString::fromLatin1(name));
  return label;
}

// Truncates the converted std::string, not the QString, to at most width chars; e.g. 300 converted
// chars keep the first 255.
std::string cut(const QString& text, std::size_t width) {
  std::string value = rt::fromQString(text);
  if (value.size() > width) value.resize(width);
  return value;
}

}  // namespace

int ReportDestinationWindow::Init() {
  AidedWindow::Init();
  rt::ThreadRequest() = 0;
  rt::ThreadResponse() = 0;
  if (!core::settleReportDestination()) {
    // Decided without the user: the window closes before it is seen.
    return rt::level::Fatal;
  }
  auto* window = new QWidget(nullptr, Qt::Dialog);
  window->setWindowTitle(rt::toQString("Parámetros adicionales para Listado"_cp));
  auto* outer = new QVBoxLayout(window);
  auto* sheet = new QTabWidget(window);
  sheet->setObjectName("?SHEET1");
  auto* tab = new QWidget;
  tab->setObjectName("?TAB1");
  sheet->addTab(tab, QStringLiteral("General"));
  auto* tabLayout = new QVBoxLayout(tab);

  auto* top = new QFormLayout;
  auto* destination = new QComboBox(tab);
  // Each item carries a one-letter code as data; writeBack stores that code, never the shown
  // label.
  destination->setObjectName("?GLO:TIPOLISTADO");
  destination->addItem(QStringLiteral("Normal"), QStringLiteral("N"));
  destination->addItem(QStringLiteral("Mail"), QStringLiteral("M"));
  destination->addItem(QStringLiteral("Archivo PDF"), QStringLiteral("P"));
  // findData gives -1 for a stored code matching no item (blank or unknown); std::max turns that
  // into 0, so Normal is shown.
  destination->setCurrentIndex(std::max(
      0, destination->findData(rt::toQString(rt::clip(core::reportGlobals().TipoListado)))));
  destination->setToolTip(QStringLiteral("Tipo de Salida para Listado"));
  top->addRow(prompt(tab, "?GLO:TIPOLISTADO:PROMPT", "Destino del Listado:"), destination);
  tabLayout->addLayout(top);

  auto* mail = new QWidget(tab);
  mail->setObjectName("?DATOSMAIL");
  auto* mailLayout = new QVBoxLayout(mail);
  mailLayout->setContentsMargins(0, 0, 0, 0);
  auto* fields = new QFormLayout;
  fields->addRow(prompt(mail, "?GLO:MAILLISTADO:PROMPT", "Mail de Destino:"),
                 entry(mail, "?GLO:MAILLISTADO", core::reportGlobals().MailListado,
                       "Mail de Destino para el listado"));
  fields->addRow(prompt(mail, "?GLO:NOMBREPDF:PROMPT", "Nombre del Archivo:"),
                 entry(mail, "?GLO:NOMBREPDF", core::reportGlobals().NombrePDF,
                       "Nombre del Archivo PDF generado por el Reporte"));
  fields->addRow(prompt(mail, "?GLO:ASUNTOLISTADO:PROMPT", "Asunto del Email:"),
                 entry(mail, "?GLO:ASUNTOLISTADO", core::reportGlobals().AsuntoListado,
                       "Asunto del Mail con el Listado"));
  mailLayout->addLayout(fields);
  auto* show =
      new QCheckBox(rt::toQString("Mostrar el Mail antes de enviarlo (para edición)"_cp), mail);
  show->setObjectName("?GLO:MOSTRARDIALOGOMAIL");
  // Only the value 1 checks the box; writeBack stores 1 or 0 back.
  show->setChecked(core::reportGlobals().MostrarDialogoMail == 1);
  show->setToolTip(QStringLiteral("Marca que indica que se debe mostrar el mail para editarlo"));
  mailLayout->addWidget(show);
  auto* group = new QGroupBox(QStringLiteral("Texto del Email:"), mail);
  group->setObjectName("?GROUP1");
  auto* groupLayout = new QVBoxLayout(group);
  auto* text = new QPlainTextEdit(rt::toQString(rt::clip(core::reportGlobals().TextoMail)), group);
  text->setObjectName("?GLO:TEXTOMAIL");
  text->setToolTip(QStringLiteral("Texto del Email"));
  groupLayout->addWidget(text);
  mailLayout->addWidget(group);
  tabLayout->addWidget(mail);
  outer->addWidget(sheet);

  auto* ok = new QPushButton(QStringLiteral("&Ok"), window);
  ok->setObjectName("?OKBUTTON");
  outer->addWidget(ok, 0, Qt::AlignRight);
  Open(window);
  core::ColorearControles(window);
  setUpAids(window);
  // Run once after opening so the mail group starts enabled or disabled to match the stored
  // destination.
  enableMailGroup();
  return rt::level::Benign;
}

// Reads the global, not the combo box, so the group follows a new destination only after writeBack
// has stored it.
void ReportDestinationWindow::enableMailGroup() {
  if (QWidget* group = control("?DATOSMAIL")) {
    group->setEnabled(rt::clip(core::reportGlobals().TipoListado) == "M");
  }
}

// Called before and after the base handling so that a destination stored while the event was
// handled shows at once in the mail group.
int ReportDestinationWindow::TakeEvent() {
  enableMailGroup();
  const int answer = WindowDriver::TakeEvent();
  enableMailGroup();
  return answer;
}

// Copies each control that exists back to its global; a missing control leaves its global as it
// was.
void ReportDestinationWindow::writeBack() {
  if (auto* destination = control<QComboBox>("?GLO:TIPOLISTADO")) {
    core::reportGlobals().TipoListado = rt::fromQString(destination->currentData().toString());
  }
  if (auto* e = control<QLineEdit>("?GLO:MAILLISTADO"))
    core::reportGlobals().MailListado = cut(e->text(), 255);
  // The PDF name is stored only when pdfNameFault reports nothing; a faulty name leaves the
  // previous one in the global and is reported at OK.
  if (auto* e = control<QLineEdit>("?GLO:NOMBREPDF");
      e && core::pdfNameFault(cut(e->text(), 255)).empty()) {
    core::reportGlobals().NombrePDF = cut(e->text(), 255);
  }
  if (auto* e = control<QLineEdit>("?GLO:ASUNTOLISTADO")) {
    core::reportGlobals().AsuntoListado = cut(e->text(), 255);
  }
  if (auto* c = control<QCheckBox>("?GLO:MOSTRARDIALOGOMAIL")) {
    core::reportGlobals().MostrarDialogoMail = c->isChecked() ? 1 : 0;
  }
  if (auto* t = control<QPlainTextEdit>("?GLO:TEXTOMAIL")) {
    core::reportGlobals().TextoMail = cut(t->toPlainText(), kMailTextWidth);
  }
}

int ReportDestinationWindow::TakeAccepted() {
  // Every control writes to its global as soon as its value is accepted.
  writeBack();
  // Accepted events from other controls only store their values; the name check and the close
  // below run for OK alone.
  if (field() != control("?OKBUTTON")) return rt::level::Benign;
  auto* name = control<QLineEdit>("?GLO:NOMBREPDF");
  const std::string fault =
      name != nullptr ? core::pdfNameFault(cut(name->text(), 255)) : std::string();
  if (!fault.empty()) {
    // A name with folders would write, or delete, a file outside the PDF folder.
    rt::showMessage(
        {fault, "Nombre del Archivo", rt::MessageIcon::Error, rt::button::Ok, {}, rt::button::Ok});
    name->setFocus();
    return rt::level::Benign;
  }
  post(rt::event::CloseWindow);
  return rt::level::Benign;
}

int ReportDestinationWindow::TakeCloseEvent() {
  if (auto* t = control<QPlainTextEdit>("?GLO:TEXTOMAIL")) {
    // A multi-line text has no accepted event of its own; it is kept at close.
    core::reportGlobals().TextoMail = cut(t->toPlainText(), kMailTextWidth);
  }
  return rt::level::Benign;
}

// Runs the dialog until it closes; the choices live in the globals, so the result is always
// rt::kCompleted.
int runVentanaParametrosListado() {
  ReportDestinationWindow window;
  window.Run();
  return rt::kCompleted;
}

}  // namespace output
