#pragma once
// The tool bar over a rich-text notes box: undo and redo, tab stops and
// indents, alignment, numbering and its style, font name, style, size,
// bold, italic, underline, font and highlight colours. Each tool is handed
// to the rich-text control, which performs it when the window accepts it.
#include <QWidget>

#include "platform/base/cp_literal.h"
#include "platform/ui/rich_text/rtf_control.h"

namespace core {

// What a tool says of itself: its tip, and its status text (the tip when
// null). Runtime text.
struct ToolWords {
  ToolWords(const char* tip, const char* status = nullptr) : tip(tip), status(status) {}
  const char* tip;
  const char* status;
};

// The words of the tools that editors word differently; the usual ones by
// default.
struct NotesToolWords {
  ToolWords indents{"Sangrías de Párrafos"_cp};
  ToolWords alignment[4] = {{"Izquierda"}, {"Centro"}, {"Derecha"}, {"Justificado"}};
  ToolWords bulletStyle{"Estilos de Viñetas"_cp};
  ToolWords fontName{"Nombre de Fuente"};
};

// The tools some editors add to (or leave out of) the usual set, and their words.
struct NotesTools {
  bool find = false;       // "Find" and "Find and Replace"
  bool clipboard = false;  // "Cut" and "Copy"
  bool paste = false;
  bool fontScript = true;
  NotesToolWords words;
};

QWidget* buildNotesToolBar(QWidget* parent, rt::RtfControl& control, const NotesTools& tools = {});

// The tools a window in view mode disables (they change the text).
void lockNotesToolBar(QWidget* toolBar);

}  // namespace core
