#include "platform/ui/windows/text_room.h"

#include <QAbstractScrollArea>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/picture.h"
#include "platform/ui/windows/control_kinds.h"
#include "platform/ui/windows/qt_text.h"

namespace rt {
namespace {

// QLineEdit keeps this much room between its frame and its text on each side.
constexpr int kTextMargin = 2;

// Texts a picture writes, among them its widest: every month (long layouts
// name it) and every day of a week, with wide digits; every hour in both
// halves of the day.
std::vector<QString> sampleTexts(const Picture& picture) {
  std::vector<QString> texts;
  if (picture.kind == PictureKind::Date) {
    for (int month = 1; month <= 12; ++month)
      for (int day = 22; day <= 28; ++day)
        texts.push_back(
            toQString(format(static_cast<double>(makeDate(month, day, 2088)), picture)));
  } else if (picture.kind == PictureKind::Time) {
    for (int hour = 0; hour < 24; ++hour)
      texts.push_back(toQString(format(static_cast<double>(makeTime(hour, 58, 58)), picture)));
  }
  return texts;
}

}  // namespace

int entryWidthFor(const QLineEdit* entry, const QString& text) {
  const QMargins textMargins = entry->textMargins();
  const QMargins own = entry->contentsMargins();
  QStyleOptionFrame option;
  option.initFrom(entry);
  option.rect = entry->contentsRect();
  option.lineWidth = entry->hasFrame()
                         ? entry->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, entry)
                         : 0;
  option.midLineWidth = 0;
  option.state |= QStyle::State_Sunken;
  const int cursor = entry->style()->pixelMetric(QStyle::PM_TextCursorWidth, &option, entry);
  const int inner = entry->fontMetrics().horizontalAdvance(text) + cursor + 2 * kTextMargin +
                    textMargins.left() + textMargins.right() + own.left() + own.right();
  return entry->style()
      ->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(inner, entry->height()), entry)
      .width();
}

int pictureTextWidth(const QLineEdit* entry) {
  const QString text = picture(entry);
  if (text.isEmpty()) return 0;
  const std::vector<QString> samples = sampleTexts(parsePicture(fromQString(text)));
  if (samples.empty()) return 0;
  // The entry's width grows with its text's advance alone: the widest of
  // the samples is measured once per font (at the entry's resolution) and
  // set of samples (month names may be replaced), then the entry around it.
  static std::map<QString, int> widestSamples;
  QString key = entry->font().key() + QLatin1Char('@') + QString::number(entry->logicalDpiX());
  for (const QString& sample : samples) key += QLatin1Char('\n') + sample;
  auto widest = widestSamples.find(key);
  if (widest == widestSamples.end()) {
    const QFontMetrics metrics = entry->fontMetrics();
    int most = 0, advance = -1;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      const int a = metrics.horizontalAdvance(samples[i]);
      if (a > advance) {
        advance = a;
        most = static_cast<int>(i);
      }
    }
    widest = widestSamples.emplace(std::move(key), most).first;
  }
  return entryWidthFor(entry, samples[static_cast<std::size_t>(widest->second)]);
}

int textBoxHeightFor(const QAbstractScrollArea* box, int lines) {
  // A rich text box writes what is typed in the format at its cursor, which
  // may differ from the box's own font; a plain one in its document's font.
  QFont typed;
  const QTextDocument* document = nullptr;
  if (auto* rich = qobject_cast<const QTextEdit*>(box)) {
    document = rich->document();
    typed = rich->currentCharFormat().font().resolve(document->defaultFont());
  } else if (auto* plain = qobject_cast<const QPlainTextEdit*>(box)) {
    document = plain->document();
    typed = document->defaultFont();
  } else {
    return 0;
  }
  // Lines are laid out at the font's fractional spacing: rounded down, six
  // of them at a large font lose a few pixels, and the last line its bottom.
  const int text = static_cast<int>(std::ceil(lines * QFontMetricsF(typed).lineSpacing())) + 1;
  const int margin = static_cast<int>(std::ceil(document->documentMargin()));
  return text + 2 * margin + 2 * box->frameWidth();
}

void giveTextsTheirRoom(QWidget* window) {
  // Only the window's own controls: a window shown from it has its own turn.
  const QWidget* top = window->window();
  for (QLineEdit* entry : window->findChildren<QLineEdit*>()) {
    if (entry->window() != top) continue;
    const int width = pictureTextWidth(entry);
    if (width == 0) continue;
    if (entry->minimumWidth() < width) entry->setMinimumWidth(width);
    if (entry->maximumWidth() < width) entry->setMaximumWidth(width);
  }
  for (QAbstractScrollArea* box : window->findChildren<QAbstractScrollArea*>()) {
    if (box->window() != top) continue;
    const int height = textBoxHeightFor(box, kTextBoxLines);
    if (height == 0) continue;
    if (box->minimumHeight() < height) box->setMinimumHeight(height);
    if (box->maximumHeight() < height) box->setMaximumHeight(height);
  }
}

QString fittingStart(const QString& text, const QFontMetricsF& metrics, qreal width) {
  int low = 0, high = static_cast<int>(text.size());
  while (low < high) {
    const int mid = (low + high + 1) / 2;
    if (metrics.horizontalAdvance(text.left(mid)) <= width) {
      low = mid;
    } else {
      high = mid - 1;
    }
  }
  return text.left(low);
}

void showTextFromItsStart(QLineEdit* entry) {
  if (entry->isReadOnly()) entry->setCursorPosition(0);
}

}  // namespace rt
