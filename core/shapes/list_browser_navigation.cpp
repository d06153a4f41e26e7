// The frame's navigation toolbar on the list of the active window.
#include <QHeaderView>
#include <algorithm>

#include "core/frame/navigation_toolbar.h"
#include "core/shapes/list_browser.h"
#include "core/shapes/record_form.h"
#include "core/tables/held_reads.h"

namespace core {

// Each toolbar number the list knows counts as taken (true) even when its control is absent or
// disabled and nothing happens; any other number returns false for the window to handle.
bool ListBrowser::TakeNavigation(int number) {
  auto usable = [](const QPointer<QWidget>& control) { return control && control->isEnabled(); };
  switch (number) {
    case navigation::Insert:
      if (usable(INSERTCONTROL)) edit(request::Insert);
      return true;
    case navigation::Change:
      if (usable(CHANGECONTROL)) edit(request::Change);
      return true;
    case navigation::Delete:
      if (usable(DELETECONTROL)) edit(request::Delete);
      return true;
    case navigation::Select:
      // Choosing needs select mode, a chooser and a selected row.
      if (selecting && choose && selectedRow() != nullptr) choose();
      return true;
    case navigation::Locate:
      if (query) query();
      return true;
    case navigation::First:
      ResetView();
      PostNewSelection();
      return true;
    case navigation::Last:
      moveToLast();
      return true;
    case navigation::Next:
      moveBy(1);
      return true;
    case navigation::Previous:
      moveBy(-1);
      return true;
    case navigation::NextPage:
    case navigation::PreviousPage:
      moveBy(number == navigation::NextPage ? pageRows() : -pageRows());
      return true;
    default:
      return false;
  }
}

// The viewport's height in default rows, less one so a page keeps a row in sight, and never below
// one: a 300-pixel viewport of 20-pixel rows gives 14.
int ListBrowser::pageRows() const {
  const int rowHeight = std::max(1, list_->verticalHeader()->defaultSectionSize());
  return std::max(1, list_->viewport()->height() / rowHeight - 1);
}

void ListBrowser::moveBy(int rows) {
  const QModelIndex current = list_->currentIndex();
  int target = (current.isValid() ? current.row() : 0) + rows;
  // Loads pages at the end until the target row is loaded or the view has no more.
  while (target >= RecordsInView() && NextPage()) {
  }
  // Rows loaded before the first one shift every index, so the target shifts with them: target -3
  // with 100 rows prepended becomes 97.
  while (target < 0 && !model_.start_.reached()) {
    const int before = RecordsInView();
    prependPage();
    // No rows were added, so none come before the first: stop.
    if (RecordsInView() == before) break;
    target += RecordsInView() - before;
  }
  if (RecordsInView() == 0) return;
  // A target past either end takes the first or last loaded row.
  target = std::clamp(target, 0, RecordsInView() - 1);
  list_->setCurrentIndex(model_.index(target, firstShown()));
  list_->scrollTo(model_.index(target, firstShown()));
  PostNewSelection();
}

void ListBrowser::moveToLast() {
  // Before the first record of the order, a step back reaches the last one.
  view_->setToStart();
  const rt::Step last = StepView(false);
  if (last != rt::Step::Record) {
    toldIfFailed(last, def_.label);
    return;
  }
  // RetainRow makes ResetFromView select the view's current record, here the last one.
  RetainRow = 1;
  ResetFromView();
  PostNewSelection();
}

}  // namespace core
