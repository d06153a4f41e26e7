/*
 * Binds window controls to the fields and memos of one table definition and copies values both
 * ways between a record buffer and those controls. bind and bindSealed add entries to one list, in
 * the order they are called. display walks that list through show, and update walks it writing
 * each control's value back into the buffer. The kind of each control (spin box, drop list,
 * checkable button, line entry, label, plain text box) decides how its value is written and read.
 * Sealed entries keep state in mutable members between display and update, so a blank entry can
 * leave the stored value as it was.
 */
#include "core/shapes/field_controls.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/base/picture.h"
#include "platform/data/record_buffer.h"
#include "platform/ui/windows/control_kinds.h"
#include "platform/ui/windows/entry_refusal.h"
#include "platform/ui/windows/picture_validator.h"
#include "platform/ui/windows/qt_text.h"

namespace core {
namespace {

// The control's own picture wins. An empty one falls back to the field's picture, and an empty
// result means the value is shown and read unformatted.
std::string pictureOf(const QWidget* control, const rt::FieldDef& field) {
  const QString own = rt::picture(control);
  return own.isEmpty() ? field.picture : rt::fromQString(own);
}

// Only spaces are trimmed, and only on the right. An empty or all-space text gives an empty
// string.
std::string trimmedRight(std::string_view text) {
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string() : std::string(text.substr(0, end + 1));
}

// Decimal fields hold hundredths (10^places) in the record.
std::int64_t storedNumber(const rt::FieldDef& field, const std::string& value) {
  // strtod reads the leading number and gives 0 for a text with none. Example: with 2 places,
  // "12.345" becomes 1234.5, and llround gives 1235.
  double v = std::strtod(value.c_str(), nullptr);
  for (int i = 0; i < field.places; ++i) v *= 10;
  return std::llround(v);
}

// The values a numeric field holds, in the units an entry shows them.
std::optional<rt::EntryRange> fieldRange(const rt::FieldDef& field) {
  // Unsigned types keep a lowest value of 0. Every numeric type takes its top value from
  // largestNumber.
  double lowest = 0;
  switch (field.type) {
    case rt::FieldType::Byte:
    case rt::FieldType::UShort:
    case rt::FieldType::ULong:
      break;
    case rt::FieldType::Short:
      lowest = -32768;
      break;
    case rt::FieldType::Long:
      lowest = -2147483648.0;
      break;
    case rt::FieldType::Decimal:
      lowest = -static_cast<double>(rt::largestNumber(field));
      break;
    default:  // text, dates and times are read by their pictures
      return std::nullopt;
  }
  // Both ends are divided by 10^places. Example: a decimal with 2 places and a largest number of
  // 99999 gets the range -999.99 to 999.99.
  double scale = 1;
  for (int i = 0; i < field.places; ++i) scale *= 10;
  return rt::EntryRange{lowest / scale, static_cast<double>(rt::largestNumber(field)) / scale};
}

}  // namespace

// The name is looked up among the fields first, so a memo is bound only when no field has that
// name. A name that is neither throws logic_error while the window is being built.
void FieldControls::bind(QWidget* control, std::string_view name, int historyNumber) {
  FieldControl f;
  f.control = control;
  f.field = def_.fieldIndex(name);
  f.historyNumber = historyNumber;
  if (f.field < 0) f.memo = def_.memoIndex(name);
  if (f.field < 0 && f.memo < 0) throw std::logic_error("no field " + std::string(name));
  // An entry without a picture of its own takes what its field's picture reads.
  if (f.field >= 0 && rt::picture(control).isEmpty() && !def_.fields[f.field].picture.empty()) {
    rt::setPicture(control, rt::toQString(def_.fields[f.field].picture));
  }
  // A value the field cannot hold is refused, never stored wrapped.
  if (auto* entry = qobject_cast<QLineEdit*>(control); entry != nullptr && f.field >= 0) {
    // Only line entries get a range, and only for numeric fields, because fieldRange gives nullopt
    // for text, dates and times.
    if (const auto range = fieldRange(def_.fields[f.field])) rt::setEntryRange(entry, *range);
  }
  // Nor is a memo stored cut: nobody would see what was lost.
  if (f.memo >= 0) rt::setTextLimit(control, def_.memos[f.memo].maxLength);
  // Bind order is kept: display and update go in this order, and firstRefused reports the earliest
  // refused control.
  controls_.push_back(f);
}

// Throws unless the name is a text field and the control is a line entry. historyNumber stays 0,
// so restore never touches a sealed entry.
void FieldControls::bindSealed(QWidget* entry, std::string_view name, FieldSeal seal) {
  FieldControl f;
  f.control = entry;
  f.field = def_.fieldIndex(name);
  if (f.field < 0 || !rt::isTextField(def_.fields[f.field]) ||
      qobject_cast<QLineEdit*>(entry) == nullptr) {
    throw std::logic_error("no text field " + std::string(name) + " for a sealed entry");
  }
  f.seal = std::move(seal);
  controls_.push_back(std::move(f));
}

// The stored value is kept trimmed for updateSealed. The entry is cleared and marked unmodified,
// so the stored value never reaches the screen.
void FieldControls::showSealed(const FieldControl& f, rt::RecordBuffer& buffer) const {
  f.kept = trimmedRight(rt::fieldText(def_.fields[f.field], buffer.record()));
  auto* edit = static_cast<QLineEdit*>(f.control.data());
  edit->clear();
  edit->setModified(false);
}

// Cases: a blank entry over a non-empty kept value stores the kept value back. A blank entry over
// an empty value stores the seal of the empty text. Any typed text is stored sealed, untrimmed.
void FieldControls::updateSealed(const FieldControl& f, rt::RecordBuffer& buffer) const {
  const std::string typed = rt::fromQString(static_cast<QLineEdit*>(f.control.data())->text());
  const bool blank = typed.find_first_not_of(' ') == std::string::npos;
  std::string value = f.kept;
  if (!blank || f.kept.empty()) {
    const std::string text = blank ? std::string() : typed;
    // A text equal to the last one sealed reuses its value. Repeated updates therefore store the
    // same digest instead of a fresh salted one each time.
    if (!f.sealed || f.sealedText != text) {
      f.sealedValue = f.seal(text);
      f.sealedText = text;
      f.sealed = true;
    }
    value = f.sealedValue;
  }
  rt::setFieldText(def_.fields[f.field], buffer.record(), value);
}

void FieldControls::show(const FieldControl& f, rt::RecordBuffer& buffer) const {
  QWidget* c = f.control;
  // The pointer reads null once its widget is destroyed, and such controls are skipped.
  if (c == nullptr) return;
  if (f.seal) {
    showSealed(f, buffer);
    return;
  }
  if (f.memo >= 0) {
    // A memo shows only in a plain text box; a memo bound to any other control is left as it is.
    if (auto* text = qobject_cast<QPlainTextEdit*>(c)) {
      text->setPlainText(rt::toQString(buffer.memo(f.memo)));
    }
    return;
  }
  const rt::FieldDef& field = def_.fields[f.field];
  const char* record = buffer.record();
  if (auto* spin = qobject_cast<QSpinBox*>(c)) {
    spin->setValue(static_cast<int>(rt::fieldNumber(field, record)));
  } else if (auto* drop = qobject_cast<QComboBox*>(c)) {
    // A drop list stores the text it shows; a stored text it does not offer
    // still shows, so that saving does not change it.
    const QString value = rt::toQString(
        rt::isTextField(field) ? trimmedRight(rt::fieldText(field, record))
                               : rt::numberText(field, rt::fieldNumber(field, record)));
    // A stored empty text that the list does not offer gets index -1, which leaves the drop list
    // with nothing selected.
    const int index = drop->findText(value);
    if (index < 0 && !value.isEmpty()) {
      drop->addItem(value);
      drop->setCurrentIndex(drop->count() - 1);
    } else {
      drop->setCurrentIndex(index);
    }
  } else if (auto* check = qobject_cast<QAbstractButton*>(c); check && check->isCheckable()) {
    // Any nonzero stored number shows as checked.
    check->setChecked(rt::fieldNumber(field, record) != 0);
  } else {
    const std::string picture = pictureOf(c, field);
    const std::string value = rt::isTextField(field)
                                  ? trimmedRight(rt::fieldText(field, record))
                                  : rt::numberText(field, rt::fieldNumber(field, record));
    // A blank text shows blank, whatever its picture (a code kept as text
    // under a number's picture is not "0" until it is typed).
    const bool blankText = rt::isTextField(field) && value.empty();
    const QString shown = rt::toQString(
        picture.empty() || blankText ? value : trimmedRight(rt::format(value, picture)));
    if (auto* edit = qobject_cast<QLineEdit*>(c)) {
      edit->setText(shown);
      // Marking the entry unmodified makes its modified flag reflect only what is typed after this
      // display.
      edit->setModified(false);
    } else if (auto* label = qobject_cast<QLabel*>(c)) {  // a display: shown, never read back
      label->setText(shown);
    }
  }
}

void FieldControls::display(rt::RecordBuffer& buffer) const {
  for (const FieldControl& f : controls_) show(f, buffer);
}

// The same dispatch as show, in reverse. A label matches no branch and is never read back.
void FieldControls::update(rt::RecordBuffer& buffer) const {
  for (const FieldControl& f : controls_) {
    QWidget* c = f.control;
    if (c == nullptr) continue;
    if (f.seal) {
      updateSealed(f, buffer);
      continue;
    }
    if (f.memo >= 0) {
      if (auto* text = qobject_cast<QPlainTextEdit*>(c)) {
        buffer.memo(f.memo) = rt::fromQString(text->toPlainText());
      }
      continue;
    }
    const rt::FieldDef& field = def_.fields[f.field];
    char* record = buffer.record();
    if (auto* spin = qobject_cast<QSpinBox*>(c)) {
      // The spin box value is stored as the raw number show gave it, with no scaling by places.
      rt::setFieldNumber(field, record, spin->value());
    } else if (auto* drop = qobject_cast<QComboBox*>(c)) {
      const std::string value = rt::fromQString(drop->currentText());
      if (rt::isTextField(field)) {
        rt::setFieldText(field, record, value);
      } else {
        // A numeric drop list stores its text scaled. Example: "12.50" with 2 places stores 1250.
        rt::setFieldNumber(field, record, storedNumber(field, value));
      }
    } else if (auto* check = qobject_cast<QAbstractButton*>(c); check && check->isCheckable()) {
      rt::setFieldNumber(field, record, check->isChecked() ? 1 : 0);
    } else if (auto* edit = qobject_cast<QLineEdit*>(c)) {
      const std::string picture = pictureOf(c, field);
      const std::string typed = rt::fromQString(edit->text());
      const bool blank = typed.find_first_not_of(' ') == std::string::npos;
      // A blank text field stores what was typed without deformatting, matching show's rule that a
      // blank text shows blank. A blank numeric entry still goes through deformat.
      const std::string value = picture.empty() || (blank && rt::isTextField(field))
                                    ? typed
                                    : rt::deformat(typed, picture);
      if (rt::isTextField(field)) {
        rt::setFieldText(field, record, value);
      } else {
        rt::setFieldNumber(field, record, storedNumber(field, value));
      }
    }
  }
}

QWidget* FieldControls::firstRefused() const {
  for (const FieldControl& f : controls_) {
    // Refusal texts come from the ranges and limits set up in bind.
    if (f.control && !rt::entryRefusalText(f.control).empty()) return f.control;
  }
  return nullptr;
}

// Only a control bound with a nonzero history number is restored, and only its first binding is
// used. False means the control is unbound or has no history number.
bool FieldControls::restore(QWidget* control, rt::RecordBuffer& from) const {
  for (const FieldControl& f : controls_) {
    if (f.control == control && f.historyNumber != 0) {
      show(f, from);
      return true;
    }
  }
  return false;
}

}  // namespace core
