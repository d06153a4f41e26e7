/*
 * Shows a month calendar dialog and returns the day the user picks. calendarGrid lays a month out
 * as 42 cells in rows of 7 and colours Sundays, today and the starting date. CalendarWindow::Init
 * builds the month box, the year box, the "Hoy" button and 42 day buttons, and drawMonth fills the
 * buttons from calendarGrid. Choosing a month, a year or "Hoy" redraws the grid, while clicking a
 * day stores result_ and closes the window. CalendarPopup runs the window and returns result(),
 * and BotonCalendario wraps it for a date entry, reading and writing the date through the entry's
 * picture.
 */
#include "core/aids/calendar_popup.h"

#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <cstdlib>

#include "core/aids/designed_font.h"
#include "platform/base/cp_literal.h"
#include "platform/base/message_hook.h"
#include "platform/base/picture.h"
#include "platform/ui/windows/control_colors.h"
#include "platform/ui/windows/control_kinds.h"
#include "platform/ui/windows/dialog_units.h"
#include "platform/ui/windows/qt_text.h"

namespace core {
namespace {

// The order matches the month box, so TakeFieldEvent turns the chosen text back into index + 1.
constexpr const char* kMonths[12] = {"Enero",      "Febrero", "Marzo",     "Abril",
                                     "Mayo",       "Junio",   "Julio",     "Agosto",
                                     "Septiembre", "Octubre", "Noviembre", "Diciembre"};
// Column 0 is Sunday, which fits calendarGrid placing day 1 at column date % 7 and colouring
// weekday 0.
constexpr const char* kWeekdays[7] = {"Dom", "Lun", "Mar", "Mié"_cp, "Jue", "Vie", "Sab"};
constexpr char kTodayTip[] = " Hoy ! !";
// These sizes are in dialog units and are turned into pixels through rt::DialogUnits.
constexpr int kWidth = 119, kHeight = 113;
// Grid rows step kCellH + 1, so each row of buttons sits one unit below the last.
constexpr int kCellW = 16, kCellH = 13, kLeft = 3, kWeekdaysTop = 17, kGridTop = 26;

// Index 0..41 maps to ?BUTTON1..?BUTTON42.
QString buttonName(int index) { return QString("?BUTTON%1").arg(index + 1); }

bool sameDay(rt::Date a, int day, int month, int year) {
  const rt::YearMonthDay d = rt::splitDate(a);
  return d.day == day && d.month == month && d.year == year;
}

}  // namespace

// Day d goes to cell first + d - 1, and unused cells keep day 0. For example, if the 1st's serial
// % 7 is 3, day 31 lands in cell 33. At most 6 + 31 = 37 cells are used, so 42 is always enough.
// Later assignments win, so the start colour overrides the today colour, which overrides the
// Sunday colour.
std::array<CalendarCell, 42> calendarGrid(int month, int year, rt::Date today, rt::Date start) {
  std::array<CalendarCell, 42> cells{};
  int first = rt::makeDate(month, 1, year) % 7;
  // In C++, % of a negative serial is negative, so 7 is added to bring it into 0..6.
  if (first < 0) first += 7;
  for (int day = 1; day <= rt::daysInMonth(month, year); ++day) {
    CalendarCell& cell = cells[first + day - 1];
    cell.day = day;
    if (rt::weekday(rt::makeDate(month, day, year)) == 0) cell.colour = kSundayColour;
    if (sameDay(today, day, month, year)) {
      cell.colour = kTodayColour;
      cell.today = true;
    }
    if (sameDay(start, day, month, year)) cell.colour = kStartColour;
  }
  return cells;
}

CalendarWindow::CalendarWindow(std::string title, rt::Date date, int keepPosition, int flat, int y,
                               int x)
    : title_(std::move(title)),
      date_(date),
      keepPosition_(keepPosition),
      flat_(flat),
      y_(y),
      x_(x) {}

int CalendarWindow::Init() {
  // A zero date opens the calendar at today.
  if (date_ == 0) date_ = rt::today();
  auto* window = new QWidget(nullptr, Qt::Dialog);
  window->setFont(designedWindowFont());
  window->setWindowTitle("Calendario");
  const rt::DialogUnits units = rt::DialogUnits::of(window);
  auto place = [&](QWidget* w, int x, int y, int width, int height) {
    w->setGeometry(units.x(x), units.y(y), units.x(width), units.y(height));
  };

  auto* months = new QComboBox(window);
  months->setObjectName("?LOC:MESMONTH");
  for (const char* name : kMonths) months->addItem(rt::toQString(name));
  place(months, 2, 2, 58, 12);
  auto* year = new QSpinBox(window);
  year->setObjectName("?LOC:YEAR");
  // The spin box accepts any four-digit year; yearChanged enforces kFirstYear..kLastYear.
  year->setRange(0, 9999);
  // With keyboard tracking off, valueChanged fires on arrow clicks and on accepting typed text,
  // not on each keystroke.
  year->setKeyboardTracking(false);
  place(year, 61, 2, 36, 12);
  auto* today = new QPushButton("Hoy", window);
  today->setObjectName("?BUTTONHOY");
  place(today, 99, 2, 18, 12);

  for (int col = 0; col < 7; ++col) {
    auto* label = new QLabel(rt::toQString(kWeekdays[col]), window);
    label->setAlignment(Qt::AlignCenter);
    place(label, kLeft + col * kCellW, kWeekdaysTop, kCellW, 8);
  }
  QFont dayFont("Times New Roman", 12);
  for (int i = 0; i < 42; ++i) {
    auto* b = new QPushButton(window);
    b->setObjectName(buttonName(i));
    b->setFont(dayFont);
    b->setAutoDefault(false);
    place(b, kLeft + (i % 7) * kCellW, kGridTop + (i / 7) * (kCellH + 1), kCellW, kCellH);
  }
  // Every push button follows flat_, "Hoy" included.
  for (QPushButton* b : window->findChildren<QPushButton*>()) b->setFlat(flat_ != 0);
  window->setFixedSize(units.size(kWidth, kHeight));
  if (keepPosition_ == 0) {
    // keepPosition_ 0 moves the window to (x_, y_), or to the mouse cursor when both are 0; any
    // other value leaves placement alone.
    window->move(x_ == 0 && y_ == 0 ? QCursor::pos() : QPoint(x_, y_));
  }
  const std::string_view title = title_;
  // Trailing spaces are trimmed, and an empty or all-space title keeps "Calendario".
  if (const auto end = title.find_last_not_of(' '); end != std::string_view::npos) {
    window->setWindowTitle(rt::toQString(title.substr(0, end + 1)));
  }
  // drawMonth looks its controls up by name through control(), so showDate follows Open.
  Open(window);
  showDate(date_);
  // The year reports arrow clicks at once; typing is reported when accepted.
  QObject::connect(year, &QSpinBox::valueChanged, window,
                   [this, year] { post(rt::event::NewSelection, year); });
  return rt::level::Benign;
}

void CalendarWindow::showDate(rt::Date date) {
  const rt::YearMonthDay d = rt::splitDate(date);
  month_ = d.month;
  year_ = d.year;
  drawMonth();
}

void CalendarWindow::drawMonth() {
  auto* months = control<QComboBox>("?LOC:MESMONTH");
  auto* year = control<QSpinBox>("?LOC:YEAR");
  months->setCurrentIndex(month_ - 1);
  {
    // The blocker stops setValue from emitting valueChanged, which would post NewSelection and run
    // yearChanged again.
    const QSignalBlocker quiet(year);
    year->setValue(year_);
  }
  const auto cells = calendarGrid(month_, year_, rt::today(), date_);
  // This is the cell holding day 1; TakeWindowEvent uses it to find a day's button.
  firstButton_ = 0;
  while (cells[firstButton_].day == 0) ++firstButton_;
  for (int i = 0; i < 42; ++i) {
    auto* b = control<QPushButton>(buttonName(i).toStdString());
    b->setText(cells[i].day != 0 ? QString::number(cells[i].day) : QString());
    rt::setFontColor(b, cells[i].colour);
    b->setToolTip(cells[i].today ? kTodayTip : "");
    // Cells without a day have empty text and are hidden.
    b->setEnabled(true);
    b->setVisible(cells[i].day != 0);
  }
}

int CalendarWindow::TakeWindowEvent() {
  if (event() == rt::event::OpenWindow) {
    const int day = rt::splitDate(date_).day;
    // Day d sits at index d + firstButton_ - 1, the same placement calendarGrid uses. Focus goes
    // to the date's button when the window opens.
    if (auto* b = control<QPushButton>(buttonName(day + firstButton_ - 1).toStdString())) {
      b->setFocus();
    }
  }
  return WindowDriver::TakeWindowEvent();
}

int CalendarWindow::TakeFieldEvent() {
  QWidget* c = field();
  if (c == nullptr) return rt::level::Benign;
  const QString name = c->objectName();
  // The year reacts to both Accepted and NewSelection; every other control reacts only to
  // Accepted.
  if (name == "?LOC:YEAR" &&
      (event() == rt::event::Accepted || event() == rt::event::NewSelection)) {
    yearChanged();
  } else if (event() != rt::event::Accepted) {
    return WindowDriver::TakeFieldEvent();
  } else if (name == "?BUTTONHOY") {
    date_ = rt::today();
    showDate(date_);
  } else if (name == "?LOC:MESMONTH") {
    const QString chosen = static_cast<QComboBox*>(c)->currentText();
    for (int m = 0; m < 12; ++m) {
      if (chosen == rt::toQString(kMonths[m])) month_ = m + 1;
    }
    drawMonth();
  } else if (name.startsWith("?BUTTON")) {
    // An empty button's text gives toInt 0, so no date is produced.
    const int day = static_cast<QPushButton*>(c)->text().toInt();
    if (day > 0) {
      // result_ is set before the close is posted, so CalendarPopup returns it after Run.
      result_ = rt::makeDate(month_, day, year_);
      post(rt::event::CloseWindow);
    }
  }
  return rt::level::Benign;
}

void CalendarWindow::yearChanged() {
  // Typing and accepting report the same value twice: the last report counts.
  if (hasQueued(rt::event::NewSelection) || hasQueued(rt::event::Accepted)) return;
  auto* year = control<QSpinBox>("?LOC:YEAR");
  const int value = year->value();
  // An out-of-range year leaves year_ and the grid as they were, warns, and selects the year text
  // for retyping.
  if (value >= kFirstYear && value <= kLastYear) {
    if (value != year_) {
      year_ = value;
      drawMonth();
    }
    return;
  }
  rt::MessageRequest message;
  message.text =
      "El año debe ser entre "_cp + std::to_string(kFirstYear) + " y " + std::to_string(kLastYear);
  message.caption = "Mesage de Error";
  message.icon = rt::MessageIcon::Warning;
  rt::showMessage(message);
  year->setFocus();
  year->selectAll();
}

// Callers such as BotonCalendario treat a returned 0 as no pick.
rt::Date CalendarPopup(std::string_view title, rt::Date date, int keepPosition, int flat, int y,
                       int x) {
  CalendarWindow window(std::string(title), date, keepPosition, flat, y, x);
  window.Run();
  return window.result();
}

rt::Date BotonCalendario(rt::WindowDriver& window, QLineEdit* dateEntry, std::string_view title) {
  QString picture = rt::picture(dateEntry);
  // An entry without a picture is read and written with "@d17".
  if (picture.isEmpty()) picture = "@d17";
  const std::string pictureText = rt::fromQString(picture);
  const std::string shown = rt::deformat(rt::fromQString(dateEntry->text()), pictureText);
  // The entry's text is stripped of its picture and read as a date serial. Text that is not a
  // number gives 0, which opens the calendar at today.
  const rt::Date start = static_cast<rt::Date>(std::atol(shown.c_str()));
  dateEntry->setFocus();
  const QPoint mouse = QCursor::pos();
  // keepPosition 1 leaves the window unmoved, so the mouse coordinates passed here are not
  // applied.
  const rt::Date picked = CalendarPopup(title, start, 1, 1, mouse.y(), mouse.x());
  if (picked != 0) {
    dateEntry->setText(rt::toQString(rt::format(static_cast<double>(picked), pictureText)));
    // Accepted is posted so the owning window handles the new text as if the user had typed it.
    window.post(rt::event::Accepted, dateEntry);
  }
  dateEntry->setFocus();
  dateEntry->selectAll();
  // Without a pick, the date that was shown is returned.
  return picked != 0 ? picked : start;
}

}  // namespace core
