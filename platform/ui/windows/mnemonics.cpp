#include "platform/ui/windows/mnemonics.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiSubWindow>
#include <QWidget>
#include <algorithm>
#include <map>
#include <set>

#include "platform/ui/windows/control_kinds.h"

namespace rt {
namespace {

// The marked letter of a caption: the character after a single "&".
int markAt(const QString& text) {
  for (int i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != QLatin1Char('&')) continue;
    if (text[i + 1] == QLatin1Char('&')) {
      ++i;
      continue;
    }
    return i;
  }
  return -1;
}

QString captionOf(const QWidget* w) {
  if (auto* button = qobject_cast<const QAbstractButton*>(w)) return button->text();
  if (auto* label = qobject_cast<const QLabel*>(w))
    return label->buddy() ? label->text() : QString();
  return {};
}

void setCaption(QWidget* w, const QString& text) {
  if (auto* button = qobject_cast<QAbstractButton*>(w)) button->setText(text);
  if (auto* label = qobject_cast<QLabel*>(w)) label->setText(text);
}

// The window whose keys reach the control: its top-level window, or the
// window a frame hosts (in a child window of the frame's) that holds it.
const QWidget* ownWindowOf(const QWidget* w) {
  for (; w->parentWidget() != nullptr; w = w->parentWidget()) {
    if (w->isWindow() || qobject_cast<const QMdiSubWindow*>(w->parentWidget()) != nullptr) break;
  }
  return w;
}

// Every letter shown presses the control that shows it, from the first key
// after a control is added or re-captioned (after the window's set-up):
// the window's clashes are settled when the change lays the window out
// again (posted, so before the next key the loop takes), when a key with
// Alt is about to be matched against the controls' letters, and when a
// caption is about to be painted with a letter another control of its
// window marks too (a control of a fixed size is not laid out again).
class MnemonicWatch : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (!watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    switch (e->type()) {
      case QEvent::LayoutRequest:
        resolveMnemonicClashes(const_cast<QWidget*>(ownWindowOf(widget)));
        break;
      case QEvent::ShortcutOverride:
        if (static_cast<QKeyEvent*>(e)->modifiers() & Qt::AltModifier)
          resolveMnemonicClashes(const_cast<QWidget*>(ownWindowOf(widget)));
        break;
      case QEvent::Paint:
        settleBeforePaint(widget);
        break;
      default:
        break;
    }
    return false;
  }

 private:
  static void settleBeforePaint(QWidget* control) {
    const QString caption = captionOf(control);
    const int at = markAt(caption);
    if (at < 0) return;
    const QChar letter = caption[at + 1].toUpper();
    auto* window = const_cast<QWidget*>(ownWindowOf(control));
    for (const MarkedControl& m : markedControls(window)) {
      if (m.control != control && m.letter == letter) {
        resolveMnemonicClashes(window);
        return;
      }
    }
  }
};

}  // namespace

std::vector<MarkedControl> markedControls(const QWidget* window) {
  std::vector<MarkedControl> marked;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (ownWindowOf(w) != window) continue;
    const QString caption = captionOf(w);
    const int at = markAt(caption);
    if (at >= 0) marked.push_back({w, caption[at + 1].toUpper()});
  }
  return marked;
}

int resolveMnemonicClashes(QWidget* window) {
  std::vector<MarkedControl> marked = markedControls(window);
  std::map<QChar, std::vector<QWidget*>> byLetter;
  std::set<QChar> used;
  for (const MarkedControl& m : marked) {
    byLetter[m.letter].push_back(m.control);
    used.insert(m.letter);
  }
  int changed = 0;
  for (auto& [letter, controls] : byLetter) {
    if (controls.size() < 2) continue;
    // The close button keeps the letter; else the first control does.
    auto keeper = std::find_if(controls.begin(), controls.end(), isCloseButton);
    if (keeper == controls.end()) keeper = controls.begin();
    for (auto it = controls.begin(); it != controls.end(); ++it) {
      if (it == keeper) continue;
      QString caption = captionOf(*it);
      caption.remove(markAt(caption), 1);
      for (int i = 0; i < caption.size(); ++i) {
        const QChar c = caption[i].toUpper();
        if (!c.isLetterOrNumber() || used.count(c) != 0 || caption[i] == QLatin1Char('&')) continue;
        caption.insert(i, QLatin1Char('&'));
        used.insert(c);
        break;
      }
      setCaption(*it, caption);
      ++changed;
    }
  }
  return changed;
}

void keepMnemonicsApart() {
  static MnemonicWatch* watch = nullptr;
  if (watch != nullptr) return;
  watch = new MnemonicWatch(QCoreApplication::instance());
  QCoreApplication::instance()->installEventFilter(watch);
}

}  // namespace rt
