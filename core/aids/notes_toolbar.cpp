/*
 * Builds the tool bar over a rich-text notes box as one row of tool buttons, lists and an
 * alignment group, handing each widget to the rich-text control under its tool number as it is
 * made. It also disables the tools that change text, for view mode. Tools are found again by
 * object name: the font set-up at the end of the build and lockNotesToolBar both look them up that
 * way, so the names given here must match theirs.
 */
#include "core/aids/notes_toolbar.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QToolButton>

#include "platform/base/cp_literal.h"
#include "platform/ui/windows/qt_text.h"

namespace core {
namespace {

// The status text falls back to the tip when the words carry no status of their own.
void setWords(QWidget* tool, const ToolWords& words) {
  tool->setToolTip(rt::toQString(words.tip));
  tool->setStatusTip(rt::toQString(words.status != nullptr ? words.status : words.tip));
}

// Buttons take no focus, so a click never takes focus away from the text box; checkable ones hold
// an on or off state, such as bold.
QToolButton* toolButton(QWidget* parent, const char* name, const char* text, ToolWords words,
                        bool checkable = false) {
  auto* b = new QToolButton(parent);
  b->setObjectName(name);
  b->setText(QString::fromUtf8(text));  // a symbol, written in UTF-8
  setWords(b, words);
  b->setCheckable(checkable);
  b->setAutoRaise(true);
  b->setFocusPolicy(Qt::NoFocus);
  return b;
}

// Editable lists, such as font name and size, accept typed values; ClickFocus keeps Tab from
// stopping on any list.
QComboBox* toolList(QWidget* parent, const char* name, ToolWords words, bool editable, int width) {
  auto* list = new QComboBox(parent);
  list->setObjectName(name);
  setWords(list, words);
  list->setEditable(editable);
  list->setFocusPolicy(Qt::ClickFocus);
  // As wide as its longest choice (its choices come when the tool bar is
  // bound to its text), and never narrower than `width` characters.
  list->setMinimumContentsLength(width);
  list->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  return list;
}

}  // namespace

QWidget* buildNotesToolBar(QWidget* parent, rt::RtfControl& control, const NotesTools& tools) {
  auto* bar = new QWidget(parent);
  bar->setObjectName("?NOTESTOOLBAR");
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(2);
  // Every tool goes through here: the control gets the widget under the tool's enum value, and the
  // row shows the tools in the order of these calls.
  auto add = [&](rt::RtfTool tool, QWidget* w) {
    control.setOption(static_cast<int>(tool), w);
    row->addWidget(w);
  };
  if (tools.find) {
    add(rt::RtfTool::Find, toolButton(bar, "?RTFFIND", "Buscar", "Buscar"));
    add(rt::RtfTool::Replace, toolButton(bar, "?RTFREPLACE", "Reemplazar", "Buscar y Reemplazar"));
  }
  if (tools.clipboard) {
    add(rt::RtfTool::Cut, toolButton(bar, "?RTFCUT", "Cortar", "Cortar"));
    add(rt::RtfTool::Copy, toolButton(bar, "?RTFCOPY", "Copiar", "Copiar"));
  }
  if (tools.paste) add(rt::RtfTool::Paste, toolButton(bar, "?RTFPASTE", "Pegar", "Pegar"));
  add(rt::RtfTool::Undo, toolButton(bar, "?RTFUNDO", "↶", "Deshacer"));
  add(rt::RtfTool::Redo, toolButton(bar, "?RTFREDO", "↷", "Rehacer"));
  add(rt::RtfTool::TabStops, toolButton(bar, "?RTFTABS", "Tab", "Tabular"));
  const NotesToolWords& words = tools.words;
  add(rt::RtfTool::Indents, toolButton(bar, "?RTFINDENTS", "⇥", words.indents));
  auto* alignment = new QWidget(bar);
  alignment->setObjectName("?RTFALIGNMENT");
  auto* choices = new QHBoxLayout(alignment);
  choices->setContentsMargins(0, 0, 0, 0);
  choices->setSpacing(0);
  // One radio button per alignment, in the order of words.alignment. They share one parent, so Qt
  // makes them exclusive, and the group is handed to the control as a single tool.
  for (const ToolWords& choiceWords : words.alignment) {
    auto* choice = new QRadioButton(alignment);
    setWords(choice, choiceWords);
    choice->setFocusPolicy(Qt::NoFocus);
    choices->addWidget(choice);
  }
  add(rt::RtfTool::Alignment, alignment);
  add(rt::RtfTool::Bullets, toolButton(bar, "?RTFBULLETS", "•", "Numeración y Viñetas"_cp, true));
  add(rt::RtfTool::BulletStyle, toolList(bar, "?RTFBULLETSTYLE", words.bulletStyle, false, 8));
  add(rt::RtfTool::FontName, toolList(bar, "?RTFFONTNAME", words.fontName, true, 10));
  add(rt::RtfTool::Bold, toolButton(bar, "?RTFBOLD", "N", "Negrita", true));
  add(rt::RtfTool::Italic, toolButton(bar, "?RTFITALIC", "K", "Cursiva", true));
  add(rt::RtfTool::Underline, toolButton(bar, "?RTFUNDERLINE", "S", "Subrayado", true));
  add(rt::RtfTool::FontColour, toolList(bar, "?RTFFONTCOLOUR", "Color de Fuente", false, 9));
  add(rt::RtfTool::BackColour, toolList(bar, "?RTFBACKCOLOUR", "Resaltar", false, 9));
  // Without fontScript there is no ?RTFFONTSCRIPT widget, and lockNotesToolBar skips it through
  // its null check.
  if (tools.fontScript) {
    add(rt::RtfTool::FontScript, toolList(bar, "?RTFFONTSCRIPT", "Estilo de Fuente", false, 6));
  }
  add(rt::RtfTool::FontSize, toolList(bar, "?RTFFONTSIZE", "Tamaño de Fuente"_cp, true, 3));
  // The stretch keeps the tools packed to the left.
  row->addStretch();
  // The bold button is always added, so this lookup cannot come back null. Each style button shows
  // its own effect: all three fonts start from the bold button's font and differ in one attribute.
  QFont bold = bar->findChild<QToolButton*>("?RTFBOLD")->font();
  bold.setBold(true);
  bar->findChild<QToolButton*>("?RTFBOLD")->setFont(bold);
  QFont italic = bold;
  italic.setBold(false);
  italic.setItalic(true);
  bar->findChild<QToolButton*>("?RTFITALIC")->setFont(italic);
  QFont underline = italic;
  underline.setItalic(false);
  underline.setUnderline(true);
  bar->findChild<QToolButton*>("?RTFUNDERLINE")->setFont(underline);
  return bar;
}

// Only the listed tools are disabled; tools not named here, such as bold or paste, are left as
// they are. A name with no widget is skipped.
void lockNotesToolBar(QWidget* bar) {
  for (const char* name :
       {"?RTFUNDO", "?RTFREDO", "?RTFTABS", "?RTFINDENTS", "?RTFBULLETSTYLE", "?RTFFONTNAME",
        "?RTFFONTCOLOUR", "?RTFBACKCOLOUR", "?RTFFONTSCRIPT", "?RTFFONTSIZE"}) {
    if (QWidget* tool = bar->findChild<QWidget*>(name)) tool->setEnabled(false);
  }
}

}  // namespace core
