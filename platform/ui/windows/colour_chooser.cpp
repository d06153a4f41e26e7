/*
 * Keeps one process-wide chooser in a function-local static, starting as the colour dialog;
 * chooseColour calls whichever is installed, and setColourChooser swaps it and hands back the
 * previous one.
 */
#include "platform/ui/windows/colour_chooser.h"

#include <QColorDialog>
#include <memory>
#include <utility>

#include "platform/ui/windows/control_colors.h"
#include "platform/ui/windows/native_loop.h"
#include "platform/ui/windows/qt_text.h"

namespace rt {
namespace {

std::optional<long> dialogChooser(const ColourRequest& request) {
  // The lambda captures by value, so the chosen colour comes back through this shared pointer.
  auto chosen = std::make_shared<QColor>();
  const QString title = toQString(request.title);
  const QColor start = fromBgr(request.start);
  runNativeLoop([=] { *chosen = QColorDialog::getColor(start, nullptr, title); });
  // A cancelled dialog gives an invalid colour.
  if (!chosen->isValid()) return std::nullopt;
  return toBgr(*chosen);
}

ColourChooser& installed() {
  static ColourChooser chooser = dialogChooser;
  return chooser;
}

}  // namespace

std::optional<long> chooseColour(const ColourRequest& request) { return installed()(request); }

ColourChooser setColourChooser(ColourChooser chooser) {
  if (!chooser) chooser = dialogChooser;
  return std::exchange(installed(), std::move(chooser));
}

}  // namespace rt
