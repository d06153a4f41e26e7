/*
 * Tracks how one end of a paged list was left by its last read, and reads again when the person
 * scrolls to an unread end.
 */
#include "core/shapes/list_end.h"

#include <QScrollBar>
#include <utility>

#include "core/tables/held_reads.h"

namespace core {

void ListEnd::stoppedBy(rt::Step step, std::string_view label) {
  switch (step) {
    case rt::Step::End:
      state_ = State::Reached;
      return;
    case rt::Step::Failed:
      // Unread before it is said: the view asks for no more rows meanwhile.
      state_ = State::Unread;
      toldIfFailed(step, label);
      return;
    default:
      // Any other step, such as a full page or a hold given up, leaves the end open.
      state_ = State::Open;
      return;
  }
}

void ListEnd::readAgainWhenScrolledTo(QScrollBar* bar, QObject* owner,
                                      std::function<void()> readOn) {
  QObject::connect(bar, &QScrollBar::valueChanged, owner,
                   [this, bar, readOn = std::move(readOn)](int value) {
                     // reopen runs before readOn, so the read finds the end open again.
                     if (value != bar->maximum() || !unread()) return;
                     reopen();
                     readOn();
                   });
}

}  // namespace core
