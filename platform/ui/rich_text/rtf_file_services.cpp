/*
 * Supplies the file tools' outside actions. The open and save requests ask the file chooser for a
 * path under the RTF masks, and the callback runs only when a path comes back. Printing draws the
 * markup's pages into the print service's device, and a failed drawing ends in an error message.
 */
#include "platform/ui/rich_text/rtf_file_services.h"

#include "platform/base/message_hook.h"
#include "platform/ui/printing/print_service.h"
#include "platform/ui/rich_text/rich_text_printing.h"
#include "platform/ui/windows/file_chooser.h"

namespace rt {
namespace {

constexpr const char* kRtfMasks = "Archivos RTF|*.rtf|Todos los archivos|*.*";

}  // namespace

void RtfFileDialogs::chooseFileToOpen(FileChosen chosen) {
  if (auto path = chooseFile({FileRequest::Purpose::Open, "Abrir", "", kRtfMasks})) chosen(*path);
}

void RtfFileDialogs::chooseFileToSave(const std::string& current, FileChosen chosen) {
  if (auto path = chooseFile({FileRequest::Purpose::Save, "Guardar como", current, kRtfMasks})) {
    chosen(*path);
  }
}

void RtfFileDialogs::print(const std::string& markup, const std::string& title) {
  bool failed = false;
  // The callback's answer and `failed` carry the same outcome. Both turn false once
  // drawRichTextPages fails, and `failed` is checked after printPages returns.
  printPages(title.empty() ? "Documento" : title, [&](QPagedPaintDevice& device) {
    failed = !drawRichTextPages(device, markup);
    return !failed;
  });
  if (failed) {
    showMessage(
        {"No se pudo imprimir el documento.", "Error", MessageIcon::Error, button::Ok, {}, 0});
  }
}

RtfFileDialogs& RtfFileDialogs::standard() {
  static RtfFileDialogs dialogs;
  return dialogs;
}

}  // namespace rt
