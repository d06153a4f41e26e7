// What a list shows against what is stored: another workstation (or another
// window) may change or delete a record while its row is shown. The shown
// rows are read again when the list's window is activated after it was left
// and when a form the list opened closes; an action on a row reads its
// record first and says why when it cannot.
#include <QAbstractItemView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <algorithm>
#include <functional>
#include <vector>

#include "core/shapes/list_browser.h"
#include "core/tables/held_reads.h"
#include "core/tables/table_access.h"
#include "platform/base/cp_literal.h"
#include "platform/base/message_hook.h"
#include "platform/base/runtime_errors.h"
#include "platform/data/table.h"
#include "platform/ui/windows/window.h"

namespace core {

rt::Fetch ListBrowser::FetchViewAt(std::int64_t position) {
  primeRange();
  switch (ReadViewAt(position)) {
    case rt::Step::Record:
      // A record the range or the filter no longer takes: the view read on
      // to the next one they take.
      return rt::table(def_).position() == position ? rt::Fetch::Found : rt::Fetch::Absent;
    case rt::Step::End:
      return rt::Fetch::Absent;
    case rt::Step::Held:
      return rt::Fetch::Held;
    default:
      return rt::errorCode() == rt::error::RecordNotFound ? rt::Fetch::Absent : rt::Fetch::Failed;
  }
}

rt::Fetch ListBrowser::ReadSelectedRecord() {
  const ListRow* row = selectedRow();
  return row == nullptr ? rt::Fetch::Absent : FetchViewAt(row->position);
}

bool ListBrowser::ReadForAction() {
  if (selectedRow() == nullptr) return false;
  const rt::Fetch read = ReadSelectedRecord();
  if (read == rt::Fetch::Found) return true;
  if (read == rt::Fetch::Absent) {
    rt::showMessage(
        {"El registro elegido ya no está en la lista: fue borrado o cambiado "
         "desde que se mostró.|La lista se muestra de nuevo como está guardada."_cp,
         rt::errorText(rt::error::RecordNotFound),
         rt::MessageIcon::Warning,
         rt::button::Ok,
         {},
         0});
    ShowStoredRows();
  } else if (read == rt::Fetch::Failed) {
    showTableNotRead(def_.label);
  }
  // Held: the question that waited on the hold said so, and the user gave
  // up; the rows stay as they are. The message or the question took the
  // window's activation: turning back from it reads nothing again.
  leftSinceShown_ = false;
  list_->setFocus();
  return false;
}

void ListBrowser::ShowStoredRows() {
  readShownRows();
  // The list shows what is stored as of now, whatever a question asked
  // meanwhile (a hold's) did to the window's activation: closing it turns
  // back to the list, which must not read (and ask) again.
  leftSinceShown_ = false;
}

void ListBrowser::readShownRows() {
  if (orders_.empty() || editing() || whole_ || model_.rows_.empty()) return;
  std::vector<ListRow>& rows = model_.rows_;
  const int last = static_cast<int>(rows.size()) - 1;
  // The rows on the screen (a page from the top before the list is laid
  // out), and the selected row last, so that its record stays in the
  // buffers and the view stands on it.
  const int first = std::clamp(list_->rowAt(0), 0, last);
  int end = list_->rowAt(list_->viewport()->height() - 1);
  if (end < first) end = std::min(last, first + pageRows());
  const QModelIndex current = list_->currentIndex();
  const int selected = current.isValid() ? current.row() : -1;
  const int column = std::max(current.column(), firstShown());
  std::vector<int> read;
  for (int row = first; row <= end; ++row) {
    if (row != selected) read.push_back(row);
  }
  if (selected >= 0) read.push_back(selected);
  const ListRow before = selected >= 0 ? rows[selected] : ListRow{};
  std::vector<int> gone;
  for (int row : read) {
    const std::int64_t position = rows[row].position;
    const rt::Fetch answer = FetchViewAt(position);
    if (answer == rt::Fetch::Found) {
      rows[row] = SetQueueRecord(position);
    } else if (answer == rt::Fetch::Absent) {
      gone.push_back(row);
    } else {
      // Held (the user gave up) or unreadable: the rows not read yet stay
      // as they are, read again when the list is next turned to.
      break;
    }
  }
  emit model_.dataChanged(model_.index(0, 0), model_.index(last, std::max(shownColumns() - 1, 0)));
  std::sort(gone.begin(), gone.end(), std::greater<>());
  for (int row : gone) {
    model_.beginRemoveRows({}, row, row);
    rows.erase(rows.begin() + row);
    model_.endRemoveRows();
  }
  if (rows.empty()) {
    ResetView();
    window_.post(rt::event::NewSelection, list_);
    return;
  }
  fetched();
  updateControls();
  showThumb();
  if (selected < 0) return;
  // The selected row's record, or the row now in its place; what the window
  // shows of it follows when it changed.
  const int below = static_cast<int>(
      std::count_if(gone.begin(), gone.end(), [selected](int row) { return row < selected; }));
  const bool selectedGone = std::find(gone.begin(), gone.end(), selected) != gone.end();
  const int now = std::min(selected - below, static_cast<int>(rows.size()) - 1);
  list_->setCurrentIndex(model_.index(now, column));
  if (selectedGone || rows[now].cells != before.cells || rows[now].values != before.values ||
      rows[now].extras != before.extras) {
    window_.post(rt::event::NewSelection, list_);
  }
}

void ListBrowser::watchActivation(QEvent::Type type) {
  switch (type) {
    case QEvent::Show:
      watchHost();
      return;
    case QEvent::WindowDeactivate:
      leftSinceShown_ = true;
      return;
    case QEvent::WindowActivate: {
      // The frame's activation reaches every window it hosts: only the one
      // in front reads its rows again.
      auto* host = qobject_cast<QMdiSubWindow*>(watchedHost_.data());
      if (host != nullptr && host->mdiArea() != nullptr &&
          host->mdiArea()->currentSubWindow() != host) {
        return;
      }
      if (leftSinceShown_ && !window_.hasQueued(kShowStoredRows)) {
        window_.post(kShowStoredRows, list_);
      }
      return;
    }
    default:
      return;
  }
}

void ListBrowser::watchHost() {
  if (watchedHost_) return;
  QMdiSubWindow* host = nullptr;
  for (QWidget* w = list_->parentWidget(); w != nullptr && host == nullptr; w = w->parentWidget()) {
    host = qobject_cast<QMdiSubWindow*>(w);
  }
  if (host == nullptr) return;
  watchedHost_ = host;
  // Turning from one window of the frame to another.
  QObject::connect(host, &QMdiSubWindow::windowStateChanged, this,
                   [this](Qt::WindowStates before, Qt::WindowStates now) {
                     const bool was = before.testFlag(Qt::WindowActive);
                     const bool is = now.testFlag(Qt::WindowActive);
                     if (was && !is) leftSinceShown_ = true;
                     if (!was && is && leftSinceShown_ && !window_.hasQueued(kShowStoredRows)) {
                       window_.post(kShowStoredRows, list_);
                     }
                   });
}

}  // namespace core
