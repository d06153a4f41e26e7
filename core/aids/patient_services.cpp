/*
 * Helpers for patient forms: an age text from a birth date, an e-mail link button and the mailto
 * link it opens, plain text from stored notes, locality type-ahead from the localities table, and
 * opening an attached file through the shell. The locality lookup writes the buffer that LOC()
 * returns and moves Localidades::table(), so a caller must not count on either staying as it was.
 */
#include "core/aids/patient_services.h"

#include <QPainter>
#include <QPixmap>

#include "core/tables/catalog_tables.h"
#include "core/tables/held_reads.h"
#include "platform/base/age_text.h"
#include "platform/base/cp1252.h"
#include "platform/base/cp_literal.h"
#include "platform/base/fixed_width_text.h"
#include "platform/base/message_hook.h"
#include "platform/base/outside_actions.h"
#include "platform/base/text_order.h"
#include "platform/data/record_buffer.h"
#include "platform/data/table.h"
#include "platform/ui/rich_text/rtf_reader.h"
#include "platform/ui/windows/qt_text.h"

namespace core {
namespace {

// A 20x14 envelope drawn at run time; the two lines form the flap and meet at (10, 8).
QPixmap envelope() {
  QPixmap pixmap(20, 14);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(QColor(40, 60, 120), 1.2));
  painter.setBrush(QColor(250, 245, 220));
  painter.drawRect(QRectF(0.5, 0.5, 19, 13));
  painter.drawLine(QPointF(0.5, 0.5), QPointF(10, 8));
  painter.drawLine(QPointF(19.5, 0.5), QPointF(10, 8));
  return pixmap;
}

}  // namespace

// Keeps only the digits before the first space of the age text. For example, "12 MOS" gives "12
// Meses", and a width of 5 cuts that to "12 Me". An empty age text gives an empty result.
std::string CalcularEdad(rt::Date birth, int width) {
  const std::string raw = rt::ageText(birth, rt::today(), 14);
  if (raw.empty()) return {};
  std::string digits;
  for (char c : raw) {
    if (c == ' ') break;
    if (c >= '0' && c <= '9') digits.push_back(c);
  }
  // Months when the text holds MO, otherwise days when it holds DA, otherwise years.
  const char* suffix = raw.find("MO") != std::string::npos   ? " Meses"
                       : raw.find("DA") != std::string::npos ? " Dias"
                                                             : " Años"_cp;
  std::string text = digits + suffix;
  if (static_cast<int>(text.size()) > width) text.resize(static_cast<std::size_t>(width));
  return text;
}

std::string mailLink(std::string_view address) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string link = "mailto:";
  // Each byte of the UTF-8 form is percent-encoded unless it is a letter, a digit, one of - . _ ~
  // or @. For example, a space becomes %20 and ñ becomes %C3%B1.
  for (unsigned char c : rt::cp1252ToUtf8(rt::clip(address))) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~' || c == '@';
    if (plain) {
      link.push_back(static_cast<char>(c));
    } else {
      link.push_back('%');
      link.push_back(kHex[c >> 4]);
      link.push_back(kHex[c & 0x0F]);
    }
  }
  return link;
}

QToolButton* CrearEnlaceEmail(QWidget* parent, const char* name) {
  auto* link = new QToolButton(parent);
  link->setObjectName(name);
  link->setIcon(QIcon(envelope()));
  // The icon size matches the pixmap, so the envelope is shown unscaled.
  link->setIconSize(QSize(20, 14));
  link->setAutoRaise(true);
  link->setCursor(Qt::PointingHandCursor);
  link->setFocusPolicy(Qt::NoFocus);
  link->setToolTip(rt::toQString("Enviar un correo"));
  return link;
}

std::string notesAsText(std::string markup) {
  // Only text starting with {\rtf is parsed; anything else comes back as it is. Trailing blanks,
  // tabs and line breaks are trimmed, and all-blank text becomes empty.
  if (markup.rfind("{\\rtf", 0) != 0) return markup;
  std::string text = rt::rtfPlainText(markup);
  const std::size_t end = text.find_last_not_of(" \r\n\t");
  text.resize(end == std::string::npos ? 0 : end + 1);
  return text;
}

void AbrirEnlaceEmail(std::string_view address) { rt::shellOpen(mailLink(address)); }

LocalityTypeAhead CompletarLocalidad(std::string_view shown, int cursor, bool backspace) {
  LocalityTypeAhead result;
  // The cursor is clamped to the text; a cursor at 0 returns an empty result without reading the
  // table.
  const int n = std::max(0, std::min(cursor, static_cast<int>(shown.size())));
  if (n == 0) return result;
  const std::string prefix(shown.substr(0, static_cast<std::size_t>(n)));
  core::LocalidadesBuffer& loc = core::LOC();
  rt::Table& table = core::Localidades::table();
  table.clear();
  loc.NombreLocalidad = rt::upper(prefix);
  table.setFromBuffer(core::Localidades::LOC03);
  // A hold of another workstation is waited out: it says nothing of the
  // localities there are.
  const bool read = nextWaitingOut(table) == rt::Step::Record;
  const std::string name = read ? std::string(loc.NombreLocalidad.clipped()) : std::string();
  // Only a name that starts with the typed prefix, ignoring case, counts. For example, typing
  // "ros" with a next record of "ROSARIO" fills in ROSARIO and its postal code.
  if (read && name.size() >= prefix.size() &&
      rt::upper(name.substr(0, prefix.size())) == rt::upper(prefix)) {
    result.name = name;
    result.found = true;
    result.postalCode = loc.Cod_Postal;
  } else {
    result.name = prefix;
  }
  // Selecting from the cursor to the end keeps what was typed and marks the completed part, so the
  // next key replaces it. With no match the name is the prefix and nothing is selected, except one
  // character after a backspace.
  result.selectionStart = backspace ? n - 1 : n;
  result.selectionEnd = static_cast<int>(result.name.size());
  return result;
}

void AbrirArchivoAdjunto(std::string_view path) {
  const int code = rt::shellOpen(rt::clip(path));
  // Codes above 32 count as opened.
  if (code > 32) return;
  const std::string_view text = rt::shellOpenErrorText(code);
  // A code with no known text fails silently.
  if (text.empty()) return;
  rt::showMessage(
      {std::string(text), "ERROR", rt::MessageIcon::Error, rt::button::Ok, {}, rt::button::Ok});
}

}  // namespace core
