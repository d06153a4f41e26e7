#include "core/shapes/record_form.h"

#include <QApplication>
#include <QLineEdit>
#include <QTabWidget>
#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "core/aids/control_colouring.h"
#include "core/frame/activity_log.h"
#include "core/frame/session_rights.h"
#include "core/tables/held_reads.h"
#include "core/tables/table_managers.h"
#include "core/tables/table_messages.h"
#include "platform/base/cp_literal.h"
#include "platform/base/message_hook.h"
#include "platform/base/procedures.h"
#include "platform/base/text_order.h"
#include "platform/data/database.h"
#include "platform/data/record_buffer.h"
#include "platform/data/table.h"
#include "platform/ui/windows/control_colors.h"
#include "platform/ui/windows/control_kinds.h"
#include "platform/ui/windows/entry_refusal.h"
#include "platform/ui/windows/qt_text.h"

namespace core {
namespace {

constexpr auto& kDeleteQuestion = "¿ Está seguro que desea eliminar el registro seleccionado?"_cp;
constexpr char kDeleteCaption[] = "Confirmar Borrado";
constexpr auto& kKeepQuestion = "¿ Desea guardar los cambios?"_cp;
constexpr char kKeepCaption[] = "Guardar Registro";
constexpr auto& kNobodyWorksQuestion =
    "Nadie ingresó al sistema: los cambios de este registro no se pueden guardar.|¿Desea "
    "descartarlos, o volver al ingreso al sistema y guardarlos después?"_cp;
constexpr auto& kCancelQuestion = "¿Desea Ud.cancelar?"_cp;
constexpr char kCancelCaption[] = "Cambios no seran Realizados!";

std::string trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const std::size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

// The record each thread's form of a table last tried to save, for the
// history key; blank until the first try.
struct HistoryRecord {
  std::unique_ptr<rt::RecordBuffer> record;
  bool filled = false;
};

HistoryRecord& historyRecord(const rt::TableDef& def) {
  static std::map<std::pair<rt::ThreadNumber, const rt::TableDef*>, HistoryRecord> saved;
  HistoryRecord& slot = saved[{rt::currentThreadNumber(), &def}];
  if (!slot.record) {
    slot.record = def.newBuffer();
    rt::clearRecord(def, *slot.record);
  }
  return slot;
}

}  // namespace

std::string requestWord(int request) {
  switch (request) {
    case request::Insert:
      return "Insertar";
    case request::Delete:
      return "Borrar";
    case request::Change:
      return "Modificar";
    case request::View:
      return "Ver";
    default:
      return "Indeterminado";
  }
}

std::string responseWord(int response) {
  switch (response) {
    case rt::kCompleted:
      return "Aceptado";
    case rt::kCancelled:
      return "Cancelado";
    default:
      return "Indeterminado";
  }
}

bool CloseMenuToggle::AlternarMenuCerrar(rt::WindowDriver& window) {
  window.greyCloseCommand(toggle_ == 1);
  toggle_ = 1 - toggle_;
  return false;
}

RecordForm::RecordForm(std::string procedureName, const rt::TableDef& primary, bool protectedForm)
    : AidedWindow(std::move(procedureName)),
      def_(primary),
      protected_(protectedForm),
      fields_(primary) {}

RecordForm::~RecordForm() = default;

rt::Table& RecordForm::table() const { return rt::table(def_); }

int RecordForm::Run() {
  const int result = AidedWindow::Run();
  return viewing() ? rt::kCancelled : result;
}

int RecordForm::Init() {
  ProcedureName.clear();
  RequestWord.clear();
  RecordCode.clear();
  REQUEST = rt::ThreadRequest();
  ORIGINALREQUEST = REQUEST;
  if (int r = AidedWindow::Init(); r != rt::level::Benign) return r;
  VCRREQUEST = rt::ThreadVcrRequest();
  rt::ThreadRequest() = 0;
  rt::ThreadResponse() = 0;
  HISTORYKEY = historyKey_;

  QWidget* window = buildWindow();
  if (auto* sheet = window->findChild<QTabWidget*>()) {
    for (const FieldControl& f : fields_.controls()) {
      if (f.control && sheet->isAncestorOf(f.control) &&
          (f.control->focusPolicy() & Qt::TabFocus) != 0) {
        FIRSTFIELD = f.control;
        break;
      }
    }
  }
  PRIMARY = &relate(def_);
  if (PRIMARY->open() != level::Benign) {
    delete window;
    return rt::level::Notify;
  }
  FILESOPENED = 1;

  if (!viewing()) {
    CHANGEACTION = 2;
    OKCONTROL = "?OK";
    if (PrimeUpdate() != rt::level::Benign) {
      delete window;
      return rt::level::Notify;
    }
  } else {
    INSERTACTION = DELETEACTION = CHANGEACTION = 1;
    CANCELACTION = 0;
    OKCONTROL.clear();
  }
  // A new record is cancelled until it is stored: Esc or the close box
  // leave it so.
  if (REQUEST == request::Insert) Response = rt::kCancelled;
  Open(window);
  Display();
  // What was primed, as the window shows it: a value the controls write back
  // in another form (a code read from " 5" shown as 5) is no change.
  Update();
  snapshot();
  RegistrarActividad(true);
  if (protected_) closeMenu_.AlternarMenuCerrar(*this);
  ColorearControles(window);
  scaleFont(window);
  // The alerts: the history key on every form, Esc on every form (a
  // protected form moves the focus to OK, the others close).
  alertKey(HISTORYKEY);
  alertKey(Qt::Key_Escape);
  OwnSetup();
  markAndNavigate(window);
  toFirstField();
  return rt::level::Benign;
}

int RecordForm::PrimeUpdate() {
  TableAccess& access = PRIMARY->access();
  switch (REQUEST) {
    case request::Insert:
      access.primeRecord();
      return access.insertNumbered() == level::Benign ? rt::level::Benign : rt::level::Notify;
    case request::Apply:
    case request::Change:
    case request::Delete: {
      // The record as stored now; a commit of another workstation is waited
      // out, never taken for a record that is gone.
      const std::int64_t position = table().position();
      const rt::Fetch read = readWaitingOut(def_.label, [this, position] {
        return position != 0 ? table().fetchPosition(position) : table().fetch(0);
      });
      // A record that could not be read is said, never passed over.
      if (read == rt::Fetch::Failed) {
        showTableNotRead(def_.label);
        return rt::level::Notify;
      }
      if (read != rt::Fetch::Found) {
        // Nothing stored yet: an apply inserts. A hold the person gave up on
        // says nothing of what is stored, and inserts nothing.
        if (REQUEST == request::Apply && read != rt::Fetch::Held) {
          access.primeRecord();
          return access.insertNumbered() == level::Benign ? rt::level::Benign : rt::level::Notify;
        }
        return rt::level::Notify;
      }
      if (REQUEST != request::Delete) return rt::level::Benign;
      if (!mayWrite()) return rt::level::Notify;
      if (rt::showMessage({kDeleteQuestion,
                           kDeleteCaption,
                           rt::MessageIcon::Question,
                           rt::button::Yes | rt::button::No,
                           {},
                           rt::button::No}) != rt::button::Yes) {
        return rt::level::Notify;
      }
      if (writeUnderRule([&] { return PRIMARY->remove(false); }, TableMessage::DeleteFailed) ==
          level::Benign) {
        Response = rt::kCompleted;
      }
      return rt::level::Notify;
    }
    default:
      return rt::level::Benign;
  }
}

void RecordForm::Update() { fields_.update(table().buffer()); }
void RecordForm::Display() { fields_.display(table().buffer()); }

void RecordForm::snapshot() {
  const char* record = table().record();
  primedRecord_.assign(record, record + def_.recordSize);
  primedMemos_.clear();
  for (std::size_t i = 0; i < def_.memos.size(); ++i) {
    primedMemos_.push_back(table().buffer().memo(static_cast<int>(i)));
  }
}

RecordSnapshot::RecordSnapshot(rt::Table& table)
    : table_(table),
      record_(table.record(), table.record() + table.def().recordSize),
      position_(table.position()),
      version_(table.version()) {
  for (std::size_t i = 0; i < table.def().memos.size(); ++i) {
    memos_.push_back(table.buffer().memo(static_cast<int>(i)));
  }
}

void RecordSnapshot::restore() {
  std::copy(record_.begin(), record_.end(), table_.record());
  for (std::size_t i = 0; i < memos_.size(); ++i) {
    table_.buffer().memo(static_cast<int>(i)) = memos_[i];
  }
  table_.recordWasRead(position_, version_);
}

int RecordForm::callKeepingRecord(const std::function<int()>& call) {
  RecordSnapshot kept(table());
  const int answer = call();
  kept.restore();
  return answer;
}

bool RecordForm::recordChanged() {
  Update();
  const char* record = table().record();
  if (!std::equal(primedRecord_.begin(), primedRecord_.end(), record)) return true;
  for (std::size_t i = 0; i < primedMemos_.size(); ++i) {
    if (table().buffer().memo(static_cast<int>(i)) != primedMemos_[i]) return true;
  }
  return false;
}

int recordCodeField(const rt::TableDef& def) {
  // A table may keep a key of its own before the numbered one (the reminders
  // keep their date and time first), and a numbered key need not be primary.
  for (const rt::KeyDef& key : def.keys) {
    if (key.autoNumbered > 0) return key.components[key.autoNumbered - 1].field;
  }
  for (const rt::KeyDef& key : def.keys) {
    if (key.kind == rt::KeyKind::Primary && !key.components.empty()) return key.components[0].field;
  }
  return -1;
}

std::string RecordForm::recordCode() {
  const int code = recordCodeField(def_);
  if (code < 0) return "0";
  const rt::FieldDef& field = def_.fields[code];
  if (rt::isTextField(field)) return trimmed(rt::fieldText(field, table().record()));
  return std::to_string(rt::fieldNumber(field, table().record()));
}

void RecordForm::RegistrarActividad(bool entry) {
  if (entry) {
    ProcedureName = rt::upper(procedureName()).substr(0, 55);
    RequestWord = requestWord(REQUEST);
    RecordCode = recordCode().substr(0, 50);
  }
  const std::string word = entry ? RequestWord : responseWord(Response);
  AgregaLog(trimmed(ProcedureName) + " - " + trimmed(word) + " - Cod. " + trimmed(RecordCode) +
            (entry ? " - Ingreso" : " - Salida"));
}

namespace {

// No value: blanks, or the number 0.
bool emptyValue(const rt::FieldDef& field, rt::RecordBuffer& buffer) {
  return rt::isTextField(field) ? trimmed(rt::fieldText(field, buffer.record())).empty()
                                : rt::fieldNumber(field, buffer.record()) == 0;
}

}  // namespace

bool RecordForm::requiredFilled() {
  Update();
  rt::RecordBuffer& buffer = table().buffer();
  for (const FieldControl& f : fields_.controls()) {
    // A disabled entry is not the user's to fill.
    if (!f.control || !rt::isRequired(f.control) || !f.control->isEnabled()) continue;
    // A required lookup takes a blank code itself: its list opens.
    if (requiredLookup(f.control)) continue;
    bool empty = false;
    if (f.memo >= 0) {
      empty = trimmed(buffer.memo(f.memo)).empty();
    } else {
      empty = emptyValue(def_.fields[f.field], buffer);
    }
    if (!empty) continue;
    f.control->setFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(f.control)) edit->selectAll();
    return false;
  }
  return true;
}

bool RecordForm::listedRecord() {
  rt::RecordBuffer& buffer = table().buffer();
  for (const ListKey& listed : listKeys_) {
    const rt::KeyDef& k = def_.keys[static_cast<std::size_t>(listed.key)];
    if (!k.skipEmpty) continue;
    const bool empty = std::all_of(k.components.begin(), k.components.end(), [&](auto c) {
      return emptyValue(def_.fields[c.field], buffer);
    });
    if (!empty) continue;
    // Named by the first of its fields the form shows.
    QWidget* entry = nullptr;
    for (const rt::KeyComponent& c : k.components) {
      for (const FieldControl& f : fields_.controls()) {
        if (entry == nullptr && f.field == c.field && f.control) entry = f.control;
      }
    }
    const std::string name = entry != nullptr ? rt::fromQString(rt::entryName(entry))
                                              : def_.fields[k.components.front().field].name;
    rt::showMessage({name + ": falta el dato.|" + listed.unlisted,
                     "Dato necesario",
                     rt::MessageIcon::Warning,
                     rt::button::Ok,
                     {},
                     rt::button::Ok});
    if (entry != nullptr) {
      entry->setFocus();
      if (auto* edit = qobject_cast<QLineEdit*>(entry)) edit->selectAll();
    }
    return false;
  }
  return true;
}

void RecordForm::toFirstField() {
  if (!FIRSTFIELD) return;
  // Typing starts in an entry: a check box named first is passed over for
  // the first entry after it.
  QWidget* entry = rt::firstEntry(window(), FIRSTFIELD);
  (entry != nullptr ? entry : FIRSTFIELD.data())->setFocus();
}

namespace {

bool askToSaveAgain() {
  return rt::showMessage({"Un error se ha producido al grabar el registro. ¿Desea intentar "
                          "grabarlo nuevamente?"_cp,
                          "Error al Actualizar",
                          rt::MessageIcon::Question,
                          rt::button::Yes | rt::button::No,
                          {},
                          rt::button::Yes}) == rt::button::Yes;
}

}  // namespace

int RecordForm::save() {
  if (QWidget* refused = fields_.firstRefused()) {
    rt::refuseEntry(refused);
    return rt::level::Notify;
  }
  if (!requiredFilled() || !lookupsFound() || !listedRecord()) return rt::level::Notify;
  // What was typed is kept before the save is tried: a save that another
  // workstation's change refuses shows that record, and the history key
  // gives each field back as it was at OK.
  HistoryRecord& history = historyRecord(def_);
  rt::copyRecord(def_, table().buffer(), *history.record);
  history.filled = true;
  if (!PRIMARY->access().validateRecord() || !mayWrite()) return rt::level::Notify;
  const bool inserting = REQUEST == request::Insert ||
                         (REQUEST == request::Apply && PRIMARY->access().numberedPending());
  const std::int64_t readVersion = table().version();
  const auto write = [&] { return inserting ? PRIMARY->insert() : PRIMARY->update(); };
  const TableMessage failed = inserting ? TableMessage::AddFailed : TableMessage::UpdateFailed;
  int result = writeUnderRule(write, failed);
  // A change that could not be stored may be tried again, what was typed
  // kept either way; not one the form's rule refused, nor one refused
  // because another workstation changed the record meanwhile: the form
  // shows that record now (what was typed comes back by the history key),
  // and storing it again would drop the typing while the form closed as
  // saved.
  while (result == level::Fatal && !inserting && table().version() == readVersion &&
         askToSaveAgain()) {
    result = writeUnderRule(write, failed);
  }
  if (result != level::Benign) {
    Display();
    return rt::level::Notify;
  }
  saved_ = true;
  Response = rt::kCompleted;
  if (REQUEST == request::Apply) {  // the window stays open on the saved record
    if (table().fetchPosition(table().position()) == rt::Fetch::Found) Display();
    snapshot();
  }
  return rt::level::Benign;
}

bool RecordForm::mayWrite() {
  const std::optional<rt::MessageRequest> refusal = writeRule_ ? writeRule_() : std::nullopt;
  if (refusal) rt::showMessage(*refusal);
  return !refusal;
}

int RecordForm::writeUnderRule(const std::function<int()>& write, TableMessage failed) {
  // The person's user read again first: one who may no longer work saves
  // nothing, and nothing is saved while nobody is logged in.
  if (!sessionLetsSave()) return level::Notify;
  if (!writeRule_) return write();
  // The rule, the write and the commit are one transaction, run whole again
  // from its begin after another workstation's hold.
  int outcome = level::Fatal;
  bool begun = false;
  std::optional<rt::MessageRequest> refusal;
  const int rc = writeWaitingOut(def_.label, [&]() -> int {
    outcome = level::Fatal;
    refusal.reset();
    begun = false;
    if (const int error = rt::beginTransaction()) return error;
    begun = true;
    HeldTableMessages held;  // the write's own messages wait for the lock to go
    if ((refusal = writeRule_())) {
      rt::rollbackTransaction();
      outcome = level::Notify;
      return rt::error::NoError;
    }
    if (write() != level::Benign) {
      rt::rollbackTransaction();
      held.show();
      return rt::error::NoError;  // told
    }
    const int committed = rt::commitTransaction();  // one that cannot finish rolls back
    held.show();
    if (committed == rt::error::NoError) outcome = level::Benign;
    return committed;
  });
  if (refusal) rt::showMessage(*refusal);
  if (rc == rt::error::FileLocked) return level::Cancel;  // given up: the typing stays
  if (rc != rt::error::NoError) {
    showTableMessage(begun ? failed : TableMessage::TransactionCancelled,
                     MessageFill().File(def_.label).ErrorText(currentErrorText()));
    return begun ? level::Fatal : level::Notify;
  }
  return outcome;
}

int RecordForm::lookUp(const LookupField& lookup, bool fromButton) {
  const int result = runLookup(*this, lookup, fromButton);
  // Not read (the files held elsewhere): the names shown stay as they are.
  if (result == level::Cancel) return result;
  // The code as its picture shows it; a code left without a record stays as
  // typed, selected.
  if (result == rt::level::Benign) Display();
  showLookedUp();
  return result;
}

bool RecordForm::requiredLookup(const QWidget* entry) {
  return std::any_of(lookups_.begin(), lookups_.end(), [&](const LookupField* l) {
    return l->required && control(l->entry) == entry;
  });
}

bool RecordForm::lookupsFound() {
  for (const LookupField* l : lookups_) {
    // An entry the user cannot type in is not taken.
    QWidget* entry = control(l->entry);
    if (entry == nullptr || !entry->isEnabled()) continue;
    const LookupRead read = readLookup(*this, *l, &def_);
    if (read == LookupRead::Found) continue;
    if (read == LookupRead::Held || read == LookupRead::Unread) {
      // Nothing is known of the code: the form stays as it is, on it.
      entry->setFocus();
      return false;
    }
    if (lookUp(*l, false) != rt::level::Benign) return false;
  }
  return true;
}

bool RecordForm::reservationLeft() {
  return FILESOPENED != 0 && PRIMARY != nullptr && !saved_ && PRIMARY->access().numberedPending();
}

// A form ended without its loop (an exception) gives it up all the same.
void RecordForm::abandonInsert() {
  if (reservationLeft()) PRIMARY->cancelNumbered();
}

int RecordForm::TakeEnding() {
  if (!reservationLeft() || PRIMARY->cancelNumbered() == level::Benign) return rt::level::Benign;
  // Not removed (the message said why): the form stays as it was left.
  Display();
  toFirstField();
  return rt::level::Notify;
}

bool RecordForm::RestoreField(QWidget* control, rt::RecordBuffer& from) {
  return fields_.restore(control, from);
}

int RecordForm::TakeEvent() {
  if (event() == rt::event::AlertKey) {
    if (keyCode() == Qt::Key_Escape) {
      if (protected_) {
        if (QWidget* ok = control(OKCONTROL.empty() ? "?OK" : OKCONTROL)) ok->setFocus();
      } else {
        post(rt::event::CloseWindow);
      }
      return rt::level::Notify;
    }
    if (keyCode() == HISTORYKEY && !viewing()) {
      QWidget* focused =
          window()->focusWidget() ? rt::owningControl(window()->focusWidget()) : nullptr;
      // Nothing tried yet on this thread: no blank value is put over a
      // field; a control the user cannot type in takes no value either.
      if (HistoryRecord& history = historyRecord(def_);
          history.filled && (focused == nullptr || !rt::isReadOnly(focused))) {
        RestoreField(focused, *history.record);
      }
      return rt::level::Notify;
    }
  }
  return rt::WindowDriver::TakeEvent();
}

int RecordForm::TakeAccepted() {
  if (int r = rt::WindowDriver::TakeAccepted(); r != rt::level::Benign) return r;
  QWidget* accepted = field();
  if (accepted == nullptr) return rt::level::Benign;
  const std::string name = rt::fromQString(accepted->objectName());
  if (name == "?OK") {
    Update();
    if (viewing()) {
      post(rt::event::CloseWindow);
    } else if (!OKCONTROL.empty() && save() == rt::level::Benign && REQUEST != request::Apply) {
      RegistrarActividad(false);
      return rt::level::Fatal;
    }
  } else if (name == "?CANCEL") {
    // After an apply the record stays saved: the caller must show it again.
    Response = saved_ ? rt::kCompleted : rt::kCancelled;
    if (CANCELACTION != cancel::None) {
      // The close request asks about a changed record, as Esc does.
      post(rt::event::CloseWindow);
      return rt::level::Benign;
    }
    RegistrarActividad(false);
    return rt::level::Fatal;
  }
  return rt::level::Benign;
}

int RecordForm::TakeCloseEvent() {
  int result = rt::WindowDriver::TakeCloseEvent();
  bool saveNow = false;
  if (result == rt::level::Benign && CANCELACTION != cancel::None && !viewing() &&
      reloginUnderWay() && recordChanged()) {
    // Nobody is logged in, so nothing is saved: the program ending now drops
    // the changes, or the person goes back to the login and the form keeps
    // them for whoever logs in.
    if (rt::showMessage({kNobodyWorksQuestion, kKeepCaption, rt::MessageIcon::Question,
                         rt::button::Ok, "&Descartar|&Volver al Ingreso", 2}) != 1) {
      result = rt::level::Notify;
    }
  } else if (result == rt::level::Benign && CANCELACTION != cancel::None && !viewing() &&
             recordChanged()) {
    switch (CANCELACTION) {
      case cancel::AskCancel:
        if (rt::showMessage({kCancelQuestion,
                             kCancelCaption,
                             rt::MessageIcon::Question,
                             rt::button::Yes | rt::button::No,
                             {},
                             rt::button::No}) != rt::button::Yes) {
          result = rt::level::Notify;
          toFirstField();
        }
        break;
      default: {
        const int answer = rt::showMessage({kKeepQuestion,
                                            kKeepCaption,
                                            rt::MessageIcon::Question,
                                            rt::button::Yes | rt::button::No | rt::button::Cancel,
                                            {},
                                            rt::button::Cancel});
        if (answer == rt::button::Cancel) {
          result = rt::level::Notify;
          toFirstField();
        }
        saveNow = answer == rt::button::Yes;
      }
    }
  }
  RegistrarActividad(false);
  if (saveNow) {
    // Stored as OK stores it, through the form's own steps before the save,
    // and closed only when it is stored: a refused save keeps the form, and
    // a caller waiting for it to close (the frame closing) learns so.
    const int ok = TakeNow(rt::event::Accepted, control(OKCONTROL.empty() ? "?OK" : OKCONTROL));
    return ok == rt::level::Fatal ? rt::level::Benign : rt::level::Notify;
  }
  return result;
}

void RecordForm::openRelations(std::initializer_list<const rt::TableDef*> defs) {
  for (const rt::TableDef* def : defs) {
    if (relate(*def).open() == level::Benign) openedRelations_.push_back(def);
  }
}

int RecordForm::Kill() {
  if (!isOpen() && FILESOPENED == 0 && !inProcedure()) return rt::level::Benign;
  abandonInsert();
  AidedWindow::Kill();
  while (!openedRelations_.empty()) {
    relate(*openedRelations_.back()).close();
    openedRelations_.pop_back();
  }
  if (FILESOPENED != 0) {
    PRIMARY->close();
    FILESOPENED = 0;
  }
  return rt::level::Benign;
}

}  // namespace core
