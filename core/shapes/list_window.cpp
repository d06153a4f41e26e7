/*
 * Runs a list window over one primary table: Init builds the window, opens the table, makes the
 * browser, wires the standard buttons, the optional active-records filter and the optional search,
 * and loads the first rows. Events reach the browser first, then the search keys, then the
 * browser's keys. A Select request is a lookup: it saves the caller's record on entry, and Kill
 * puts that record back unless a row was chosen. setExport writes into the browser, so it works
 * only once Init has made it.
 */
#include "core/shapes/list_window.h"

#include <QAbstractButton>

#include "core/aids/control_colouring.h"
#include "core/shapes/record_form.h"
#include "core/tables/table_managers.h"
#include "platform/base/procedures.h"
#include "platform/data/record_buffer.h"
#include "platform/data/table.h"
#include "platform/ui/windows/qt_text.h"

namespace core {
namespace {

// A standard button of the list, named as in the design with or without the
// design's number ("?INSERT", "?INSERT:6"); null when the list has none.
QWidget* standardButton(QWidget* window, const char* name) {
  // A child matches on its exact name or on the name plus ':' and a number: "?INSERT:6" matches
  // "?INSERT", "?INSERTX" does not. The first match found wins.
  const QString exact = QString::fromLatin1(name);
  const QString numbered = exact + ':';
  for (QWidget* child : window->findChildren<QWidget*>()) {
    const QString childName = child->objectName();
    if (childName == exact || childName.startsWith(numbered)) return child;
  }
  return nullptr;
}

}  // namespace

ListWindow::ListWindow(std::string procedureName, const rt::TableDef& primary)
    : AidedWindow(std::move(procedureName)), def_(primary) {}

ListWindow::~ListWindow() = default;

int ListWindow::Init() {
  // The request is taken from the thread before the base Init. Both thread slots are then zeroed,
  // so RunProcedure sets its own request and reads only the response its form leaves.
  REQUEST = rt::ThreadRequest();
  if (int r = AidedWindow::Init(); r != rt::level::Benign) return r;
  VCRREQUEST = rt::ThreadVcrRequest();
  rt::ThreadRequest() = 0;
  rt::ThreadResponse() = 0;
  // The caller's buffer, position and version are kept so Kill can restore them when the lookup
  // closes without a choice.
  if (REQUEST == request::Select) {
    rt::Table& t = rt::table(def_);
    callersRecord_ = def_.newBuffer();
    rt::copyRecord(def_, t.buffer(), *callersRecord_);
    callersPosition_ = t.position();
    callersVersion_ = t.version();
  }

  QWidget* window = buildWindow();
  PRIMARY = &relate(def_);
  // On a failed open the window is discarded and FILESOPENED stays 0, so Kill does not close the
  // table.
  if (PRIMARY->open() != level::Benign) {
    delete window;
    return rt::level::Notify;
  }
  FILESOPENED = 1;

  auto* list = window->findChild<QTableView*>(rt::toQString(listControlName()));
  browser_ = makeBrowser(list);
  ListBrowser& b = *browser_;
  b.HIDESELECT = 1;
  b.QUERYSHARED = 1;
  b.selecting = REQUEST == request::Select;
  b.SELECTCONTROL = standardButton(window, "?SELECT");
  b.INSERTCONTROL = standardButton(window, "?INSERT");
  b.CHANGECONTROL = standardButton(window, "?CHANGE");
  b.DELETECONTROL = standardButton(window, "?DELETE");
  b.QUERYCONTROL = standardButton(window, "?QUERY");
  setUpBrowser(b);
  // The edit buttons are dropped after setUpBrowser, so viewing never offers them whatever
  // setUpBrowser set.
  if (REQUEST == request::View) {
    b.INSERTCONTROL = b.CHANGECONTROL = b.DELETECONTROL = nullptr;
  }
  b.ASKPROCEDURE = 1;
  b.askProcedure = [this](int request) { return RunProcedure(1, request); };
  b.choose = [this] { chooseSelected(); };
  b.query = [this] { runQuery(); };
  // The active filter is set before the first load, so the first rows shown already obey the box.
  if (activeBox_) {
    b.SetFilter(activeBox_->isChecked() ? activeCondition_ : std::string(), kActiveFilterId);
    b.ApplyFilter();
  }

  Open(window);
  ColorearControles(window);
  scaleFont(window);
  // A lookup opens at the caller's record in the list's order.
  if (callersRecord_) {
    b.ResetFromBuffer();
  } else {
    b.ResetView();
  }
  if (auto settings = searchSettings()) {
    // Empty columns take the browser's titled columns; each search key is then alerted to the
    // window.
    if (settings->columns.empty()) settings->columns = b.searchColumns();
    search_ = std::make_unique<ListSearch>(b, *settings);
    for (int key : search_->keys()) alertKey(key);
  }
  OwnSetup();
  markAndNavigate(window);
  list->setFocus();
  return rt::level::Benign;
}

void ListWindow::setActiveFilter(QAbstractButton* box, std::string condition) {
  activeBox_ = box;
  activeCondition_ = std::move(condition);
}

void ListWindow::setExport(QAbstractButton* button, ExportSpec spec) {
  exportButton_ = button;
  export_ = std::move(spec);
  browser_->EXPORTCONTROL = button;
}

void ListWindow::FiltrarActivos() {
  if (!activeBox_) return;
  // The list reloads from the selected row (or the next one the filter lets
  // through), not from its first.
  const ListRow* selected = browser_->selectedRow();
  const std::int64_t position = selected != nullptr ? selected->position : 0;
  browser_->SetFilter(activeBox_->isChecked() ? activeCondition_ : std::string(), kActiveFilterId);
  browser_->ApplyFilter();
  // A selected row at position 1200 is re-read through the new filter and the list reloads around
  // it. With no selection (position 0), or when that row cannot be read, the list starts from its
  // first row.
  if (position != 0 && browser_->ReadViewAt(position) == rt::Step::Record) {
    browser_->RetainRow = 1;
    browser_->ResetFromView();
  } else {
    browser_->ResetView();
  }
}

int ListWindow::RunProcedure(int, int request) {
  // When only viewing, no form is called and the answer is cancelled.
  if (REQUEST == request::View) return rt::kCancelled;
  rt::ThreadRequest() = static_cast<std::uint8_t>(request);
  callForm();
  return rt::ThreadResponse();
}

void ListWindow::chooseSelected() {
  if (!browser_->ReadForAction()) return;
  // The chosen record stays in the thread's buffer for the caller.
  Response = rt::kCompleted;
  post(rt::event::CloseWindow);
}

void ListWindow::runQuery() { browser_->RunQuery(queryName()); }

int ListWindow::TakeEvent() {
  if (browser_ && browser_->TakeEvent()) return rt::level::Benign;
  if (event() == rt::event::AlertKey) {
    if (search_ && search_->TakeKey(keyCode())) return rt::level::Benign;
    // The browser's TakeKey answers 0 for a key it handled.
    if (browser_ && browser_->TakeKey(keyCode()) == 0) return rt::level::Benign;
  }
  return rt::WindowDriver::TakeEvent();
}

int ListWindow::TakeAccepted() {
  if (int r = rt::WindowDriver::TakeAccepted(); r != rt::level::Benign) return r;
  QWidget* accepted = field();
  if (accepted == nullptr) return rt::level::Benign;
  if (rt::fromQString(accepted->objectName()) == "?CLOSE") {
    // Closing a lookup counts as no choice, so Kill restores the caller's record; Fatal ends the
    // window.
    Response = REQUEST == request::Select ? rt::kCancelled : rt::kCompleted;
    return rt::level::Fatal;
  }
  if (browser_->TakeAccepted(accepted)) return rt::level::Benign;
  if (accepted == activeBox_) {
    FiltrarActivos();
  } else if (accepted == exportButton_ && exportButton_->isEnabled()) {
    PrepararExportacion(*browser_, export_, window());
  }
  return rt::level::Benign;
}

int ListWindow::Kill() {
  // Outside a procedure there is nothing to release. The browser goes before the table it reads is
  // closed.
  if (!inProcedure()) return rt::level::Benign;
  AidedWindow::Kill();
  browser_.reset();
  if (FILESOPENED != 0) PRIMARY->close();
  FILESOPENED = 0;
  // The chosen row stays in the caller's buffer; without a choice the caller
  // finds its record as it left it.
  if (callersRecord_ && Response != rt::kCompleted) {
    rt::Table& t = rt::table(def_);
    rt::copyRecord(def_, *callersRecord_, t.buffer());
    t.recordWasRead(callersPosition_, callersVersion_);
  }
  callersRecord_.reset();
  return rt::level::Benign;
}

}  // namespace core
