#include "core/shapes/lookup_field.h"

#include <QLineEdit>
#include <cstdlib>
#include <string>

#include "core/shapes/record_form.h"
#include "core/tables/held_reads.h"
#include "core/tables/table_managers.h"
#include "core/tables/table_messages.h"
#include "platform/base/cp_literal.h"
#include "platform/base/message_hook.h"
#include "platform/base/procedures.h"
#include "platform/base/runtime_errors.h"
#include "platform/data/record_buffer.h"
#include "platform/data/table.h"
#include "platform/ui/windows/window.h"

namespace core {
namespace {

const rt::FieldDef& codeField(const rt::TableDef& def, const char* name) {
  return def.fields[def.fieldIndex(name)];
}

std::int64_t typedCode(RecordForm& form, const LookupField& l) {
  const rt::FieldDef& field = codeField(form.primaryTable().def(), l.field);
  const char* record = form.primaryTable().record();
  // A code kept as text is the number its digits read: "5", " 5" and "05".
  if (rt::isTextField(field)) return std::atoll(std::string(rt::fieldText(field, record)).c_str());
  return rt::fieldNumber(field, record);
}

// The largest code the form's field holds: all nines for a code kept as text.
std::int64_t largestCode(const rt::FieldDef& field) {
  if (!rt::isTextField(field)) return rt::largestNumber(field);
  std::int64_t largest = 0;
  for (int i = 0; i < field.size && i < 18; ++i) largest = largest * 10 + 9;
  return largest;
}

// The chosen code into the form's field; false (and the range message) when
// the field cannot hold it.
bool takeChosenCode(RecordForm& form, const LookupField& l, std::int64_t code) {
  const rt::FieldDef& field = codeField(form.primaryTable().def(), l.field);
  char* record = form.primaryTable().record();
  if (!rt::isTextField(field)) {
    rt::setFieldNumber(field, record, code);
    return true;
  }
  if (code < 1 || code > largestCode(field)) {
    const rt::TableDef& def = l.catalogue();
    showTableMessage(TableMessage::OutOfRange,
                     MessageFill()
                         .Message("1 .. " + std::to_string(largestCode(field)))
                         .Field(def.keys[l.key].description));
    return false;
  }
  rt::setFieldText(field, record, std::to_string(code));
  return true;
}

// The wrong code stays, selected, for the user to mend.
void backToEntry(RecordForm& form, const LookupField& l) {
  QWidget* entry = form.control(l.entry);
  entry->setFocus();
  if (auto* edit = qobject_cast<QLineEdit*>(entry)) edit->selectAll();
}

}  // namespace

LookupRead readLookup(RecordForm& form, const LookupField& l, const rt::TableDef* savingInto) {
  const std::int64_t code = typedCode(form, l);
  if (code == 0) return l.required ? LookupRead::Missing : LookupRead::Found;
  const rt::TableDef& def = l.catalogue();
  const rt::FieldDef& catalogueField = codeField(def, l.catalogueField);
  if (!rt::fitsField(catalogueField, code)) return LookupRead::Missing;
  for (;;) {
    rt::setFieldNumber(catalogueField, rt::table(def).record(), code);
    const int read = access(def).fetchByKey(l.key);
    if (read == level::Benign) return LookupRead::Found;
    if (read != level::Fatal) return LookupRead::Missing;
    // A file held past the wait, or one that could not be read, is not a
    // code without a record: taken for one, the list would offer to add
    // what may well exist.
    if (rt::errorCode() != rt::error::FileLocked) {
      showTableNotRead(def.label);
      return LookupRead::Unread;
    }
    const bool again = savingInto != nullptr ? asksToRetryHeld(savingInto->label, HeldAccess::Write)
                                             : asksToRetryHeld(def.label);
    if (!again) return LookupRead::Held;
  }
}

int runLookup(RecordForm& form, const LookupField& l, bool fromButton) {
  form.Update();
  const rt::TableDef& def = l.catalogue();
  const rt::FieldDef& catalogueField = codeField(def, l.catalogueField);
  const std::int64_t code = typedCode(form, l);
  if (!fromButton && code == 0 && !l.required) return rt::level::Benign;
  rt::Table& catalogue = rt::table(def);
  // A code the catalogue's key cannot hold would be looked up wrapped, as
  // another record's code.
  const bool fits = rt::fitsField(catalogueField, code);
  if (!fits && !fromButton) {
    rt::MessageRequest message;
    message.caption = "Código inválido"_cp;
    message.icon = rt::MessageIcon::Error;
    message.text = "El código "_cp + std::to_string(code) + " no existe: el mayor posible es " +
                   std::to_string(rt::largestNumber(catalogueField)) + ".";
    rt::showMessage(message);
    backToEntry(form, l);
    return rt::level::Notify;
  }
  if (!fromButton) {
    const LookupRead read = readLookup(form, l);
    if (read == LookupRead::Found) return rt::level::Benign;
    if (read == LookupRead::Held || read == LookupRead::Unread) {
      backToEntry(form, l);
      return level::Cancel;
    }
  }
  rt::setFieldNumber(catalogueField, catalogue.record(), fits ? code : 0);
  const int answer = form.viewing() ? rt::kCancelled : form.callKeepingRecord([&] {
    rt::ThreadRequest() = request::Select;
    return rt::callProcedure(l.list);
  });
  const bool chosen = answer == rt::kCompleted &&
                      takeChosenCode(form, l, rt::fieldNumber(catalogueField, catalogue.record()));
  if (chosen) {
    form.Display();
    // The code is done with: typing goes on in the entry after it.
    if (QWidget* next = rt::entryAfter(form.window(), form.control(l.entry))) next->setFocus();
  } else if (!fromButton) {
    backToEntry(form, l);
    return rt::level::Notify;
  }
  return rt::level::Benign;
}

}  // namespace core
