/*
 * Small window that asks for a date and runs the birthday listing for it. Init builds a date entry
 * with a calendar button and OK and Cancel buttons, then fills the entry with today's date.
 * TakeAccepted reads the typed text back into Fecha for each of the four controls, so the date in
 * use always matches what is shown. OK calls the ReporteCumpleanos procedure with Fecha as a
 * number and then posts a close; Cancel only closes.
 */
#include "practice/birthday_window.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cstdlib>

#include "core/aids/calendar_popup.h"
#include "core/aids/control_colouring.h"
#include "core/aids/designed_font.h"
#include "core/aids/window_parts.h"
#include "platform/base/cp_literal.h"
#include "platform/base/picture.h"
#include "platform/base/procedures.h"
#include "platform/ui/windows/control_kinds.h"
#include "platform/ui/windows/dialog_units.h"
#include "platform/ui/windows/qt_text.h"

namespace practice {
namespace {

// One picture shared by setPicture, format and deformat, so the entry's text converts both ways
// under the same rules.
constexpr char kDatePicture[] = "@d17";

}  // namespace

int BirthdayWindow::Init() {
  if (int r = AidedWindow::Init(); r != rt::level::Benign) return r;
  // Both thread values are reset before the window is built.
  rt::ThreadRequest() = 0;
  rt::ThreadResponse() = 0;

  const auto [window, sheet, general] = core::formSheet(
      rt::toQString("Listado de Cumpleaños en una Fecha"_cp), "General", Qt::Window);
  const rt::DialogUnits units = rt::DialogUnits::of(window);
  QLineEdit* date = core::namedEntry(general, "?Fecha", 0, "Fecha para el Listado");
  rt::setPicture(date, kDatePicture);
  date->setMaximumWidth(units.x(50));
  auto* prompt = new QLabel("Fecha:", general);
  prompt->setBuddy(date);
  auto* line = new QHBoxLayout;
  line->addWidget(prompt);
  line->addWidget(date);
  QPushButton* calendar = core::namedButton(general, "?Calendar", "...", "Elija Fecha");
  calendar->setFixedWidth(units.x(16));
  line->addWidget(calendar);
  line->addStretch();
  auto* tab = new QVBoxLayout(general);
  tab->addLayout(line);
  tab->addWidget(new QLabel("(Solo se considera el dia y el mes)", general));
  tab->addStretch();
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  QPushButton* ok = core::namedButton(window, "?OK", "&OK");
  ok->setDefault(true);
  buttons->addWidget(ok);
  buttons->addWidget(core::namedButton(window, "?CANCEL", "&Cancelar"));
  auto* layout = new QVBoxLayout(window);
  layout->addWidget(sheet);
  layout->addLayout(buttons);

  Open(window);
  core::ColorearControles(window);
  scaleFont(window);
  // Fecha must be set before the entry text, which is formatted from it; format takes a double,
  // hence the cast.
  Fecha = rt::today();
  date->setText(rt::toQString(rt::format(static_cast<double>(Fecha), kDatePicture)));
  markAndNavigate(window);
  return rt::level::Benign;
}

// Reverses the picture: deformat turns the shown text back into digits and atol reads them. Text
// atol cannot read gives 0, which then becomes Fecha.
void BirthdayWindow::readDate() {
  const std::string shown = rt::fromQString(control<QLineEdit>("?Fecha")->text());
  Fecha = static_cast<rt::Date>(std::atol(rt::deformat(shown, kDatePicture).c_str()));
}

int BirthdayWindow::TakeAccepted() {
  if (int r = rt::WindowDriver::TakeAccepted(); r != rt::level::Benign) return r;
  QWidget* accepted = field();
  if (accepted == nullptr) return rt::level::Benign;
  const std::string name = rt::fromQString(accepted->objectName());
  if (name == "?Fecha") {
    readDate();
  } else if (name == "?Calendar") {
    readDate();
    // Whatever date the calendar returns replaces the one read from the entry just before.
    Fecha = core::BotonCalendario(*this, control<QLineEdit>("?Fecha"), "Fecha para el Listado");
  } else if (name == "?OK") {
    readDate();
    // The listing runs to its end here; then the window closes.
    rt::callProcedure("ReporteCumpleanos", {std::to_string(Fecha)});
    post(rt::event::CloseWindow);
  } else if (name == "?CANCEL") {
    readDate();
    post(rt::event::CloseWindow);
  }
  return rt::level::Benign;
}

// The window lives on the stack and is destroyed once Run has returned its response.
int runVentanaListadoCumples() {
  BirthdayWindow window;
  const int response = window.Run();
  return response;
}

}  // namespace practice
