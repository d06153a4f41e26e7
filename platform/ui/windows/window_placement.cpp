#include "platform/ui/windows/window_placement.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <vector>

#include "platform/ui/windows/text_room.h"
#include "platform/ui/windows/x_window_manager.h"

namespace rt {
namespace {

// A window manager's usual frame, for a window not yet framed.
constexpr QMargins kTypicalFrame(4, 28, 4, 4);

int pulled(int wanted, int low, int length, int room) {
  if (length >= room) return low;
  return std::clamp(wanted, low, low + room - length);
}

// The smallest size the window's contents can take.
QSize minimumSize(const QWidget* window) {
  QSize minimum = window->minimumSize();
  if (const QLayout* layout = window->layout())
    minimum = minimum.expandedTo(layout->totalMinimumSize());
  return minimum;
}

// The widgets a layout holds, its inner layouts' included.
void collectWidgets(QLayout* layout, std::vector<QWidget*>& widgets) {
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    if (QWidget* w = item->widget()) widgets.push_back(w);
    if (QLayout* inner = item->layout()) collectWidgets(inner, widgets);
  }
}

bool isButton(const QWidget* w) { return qobject_cast<const QAbstractButton*>(w) != nullptr; }

// Whether the item is a row (or column) of buttons, a status text beside
// them allowed.
bool isButtonRow(QLayoutItem* item, std::vector<QWidget*>& widgets) {
  QLayout* layout = item->layout();
  if (layout == nullptr) return false;
  std::vector<QWidget*> held;
  collectWidgets(layout, held);
  const bool onlyButtons = std::any_of(held.begin(), held.end(), isButton) &&
                           std::all_of(held.begin(), held.end(), [](const QWidget* w) {
                             return isButton(w) || qobject_cast<const QLabel*>(w) != nullptr;
                           });
  if (onlyButtons) widgets.insert(widgets.end(), held.begin(), held.end());
  return onlyButtons;
}

// Whether the item is a status line of the window's foot: a status text or
// a progress bar.
bool isStatusLine(QLayoutItem* item, std::vector<QWidget*>& widgets) {
  QWidget* w = item->widget();
  if (qobject_cast<QLabel*>(w) == nullptr && qobject_cast<QProgressBar*>(w) == nullptr &&
      qobject_cast<QStatusBar*>(w) == nullptr)
    return false;
  widgets.push_back(w);
  return true;
}

// A lone button last in the window's box layout (an OK under the
// contents) becomes a row of its own, so that it stays in sight as a row of
// buttons does.
void rowForALoneButton(QBoxLayout* box) {
  QLayoutItem* last = box->itemAt(box->count() - 1);
  auto* button = qobject_cast<QAbstractButton*>(last->widget());
  if (button == nullptr) return;
  const Qt::Alignment alignment = last->alignment();
  delete box->takeAt(box->count() - 1);
  auto* row = new QBoxLayout(box->direction() == QBoxLayout::TopToBottom ? QBoxLayout::LeftToRight
                                                                         : QBoxLayout::TopToBottom);
  row->addWidget(button);
  row->setAlignment(button, alignment);
  box->addLayout(row);
}

// Takes the window's foot out of its box layout, to be kept in sight: the
// items after its contents that are rows of buttons (OK and Cancel, a
// list's buttons, a lone OK; a status text beside them allowed) or status
// lines under or over them (a status text, a progress bar), or a column of
// buttons at the contents' right. Null when it has none; `kept` gets its
// widgets.
QLayout* takeFoot(QWidget* window, std::vector<QWidget*>& kept) {
  auto* box = qobject_cast<QBoxLayout*>(window->layout());
  if (box == nullptr || box->count() < 2) return nullptr;
  const bool down = box->direction() == QBoxLayout::TopToBottom;
  if (!down && box->direction() != QBoxLayout::LeftToRight) return nullptr;
  rowForALoneButton(box);
  // The first item stays: it holds the contents.
  int first = box->count();
  bool buttons = false;
  std::vector<QWidget*> widgets;
  while (first > 1) {
    QLayoutItem* item = box->itemAt(first - 1);
    if (isButtonRow(item, widgets)) {
      buttons = true;
    } else if (!down || !isStatusLine(item, widgets)) {
      break;
    }
    --first;
    if (!down) break;  // a column at the right stands alone
  }
  if (!buttons) return nullptr;
  kept = std::move(widgets);
  if (first == box->count() - 1) {
    QLayoutItem* item = box->takeAt(first);
    return item->layout();
  }
  auto* foot = new QVBoxLayout;
  foot->setSpacing(box->spacing());
  while (box->count() > first) {
    QLayoutItem* item = box->takeAt(first);
    if (QLayout* layout = item->layout()) {
      foot->addLayout(layout);
    } else {
      foot->addItem(item);
    }
  }
  return foot;
}

// Whether the control belongs to the window itself, not to a window of its
// own shown from it (a hosted window's controls have the frame as their
// top-level window).
bool inWindow(const QWidget* control, const QWidget* window) {
  for (const QWidget* w = control; w != nullptr; w = w->parentWidget()) {
    if (w == window) return true;
    if (w->isWindow()) return false;
  }
  return false;
}

// A layout's own cache and those of the layouts inside it: invalidating a
// layout leaves the cached sizes of the layouts it holds as they were.
void invalidateWhole(QLayout* layout) {
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    if (QLayout* inner = item->layout())
      invalidateWhole(inner);
    else
      item->invalidate();
  }
  layout->invalidate();
}

// The width of a drop-down list's closed box that shows its longest choice
// whole beside its arrow.
int longestChoiceWide(const QComboBox* list) {
  QStyleOptionComboBox option;
  option.initFrom(list);
  option.editable = list->isEditable();
  option.frame = list->hasFrame();
  const QFontMetrics metrics = list->fontMetrics();
  int text = 0;
  for (int i = 0; i < list->count(); ++i) {
    int width = metrics.horizontalAdvance(list->itemText(i));
    if (!list->itemIcon(i).isNull()) width += list->iconSize().width() + 4;
    text = std::max(text, width);
  }
  return list->style()
      ->sizeFromContents(QStyle::CT_ComboBox, &option, QSize(text, metrics.height()), list)
      .width();
}

// Lists, tables and text boxes scroll by themselves: in a window too large
// for `room` they give up the minimum they were designed with, a tenth of it
// at a time, down to what they need to show their scroll bars, until the
// window fits or they have no more to give. The window scrolls only then.
void shrinkViews(QWidget* window, QSize room) {
  struct View {
    QPointer<QWidget> view;
    QSize designed;
    QSize floor;
  };
  // A minimum the window itself was given (what its layout needed, kept in
  // its units through a font change) yields to what the layout needs now.
  window->setMinimumSize(window->minimumSize().boundedTo(room));
  std::vector<View> views;
  for (auto* view : window->findChildren<QAbstractScrollArea*>()) {
    if (!inWindow(view, window)) continue;
    const QSize designed = view->minimumSize();
    const QSize floor = view->minimumSizeHint()
                            .expandedTo(QSize(0, textBoxHeightFor(view, kTextBoxLines)))
                            .boundedTo(designed);
    if (designed.width() > floor.width() || designed.height() > floor.height())
      views.push_back({view, designed, floor});
  }
  // A drop-down list gives up the width it was designed with (given, or
  // asked for a number of characters) beyond what its longest choice needs
  // in its closed box: a choice cut there ("Bulle", "Aut") cannot be read.
  // A list sized to its choices (AdjustToContents) is designed as wide as
  // they are, though its minimum hint was taken before they came; no layout
  // squeezes it below that floor either.
  for (auto* list : window->findChildren<QComboBox*>()) {
    if (!inWindow(list, window)) continue;
    int wide = std::max(list->minimumWidth(), list->minimumSizeHint().width());
    if (list->sizeAdjustPolicy() == QComboBox::AdjustToContents)
      wide = std::max(wide, list->sizeHint().width());
    const QSize designed(wide, list->minimumHeight());
    const int floor = std::min(designed.width(), longestChoiceWide(list));
    list->setMinimumWidth(std::max(list->minimumWidth(), floor));
    if (designed.width() > floor) views.push_back({list, designed, {floor, designed.height()}});
  }
  for (int tenths = 1; tenths <= 10 && !views.empty(); ++tenths) {
    const QSize minimum = minimumSize(window);
    const bool wide = minimum.width() > room.width();
    const bool tall = minimum.height() > room.height();
    if (!wide && !tall) return;
    for (const View& v : views) {
      if (!v.view) continue;
      const QSize given = v.designed - v.designed * tenths / 10;
      v.view->setMinimumSize(
          wide ? std::max(given.width(), v.floor.width()) : v.view->minimumWidth(),
          tall ? std::max(given.height(), v.floor.height()) : v.view->minimumHeight());
    }
    refreshLayouts(window);
  }
}

// Texts that wrap need more lines the narrower the window, and a layout's
// minimum does not count them: a window too short for its wrapped texts is
// widened, within the room, until they fit its height, and made taller
// only when the room's whole width is not enough. The height the texts
// need at the room's width when even the room's height is not enough, else 0.
int roomForWrappedTexts(QWidget* window, QSize room) {
  QLayout* layout = window->layout();
  if (layout == nullptr || !layout->hasHeightForWidth()) return 0;
  const int height = window->height();
  int width = window->width();
  if (layout->totalHeightForWidth(width) <= height) return 0;
  const int step = std::max(1, (room.width() - width) / 20);
  while (width < room.width() && layout->totalHeightForWidth(width) > height)
    width = std::min(room.width(), width + step);
  const int need = layout->totalHeightForWidth(width);
  if (need > room.height()) return need;
  window->resize(width, std::max(need, height));
  return 0;
}

// Texts that wrap take fewer lines the wider the window: a window that
// scrolls up and down is widened, within the room, as far as that still
// shortens them, so that it scrolls the least. The width from `width` on
// past which a wider window would gain no line.
int widthShorteningWrappedTexts(QWidget* window, int width, int roomWidth) {
  QLayout* layout = window->layout();
  if (layout == nullptr || !layout->hasHeightForWidth() || width >= roomWidth) return width;
  const int least = layout->totalHeightForWidth(roomWidth);
  const int step = std::max(1, (roomWidth - width) / 20);
  while (width < roomWidth && layout->totalHeightForWidth(width) > least)
    width = std::min(roomWidth, width + step);
  return width;
}

// Moves the window's layout and child widgets into a widget of their own,
// shown in a scroll area that becomes the window's content; its foot (its
// buttons and status lines) stays beside the scroll area, always in sight.
void scrollContents(QWidget* window, QSize need) {
  std::vector<QWidget*> buttons;
  auto direction = QBoxLayout::TopToBottom;
  if (auto* box = qobject_cast<QBoxLayout*>(window->layout())) direction = box->direction();
  QLayout* edge = takeFoot(window, buttons);
  auto* contents = new QWidget;
  contents->setObjectName("rtScrolledContents");
  if (QLayout* layout = window->layout()) contents->setLayout(layout);
  for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child->isWindow() || child == contents) continue;
    if (std::find(buttons.begin(), buttons.end(), child) != buttons.end()) continue;
    const bool hidden = child->isHidden();
    const QRect at = child->geometry();
    child->setParent(contents);
    child->setGeometry(at);
    child->setHidden(hidden);
  }
  if (contents->layout() == nullptr) contents->setMinimumSize(need);
  auto* scroll = new QScrollArea(window);
  scroll->setObjectName("rtScrolled");
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setWidget(contents);
  auto* layout = new QBoxLayout(direction, window);
  layout->addWidget(scroll, 1);
  if (edge != nullptr) {
    // The buttons keep the margins they had beside the contents; the
    // contents lose theirs on the buttons' side.
    const QMargins margins = contents->layout()->contentsMargins();
    QMargins outer(0, 0, 0, 0), inner = margins;
    if (direction == QBoxLayout::TopToBottom) {
      edge->setContentsMargins(margins.left(), 0, margins.right(), 0);
      outer.setBottom(margins.bottom());
      inner.setBottom(0);
    } else {
      edge->setContentsMargins(0, margins.top(), 0, margins.bottom());
      outer.setRight(margins.right());
      inner.setRight(0);
    }
    layout->addLayout(edge);
    layout->setContentsMargins(outer);
    contents->layout()->setContentsMargins(inner);
  } else {
    layout->setContentsMargins(0, 0, 0, 0);
  }
  // The control that gets the focus is scrolled into sight; one wider than
  // the view (a list) is left as the user scrolled it, not brought back to
  // its left edge, away from what stands at its right.
  QObject::connect(qApp, &QApplication::focusChanged, scroll, [scroll](QWidget*, QWidget* now) {
    if (now == nullptr || scroll->widget() == nullptr || !scroll->widget()->isAncestorOf(now))
      return;
    const QSize view = scroll->viewport()->size();
    const int across = scroll->horizontalScrollBar()->value();
    const int down = scroll->verticalScrollBar()->value();
    scroll->ensureWidgetVisible(now);
    if (now->width() > view.width()) scroll->horizontalScrollBar()->setValue(across);
    if (now->height() > view.height()) scroll->verticalScrollBar()->setValue(down);
  });
  scroll->show();
}

}  // namespace

void refreshLayouts(QWidget* window) {
  // Deepest first, so that every layout reads its inner ones afresh: the
  // cached sizes of a widget item are dropped by the widget's own
  // updateGeometry, a layout's by its invalidate. Not activated here: a
  // shown window would be grown to its layout's minimum, a size sent to the
  // window manager before the window is fitted.
  const QList<QWidget*> widgets = window->findChildren<QWidget*>();
  for (auto it = widgets.crbegin(); it != widgets.crend(); ++it) {
    QWidget* w = *it;
    if (!inWindow(w, window)) continue;
    if (QLayout* layout = w->layout()) invalidateWhole(layout);
    w->updateGeometry();
  }
  if (QLayout* layout = window->layout()) invalidateWhole(layout);
}

QRect availableArea(const QWidget* near) {
  const QScreen* screen = near != nullptr ? near->screen() : nullptr;
  if (screen == nullptr) screen = QGuiApplication::primaryScreen();
  return screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
}

QMargins frameMargins(const QWidget* window) {
  // The window manager draws the same frame around every window: the last
  // one measured is the best guess for a window not framed yet.
  static QMargins lastMeasured = kTypicalFrame;
  // What the window manager announced for this window is its frame, shown
  // or not; what Qt measures lags behind it while the window is being framed.
  if (const std::optional<QMargins> announced = announcedFrameExtents(window)) {
    lastMeasured = *announced;
    return *announced;
  }
  // Without a window manager a window stands on the screen as it is.
  if (withoutWindowManager()) return QMargins();
  if (window->isVisible()) {
    const QRect inner = window->geometry();
    const QRect outer = window->frameGeometry();
    if (inner != outer) {
      lastMeasured = QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                              outer.right() - inner.right(), outer.bottom() - inner.bottom());
    }
  }
  return lastMeasured;
}

QPoint pulledInto(const QRect& area, QPoint wanted, QSize frameSize) {
  return QPoint(pulled(wanted.x(), area.left(), frameSize.width(), area.width()),
                pulled(wanted.y(), area.top(), frameSize.height(), area.height()));
}

void boundWithin(QWidget* window, const QRect& area) {
  refreshLayouts(window);
  const QSize room = area.size().shrunkBy(window->isWindow() ? frameMargins(window) : QMargins());
  window->setMinimumSize(window->minimumSize().boundedTo(room));
  window->resize(window->size().boundedTo(room));
}

bool fitWithin(QWidget* window, const QRect& area) {
  const QMargins frame = window->isWindow() ? frameMargins(window) : QMargins();
  const QSize room = area.size().shrunkBy(frame);
  // Fitted once already with its contents moved into a scroll area: it is
  // only kept within the room (its contents are never moved twice).
  if (window->findChild<QScrollArea*>("rtScrolled", Qt::FindDirectChildrenOnly) != nullptr) {
    boundWithin(window, area);
    return true;
  }
  refreshLayouts(window);
  shrinkViews(window, room);
  QSize minimum = minimumSize(window);
  const QSize size = window->size();
  if (minimum.width() <= room.width() && minimum.height() <= room.height()) {
    // The contents can shrink into the room.
    if (size.width() > room.width() || size.height() > room.height())
      window->resize(size.boundedTo(room));
    const int wrappedHeight = roomForWrappedTexts(window, room);
    if (wrappedHeight == 0) return false;
    // Only scrolling shows its wrapped texts whole.
    minimum = QSize(room.width(), wrappedHeight);
  }
  QSize need = size.expandedTo(minimum);
  if (need.height() > room.height())
    need.setWidth(widthShorteningWrappedTexts(window, need.width(), room.width()));
  window->setMinimumSize(0, 0);
  window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
  scrollContents(window, need);
  // Room for the scroll bars beside what still fits.
  const int bar = window->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  window->resize(need.grownBy(QMargins(0, 0, bar, bar)).boundedTo(room));
  return true;
}

namespace {
constexpr char kCentred[] = "rtCentred";
}  // namespace

bool isCentred(const QWidget* window) { return window->property(kCentred).toBool(); }

QPoint placeWindow(QWidget* window, const QWidget* over, std::optional<QPoint> saved) {
  window->setProperty(kCentred, !saved.has_value());
  const QRect area = availableArea(over != nullptr ? over : window);
  const QMargins margins = window->isWindow() ? frameMargins(window) : QMargins();
  const QPoint clientOffset(margins.left(), margins.top());
  const QSize frame = window->size().grownBy(margins);
  QPoint wanted;
  if (saved) {
    wanted = *saved - clientOffset;
  } else {
    QRect target = area;
    if (over != nullptr && over->isVisible()) {
      target = over->isWindow() ? frameOnScreen(over)
                                : QRect(over->mapToGlobal(QPoint(0, 0)), over->size());
    }
    wanted = target.center() - QPoint(frame.width() / 2, frame.height() / 2);
  }
  const QPoint at = pulledInto(area, wanted, frame);
  if (!window->isWindow()) {
    window->move(at);
    return wanted;
  }
  // A window is placed by its client area, the place that is stored when it
  // closes: placing the frame instead leaves it to the window manager whether
  // the point is taken for the frame or for the client area, and a window
  // crept by the frame's margins from one opening to the next.
  window->setGeometry(QRect(at + clientOffset, window->size()));
  return wanted + clientOffset;
}

void centreInParent(QWidget* child) {
  const QWidget* parent = child->parentWidget();
  if (parent == nullptr) return;
  const QRect area(QPoint(0, 0), parent->size());
  const QSize size = child->frameGeometry().size();
  child->setProperty(kCentred, true);
  child->move(pulledInto(area, area.center() - QPoint(size.width() / 2, size.height() / 2), size));
}

}  // namespace rt
