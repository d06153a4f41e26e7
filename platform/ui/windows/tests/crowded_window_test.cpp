// A window designed larger than the screen, in a large font: however the
// placement makes it fit (its lists and texts giving up room, then its
// contents scrolling), inside the frame or on its own, each date and time
// entry still shows its whole text, each text box keeps six lines in view,
// every button can be reached, and its drop-down list gives up width before
// the window scrolls sideways.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/base/clock.h"
#include "platform/base/picture.h"
#include "platform/ui/testing/control_sight.h"
#include "platform/ui/testing/window_test_kit.h"
#include "platform/ui/windows/control_kinds.h"
#include "platform/ui/windows/dialog_units.h"
#include "platform/ui/windows/qt_text.h"
#include "platform/ui/windows/window.h"
#include "platform/ui/windows/window_hooks.h"
#include "platform/ui/windows/window_placement.h"

namespace rt {
namespace {

using testing::waitIdle;
using testing::waitUntil;

struct Entry {
  const char* name;
  const char* picture;
  std::int32_t value;
};
const Entry kEntries[] = {
    {"?FECHA", "@d17", makeDate(12, 28, 2026)},
    {"?NACIMIENTO", "@d6", makeDate(9, 30, 1958)},
    {"?HORA", "@t7", makeTime(23, 58)},
    {"?LARGA", "@d18", makeDate(9, 28, 2026)},
};

const char* const kTextBoxes[] = {"?NOTAS", "?OBSERVACIONES", "?ANTECEDENTES", "?INDICACIONES"};

// Built as forms are: sizes in dialog units of the designed font, which then
// grows to `pointSize` (as a configured font does) while the window is set up.
class CrowdedForm : public WindowDriver {
 public:
  explicit CrowdedForm(int pointSize) : pointSize_(pointSize) {}

  int Init() override {
    auto* w = new QWidget(nullptr, Qt::Dialog);
    w->setWindowTitle("Formulario Cargado");
    const DialogUnits units(w->font());
    auto* grid = new QGridLayout;
    auto* physician = new QComboBox(w);
    physician->setMinimumWidth(units.x(330));
    // And one sized by the characters it is to show, as tool bars' lists are.
    auto* fontName = new QComboBox(w);
    fontName->setEditable(true);
    fontName->setMinimumContentsLength(24);
    fontName->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    auto* row = new QHBoxLayout;
    row->addWidget(physician, 1);
    row->addWidget(fontName);
    for (const Entry& e : kEntries) {
      auto* entry = new QLineEdit(w);
      entry->setObjectName(e.name);
      entry->setMaximumWidth(units.x(50));
      setPicture(entry, e.picture);
      row->addWidget(new QLabel(QString(e.name).mid(1, 1) + ":", w));
      row->addWidget(entry);
    }
    grid->addLayout(row, 0, 0, 1, 2);
    // Rich and plain text boxes, ten lines high as designed.
    std::vector<QAbstractScrollArea*> texts;
    for (const char* name : kTextBoxes) {
      QAbstractScrollArea* box = texts.size() % 2 == 0
                                     ? static_cast<QAbstractScrollArea*>(new QTextEdit(w))
                                     : new QPlainTextEdit(w);
      box->setObjectName(name);
      box->setMinimumHeight(units.y(80));
      grid->addWidget(box, static_cast<int>(texts.size()) + 1, 0, 1, 2);
      texts.push_back(box);
    }
    auto* files = new QTableWidget(8, 3, w);
    files->setMinimumHeight(units.y(160));
    grid->addWidget(files, 5, 0);
    auto* fileButtons = new QVBoxLayout;
    for (const char* name : {"?AGREGAR", "?MODIFICAR", "?BORRAR", "?ABRIR"}) {
      auto* b = new QPushButton(QString(name).mid(1).toLower(), w);
      b->setObjectName(name);
      fileButtons->addWidget(b);
    }
    grid->addLayout(fileButtons, 5, 1);
    auto* layout = new QVBoxLayout(w);
    layout->addLayout(grid, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    for (const char* name : {"?OK", "?CANCEL"}) {
      auto* b = new QPushButton(QString(name).mid(1), w);
      b->setObjectName(name);
      buttons->addWidget(b);
    }
    layout->addLayout(buttons);
    Open(w);
    QFont large = w->font();
    large.setPointSize(pointSize_);
    w->setFont(large);
    // The sizes in dialog units follow the font, as the font scaler keeps them.
    const DialogUnits grown(large);
    physician->setMinimumWidth(grown.x(330));
    for (const Entry& e : kEntries) control(e.name)->setMaximumWidth(grown.x(50));
    for (QAbstractScrollArea* box : texts) box->setMinimumHeight(grown.y(80));
    files->setMinimumHeight(grown.y(160));
    return level::Benign;
  }

 private:
  int pointSize_;
};

TEST(CrowdedWindow, ItsDatesShowWholeItsTextBoxesKeepSixLinesAndItsButtonsCanBeReached) {
  testing::Watchdog watchdog;
  struct Case {
    const char* what;
    bool hosted;
  } cases[] = {{"on its own", false}, {"inside the frame", true}};
  for (const Case& c : cases)
    for (const int points : {16, 20}) {
      SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(points) + " points");
      QMainWindow frame;
      if (c.hosted) {
        testing::hostWindowsIn(frame);
        frame.showMaximized();
      }
      CrowdedForm form(points);
      bool ended = false;
      start([&] {
        form.Run();
        ended = true;
      });
      ASSERT_TRUE(waitUntil([&] { return form.isOpen(); }, "the form"));
      waitIdle();
      QWidget* window = form.window();
      // Too tall for the screen, not too wide once its drop-down lists gave up
      // their width (at 16 points; at 20 it may scroll sideways too).
      if (auto* scrolled = window->findChild<QScrollArea*>(); scrolled && points == 16) {
        EXPECT_EQ(scrolled->horizontalScrollBar()->maximum(), 0) << "scrolls sideways";
      }
      for (const Entry& e : kEntries) {
        auto* entry = form.control<QLineEdit>(e.name);
        const QString text = toQString(format(static_cast<double>(e.value), e.picture));
        EXPECT_TRUE(testing::showsWholeText(entry, text))
            << e.name << " shows \"" << fromQString(text) << "\" whole at " << entry->width()
            << " px";
      }
      for (const char* name : kTextBoxes)
        EXPECT_GE(testing::linesInView(form.control<QAbstractScrollArea>(name)), 6) << name;
      for (const char* name : {"?AGREGAR", "?MODIFICAR", "?BORRAR", "?ABRIR", "?OK", "?CANCEL"})
        EXPECT_TRUE(testing::reachable(form.control(name), window)) << name;
      form.post(event::CloseWindow);
      ASSERT_TRUE(waitUntil([&] { return ended; }, "the form to close"));
      if (c.hosted) setChildHost(0, {});
    }
}

}  // namespace
}  // namespace rt
