// Where windows open on a 1366x768 screen: pulled back whole into the
// available area, never with the title bar above it; too large, they scroll.
#include "platform/ui/windows/window_placement.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTableWidget>
#include <QTextEdit>
#include <QVBoxLayout>

namespace rt {
namespace {

// A label of `count` words that wraps.
QLabel* wrappedWords(int count) {
  QStringList words;
  for (int i = 0; i < count; ++i) words << QString("palabra%1").arg(i);
  auto* label = new QLabel(words.join(' '));
  label->setWordWrap(true);
  return label;
}

TEST(WindowPlacement, ASavedPositionOffTheScreenIsPulledBack) {
  const QRect area(0, 0, 1366, 728);
  struct Case {
    QPoint wanted;
    QSize size;
    QPoint expected;
  } cases[] = {
      {{5000, 5000}, {400, 300}, {966, 428}},  // far off, bottom right
      {{-300, -50}, {400, 300}, {0, 0}},       // title bar above the screen
      {{100, 100}, {400, 300}, {100, 100}},    // whole already: kept
      {{200, 200}, {1500, 900}, {0, 0}},       // larger than the area: its top-left
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pulledInto(area, c.wanted, c.size), c.expected)
        << c.wanted.x() << "," << c.wanted.y() << " " << c.size.width() << "x" << c.size.height();
  }
}

TEST(WindowPlacement, AWindowTallerThanTheScreenScrollsWithEveryControlReachable) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  for (int i = 0; i < 40; ++i) layout->addWidget(new QLabel(QString("Campo %1").arg(i)));
  auto* ok = new QPushButton("&OK");
  ok->setObjectName("?OK");
  layout->addWidget(ok);
  window.setMinimumSize(layout->sizeHint());
  const QRect area(0, 0, 1366, 600);
  ASSERT_GT(window.minimumSizeHint().height(), area.height());
  EXPECT_TRUE(fitWithin(&window, area));
  EXPECT_LE(window.height(), area.height());
  auto* scroll = window.findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  EXPECT_TRUE(scroll->isAncestorOf(layout->itemAt(0)->widget())) << "the fields scroll";
  EXPECT_FALSE(scroll->isAncestorOf(ok)) << "OK, the last control, kept in sight beside them";

  QWidget small;
  small.resize(300, 200);
  EXPECT_FALSE(fitWithin(&small, area)) << "a window that fits is left alone";
}

// A form's OK/Cancel row (a status text beside it or not), a list's row of
// buttons or a column of buttons at the right stays beside the scrolled part,
// inside the window, whatever the contents need.
TEST(WindowPlacement, AWindowTooLargeForTheScreenKeepsItsButtonsOutsideTheScrolledPart) {
  struct Case {
    const char* what;
    QBoxLayout::Direction direction;
    QStringList names;
    bool status;
    QStringList over = {}, under = {};  // status lines over and under the row
    bool lone = false;                  // the button itself is the layout's last item
  } cases[] = {
      {"OK and Cancel", QBoxLayout::TopToBottom, {"?OK", "?CANCEL"}, false},
      {"a lone OK at the right", QBoxLayout::TopToBottom, {"?OKBUTTON"}, false, {}, {}, true},
      {"a list's row", QBoxLayout::TopToBottom, {"?INSERT", "?CHANGE", "?DELETE", "?CLOSE"}, false},
      {"a status text at the row's left",
       QBoxLayout::TopToBottom,
       {"?OK", "?CANCEL", "?FICHA"},
       true},
      {"a column at the right", QBoxLayout::LeftToRight, {"?TAGALL", "?BUILD", "?CLOSE"}, false},
      {"a status line and a progress bar over the row",
       QBoxLayout::TopToBottom,
       {"?SEND", "?ABORT", "?CLOSE"},
       false,
       {"?STATUS", "?OURPROGRESS"}},
      {"a status line under the row",
       QBoxLayout::TopToBottom,
       {"?INSERT", "?CLOSE"},
       false,
       {},
       {"?STATUSBAR"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QWidget window;
    auto* layout = new QBoxLayout(c.direction, &window);
    auto* fields = new QVBoxLayout;
    auto* first = new QLabel("Campo 0");
    fields->addWidget(first);
    for (int i = 1; i < 40; ++i) fields->addWidget(new QLabel(QString("Campo %1").arg(i)));
    layout->addLayout(fields);
    if (c.lone) {
      auto* b = new QPushButton("Ok", &window);
      b->setObjectName(c.names.front());
      layout->addWidget(b, 0, Qt::AlignRight);
    }
    QBoxLayout* edge = c.lone ? nullptr
                       : c.direction == QBoxLayout::TopToBottom
                           ? static_cast<QBoxLayout*>(new QHBoxLayout)
                           : static_cast<QBoxLayout*>(new QVBoxLayout);
    if (edge != nullptr) {
      if (c.status) edge->addWidget(new QLabel("Agregando Registro", &window));
      edge->addStretch();
      for (const QString& name : c.names) {
        auto* b = new QPushButton(name.mid(1), &window);
        b->setObjectName(name);
        edge->addWidget(b);
      }
    }
    QList<QWidget*> lines;
    const auto statusLine = [&](const QString& name) {
      QWidget* line = name.endsWith("PROGRESS") ? static_cast<QWidget*>(new QProgressBar(&window))
                                                : new QLabel("Enviando 1 Email(s)", &window);
      line->setObjectName(name);
      lines << line;
      layout->addWidget(line);
    };
    for (const QString& name : c.over) statusLine(name);
    if (edge != nullptr) layout->addLayout(edge);
    for (const QString& name : c.under) statusLine(name);
    const QRect area(0, 0, 1366, 500);
    ASSERT_GT(window.minimumSizeHint().height(), area.height());
    EXPECT_TRUE(fitWithin(&window, area));
    window.show();
    EXPECT_LE(window.frameGeometry().height(), area.height());
    auto* scroll = window.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_TRUE(scroll->isAncestorOf(first)) << "the contents scroll";
    for (QWidget* line : lines) {
      SCOPED_TRACE(line->objectName().toStdString());
      EXPECT_FALSE(scroll->isAncestorOf(line)) << "the status line is not scrolled away";
      const QRect shown(line->mapTo(&window, QPoint(0, 0)), line->size());
      EXPECT_TRUE(window.rect().contains(shown)) << "the status line lies inside the window";
      EXPECT_GE(shown.top(), scroll->geometry().bottom()) << "below the scrolled part";
    }
    for (const QString& name : c.names) {
      auto* b = window.findChild<QPushButton*>(name);
      ASSERT_NE(b, nullptr);
      EXPECT_FALSE(scroll->isAncestorOf(b)) << "the button is not scrolled away";
      EXPECT_TRUE(b->isVisible());
      const QRect shown(b->mapTo(&window, QPoint(0, 0)), b->size());
      EXPECT_TRUE(window.rect().contains(shown)) << "the button lies inside the window";
      if (c.direction == QBoxLayout::TopToBottom)
        EXPECT_GE(shown.top(), scroll->geometry().bottom()) << "below the scrolled part";
      else
        EXPECT_GE(shown.left(), scroll->geometry().right()) << "right of the scrolled part";
    }
  }
}

// A window whose list or text asks more room than the screen has uses the
// room there is before it scrolls: the list gives up room (it scrolls by
// itself), and the buttons below it or at its side stay in the window.
TEST(WindowPlacement, AListLargerThanTheScreenGivesUpRoomBeforeTheWindowScrolls) {
  struct Case {
    const char* what;
    QBoxLayout::Direction direction;
    QSize listMinimum;
    bool hosted;        // inside the frame's client area
    bool givenMinimum;  // the window holds its layout's minimum as its own (a font change does)
  } cases[] = {
      {"a wide list over a row", QBoxLayout::TopToBottom, {1200, 300}, false, false},
      {"a tall list over a row", QBoxLayout::TopToBottom, {600, 700}, false, false},
      {"a wide list beside a column", QBoxLayout::LeftToRight, {1000, 300}, false, false},
      {"a wide list in a hosted window", QBoxLayout::TopToBottom, {1200, 300}, true, false},
      {"a window given its minimum", QBoxLayout::TopToBottom, {1200, 300}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QMdiArea frameArea;
    auto* owned = new QWidget;
    QWidget& window = *owned;
    if (c.hosted)
      frameArea.addSubWindow(owned);
    else
      owned->setParent(&frameArea, Qt::Window);
    auto* layout = new QBoxLayout(c.direction, &window);
    auto* list = new QTableWidget(40, 8, &window);
    list->setMinimumSize(c.listMinimum);
    layout->addWidget(list, 1);
    QBoxLayout* edge = c.direction == QBoxLayout::TopToBottom
                           ? static_cast<QBoxLayout*>(new QHBoxLayout)
                           : static_cast<QBoxLayout*>(new QVBoxLayout);
    auto* close = new QPushButton("Cerrar", &window);
    edge->addStretch();
    edge->addWidget(new QPushButton("Agregar", &window));
    edge->addWidget(close);
    layout->addLayout(edge);
    window.resize(window.minimumSizeHint());
    if (c.givenMinimum) window.setMinimumSize(window.minimumSizeHint());
    const QRect area(0, 0, 1000, 560);
    const QSize room = c.hosted ? area.size() : area.size().shrunkBy(frameMargins(&window));
    ASSERT_TRUE(window.minimumSizeHint().width() > room.width() ||
                window.minimumSizeHint().height() > room.height());
    EXPECT_FALSE(fitWithin(&window, area)) << "no scroll bar";
    EXPECT_EQ(window.findChild<QScrollArea*>(), nullptr);
    if (c.hosted) frameArea.show();
    window.show();
    layout->activate();
    EXPECT_LE(window.width(), room.width());
    EXPECT_LE(window.height(), room.height());
    const QRect shown(close->mapTo(&window, QPoint(0, 0)), close->size());
    EXPECT_TRUE(window.rect().contains(shown)) << "Cerrar lies inside the window";
  }
}

// A row of drop-down lists too wide for the screen (a notes tool bar at the
// largest font) gives up their room only down to what each list's longest
// choice needs: every choice still reads whole in its closed box, and the
// window scrolls for the rest.
TEST(WindowPlacement, ADropDownListGivesUpRoomOnlyDownToItsLongestChoice) {
  QWidget window;
  auto* row = new QHBoxLayout(&window);
  std::vector<QComboBox*> lists;
  for (const QStringList& choices :
       {QStringList{"Bullet", "1, 2, 3", "a, b, c"}, QStringList{"Automático", "Negro", "Rojo"},
        QStringList{"DejaVu Sans", "DejaVu Sans Mono", "DejaVu Serif"}}) {
    auto* list = new QComboBox(&window);
    list->addItems(choices);
    list->setMinimumContentsLength(40);
    list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    row->addWidget(list);
    lists.push_back(list);
  }
  window.resize(window.minimumSizeHint());
  const QRect area(0, 0, 400, 560);
  ASSERT_GT(window.minimumSizeHint().width(), area.width());
  fitWithin(&window, area);
  window.show();
  QCoreApplication::processEvents();
  for (QComboBox* list : lists) {
    QStyleOptionComboBox option;
    option.initFrom(list);
    option.editable = list->isEditable();
    const QRect shown = list->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                      QStyle::SC_ComboBoxEditField, list);
    for (int i = 0; i < list->count(); ++i) {
      EXPECT_GE(shown.width(), list->fontMetrics().horizontalAdvance(list->itemText(i)))
          << list->itemText(i).toStdString() << " is cut";
    }
    EXPECT_LT(list->width(), list->sizeHint().width()) << "it gave up the rest of its room";
  }
}

// A window whose wrapped texts need more lines than its height gives them
// takes the room's width before it takes more height, and cuts no text;
// where the whole room is not enough its contents scroll, the texts whole.
TEST(WindowPlacement, AWindowTooShortForItsWrappedTextsWidensUntilTheyFit) {
  struct Case {
    const char* what;
    QRect area;
    bool scrolls;
  } cases[] = {
      {"the room's width is enough", QRect(0, 0, 1366, 700), false},
      {"the room is too small", QRect(0, 0, 420, 300), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* notice = wrappedWords(60);
    layout->addWidget(notice);
    auto* text = new QTextEdit;
    layout->addWidget(text, 1);
    window.resize(300, 160);
    ASSERT_GT(layout->totalHeightForWidth(300), 160) << "the text is cut as designed";
    EXPECT_EQ(fitWithin(&window, c.area), c.scrolls);
    window.show();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    window.layout()->activate();
    EXPECT_GT(window.width(), 300) << "wider first";
    EXPECT_LE(window.height(), c.area.height());
    if (auto* contents = notice->parentWidget(); contents != &window)
      contents->layout()->activate();
    EXPECT_GE(notice->height(), notice->heightForWidth(notice->width())) << "the whole text shows";
  }
}

// A control that grows inside a nested layout (a text box given its lines,
// a larger font) is counted at once, whether the window is shown or not and
// however far the event loop has gone: Qt passes the change on to the outer
// layouts only by requests it posts, one level at a time.
TEST(WindowPlacement, AControlGrownInANestedLayoutIsCountedBeforeAnyEventIsServed) {
  for (const bool shown : {false, true}) {
    SCOPED_TRACE(shown ? "shown" : "hidden");
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* group = new QGroupBox("Detalles");
    auto* inner = new QVBoxLayout(group);
    auto* grows = new QWidget;
    grows->setMinimumHeight(100);
    inner->addWidget(grows);
    layout->addWidget(group);
    auto* ok = new QPushButton("&OK");
    layout->addWidget(ok);
    window.resize(400, 300);
    if (shown) window.show();
    layout->activate();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    ASSERT_LT(layout->totalMinimumSize().height(), 300);

    grows->setMinimumHeight(700);  // no event served after this
    const QRect area(0, 0, 1366, 600);
    EXPECT_TRUE(fitWithin(&window, area)) << "700 px of controls scroll in 600";
    EXPECT_LE(window.height(), area.height());
    EXPECT_NE(window.findChild<QScrollArea*>(), nullptr);
  }
}

// Placed again (its frame became known, the window manager answered), a
// window whose contents scroll already keeps them in the one scroll area.
TEST(WindowPlacement, AWindowWhoseContentsScrollIsNeverScrolledTwice) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* notice = new QLabel(QString("Texto largo que se corta en varias lineas ").repeated(20));
  notice->setWordWrap(true);
  layout->addWidget(notice);
  for (int i = 0; i < 30; ++i) layout->addWidget(new QLabel(QString("Campo %1").arg(i)));
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(new QPushButton("&OK"));
  layout->addLayout(buttons);
  window.resize(500, 400);
  const QRect area(0, 0, 800, 500);
  ASSERT_TRUE(fitWithin(&window, area));
  const QSize fitted = window.size();
  for (int again = 0; again < 2; ++again) {
    EXPECT_TRUE(fitWithin(&window, area)) << "its contents still scroll";
    EXPECT_EQ(window.size(), fitted);
  }
  EXPECT_EQ(window.findChildren<QScrollArea*>().size(), 1);
}

// A window that must scroll up and down whatever its width is widened as
// far as its wrapped texts still take fewer lines, so it scrolls the least;
// no wider than the room, and no wider than that gains.
TEST(WindowPlacement, AWindowThatScrollsIsWidenedWhileItsWrappedTextsGetShorter) {
  struct Case {
    const char* what;
    int words;
    bool widens;
  } cases[] = {
      {"a long notice", 120, true},
      {"a notice on one line", 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(wrappedWords(c.words));
    auto* tall = new QWidget;
    tall->setMinimumHeight(900);
    layout->addWidget(tall);
    window.resize(400, 300);
    const QRect area(0, 0, 1366, 600);
    ASSERT_TRUE(fitWithin(&window, area));
    EXPECT_LE(window.width(), area.width());
    if (c.widens) {
      EXPECT_GT(window.width(), 800) << "wider than designed";
    } else {
      EXPECT_LT(window.width(), 500) << "no wider than it gains";
    }
  }
}

// In a window whose contents scroll across, a control wider than the view
// keeps the view where the user scrolled it when it takes the focus (a
// click on a list's row): what stands at its right stays in sight. A
// control that fits the view is still scrolled into sight.
TEST(WindowPlacement, AControlWiderThanTheViewTakingTheFocusLeavesTheViewWhereItWas) {
  QWidget window;
  auto* layout = new QHBoxLayout(&window);
  auto* wide = new QLineEdit;
  wide->setMinimumWidth(1600);
  layout->addWidget(wide, 1);
  auto* column = new QVBoxLayout;
  auto* entry = new QTextEdit;
  entry->setFixedWidth(200);
  column->addWidget(entry);
  column->addWidget(new QLabel("Turnos"));  // no row of buttons only: scrolled with the rest
  layout->addLayout(column);
  window.resize(900, 400);
  ASSERT_TRUE(fitWithin(&window, QRect(0, 0, 1000, 700)));
  window.show();
  QApplication::setActiveWindow(&window);
  auto* scroll = window.findChild<QScrollArea*>();
  ASSERT_NE(scroll, nullptr);
  QScrollBar* across = scroll->horizontalScrollBar();
  ASSERT_GT(across->maximum(), 0);
  entry->setFocus();
  QCoreApplication::processEvents();
  const int atTheEntry = across->value();
  ASSERT_GT(atTheEntry, 0) << "the entry at the right scrolled into sight";
  wide->setFocus();
  QCoreApplication::processEvents();
  EXPECT_EQ(across->value(), atTheEntry) << "the wide control does not scroll the view back";
}

}  // namespace
}  // namespace rt
