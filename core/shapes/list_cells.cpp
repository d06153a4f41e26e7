/*
 * Gives list views per-item styling: a delegate that recolours selected cells from item roles, a
 * per-list store of numbered font styles kept as a named child object of the list, items that take
 * their font and foreground from that store, and a header that draws a group caption above each
 * run of columns sharing it. ListStyles::of creates the store on first use, and find looks it up
 * again by its object name. StyledListItem therefore sees styles only once some caller has gone
 * through of, and resolved fills each unset part of a style from fontOf for the list.
 */
#include "core/shapes/list_cells.h"

#include <QAbstractItemView>
#include <QListWidget>
#include <QPainter>

#include "platform/ui/windows/control_colors.h"

namespace core {
namespace {

// Every numeric part is -1, which resolved reads as unset, so a blank slot takes everything from
// the list.
const RuntimeFont kBlankStyle{"", -1, -1, -1, -1};

}  // namespace

// The low byte is red and the high byte blue: 0x0000FF gives red 255, and 0xFF0000 gives blue 255.
QColor colourOf(std::int32_t bgr) {
  return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF);
}

void CellColourDelegate::initStyleOption(QStyleOptionViewItem* option,
                                         const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  // Only selected cells are recoloured; unselected cells keep the ordinary palette.
  if (!(option->state & QStyle::State_Selected)) return;
  const QVariant text = index.data(kSelectedTextRole);
  const QVariant back = index.data(kSelectedBackRole);
  if (text.isValid()) option->palette.setColor(QPalette::HighlightedText, text.value<QColor>());
  if (back.isValid()) {
    option->palette.setColor(QPalette::Highlight, back.value<QColor>());
    option->palette.setColor(QPalette::Inactive, QPalette::Highlight, back.value<QColor>());
  }
}

// Parented to the list, so the store is deleted with it; the object name is what find searches
// for.
ListStyles::ListStyles(QWidget* list) : QObject(list) {
  setObjectName("rtListStyles");
  styles_.fill(kBlankStyle);
}

// Reuses the store that find returns, or makes a new one owned by the list.
ListStyles& ListStyles::of(QWidget* list) {
  if (const ListStyles* styles = find(list)) return *const_cast<ListStyles*>(styles);
  return *new ListStyles(list);
}

// Only direct children are searched, so a store belonging to a nested widget is not found.
const ListStyles* ListStyles::find(const QWidget* list) {
  return list->findChild<ListStyles*>("rtListStyles", Qt::FindDirectChildrenOnly);
}

RuntimeFont ListStyles::style(int number) const {
  // Style numbers are 1-based; 0 or kCount + 1 yields the blank style.
  return number >= 1 && number <= kCount ? styles_[number - 1] : kBlankStyle;
}

void ListStyles::setStyle(int number, RuntimeFont font) {
  if (number < 1 || number > kCount) return;
  styles_[number - 1] = std::move(font);
  // The viewport repaint makes items ask again for their font and foreground.
  if (auto* view = qobject_cast<QAbstractItemView*>(list())) view->viewport()->update();
}

RuntimeFont ListStyles::resolved(int number) const {
  RuntimeFont font = style(number);
  const RuntimeFont own = fontOf(list());
  // An empty name or a name of only spaces counts as unset.
  if (font.name.find_first_not_of(' ') == std::string::npos) font.name = own.name;
  // For example, {"Arial", -1, 255, -1, -1} with a list size of 10 resolves to Arial, size 10,
  // colour 255.
  if (font.size < 0) font.size = own.size;
  if (font.colour < 0) font.colour = own.colour;
  if (font.style < 0) font.style = own.style;
  if (font.charset < 0) font.charset = own.charset;
  return font;
}

QVariant StyledListItem::data(int role) const {
  const ListStyles* styles =
      style_ > 0 && listWidget() != nullptr ? ListStyles::find(listWidget()) : nullptr;
  if (styles == nullptr || (role != Qt::FontRole && role != Qt::ForegroundRole)) {
    return QListWidgetItem::data(role);
  }
  const RuntimeFont font = styles->resolved(style_);
  if (role == Qt::FontRole) return qtFont(font, listWidget()->font());
  // A colour still negative after resolving gives an empty variant, which leaves the view's
  // default text colour.
  return font.colour < 0 ? QVariant() : QVariant(QBrush(rt::fromBgr(font.colour)));
}

GroupedHeader::GroupedHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
  setSectionsClickable(false);
  setDefaultAlignment(Qt::AlignCenter);
}

QString GroupedHeader::group(int column) const {
  return column >= 0 && column < static_cast<int>(groups_.size()) ? groups_[column] : QString();
}

QSize GroupedHeader::sizeHint() const {
  QSize size = QHeaderView::sizeHint();
  // Doubled so the group band fits above the columns' own titles.
  size.setHeight(size.height() * 2);
  return size;
}

void GroupedHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  const QString title = group(logicalIndex);
  if (title.isEmpty()) {
    QHeaderView::paintSection(painter, rect, logicalIndex);
    return;
  }
  // With a section 41 pixels high, half is 20, and the title gets the lower 21 pixels.
  const int half = rect.height() / 2;
  QRect lower(rect.left(), rect.top() + half, rect.width(), rect.height() - half);
  painter->save();
  QHeaderView::paintSection(painter, lower, logicalIndex);
  painter->restore();
  // The group's band spans from its first to its last visible column.
  int first = logicalIndex;
  while (first > 0 && group(first - 1) == title) --first;
  int last = logicalIndex;
  while (last + 1 < count() && group(last + 1) == title) ++last;
  const int left = sectionViewportPosition(first);
  const int right = sectionViewportPosition(last) + sectionSize(last);
  QStyleOptionHeader band;
  initStyleOption(&band);
  band.rect = QRect(left, rect.top(), right - left, half);
  band.text = title;
  band.textAlignment = Qt::AlignCenter;
  band.section = first;
  painter->save();
  // Each section paints only its own slice of the full band, so neighbouring sections join into
  // one caption across the group.
  painter->setClipRect(QRect(rect.left(), rect.top(), rect.width(), half));
  style()->drawControl(QStyle::CE_Header, &band, painter, this);
  painter->restore();
}

}  // namespace core
