#pragma once
// The window in which the practice's general settings are edited: the owner's
// name, the login switch, the attachments folder, the backup reminder, the
// attention order of appointments and the address for mailed listings. The
// window edits a copy of its own: "OK" gives it to the globals and writes it
// to the settings INI and to respaldo.ini; any other way out leaves every
// global and every file as it was.
#include <cstdint>
#include <string>

#include "core/shapes/aided_window.h"

namespace core {

class SystemSettingsWindow : public AidedWindow {
 public:
  SystemSettingsWindow();
  int Init() override;
  int TakeAccepted() override;

  // The settings as the window shows them.
  struct Settings {
    std::string owner;  // GLO:UsuarioSistema
    std::uint8_t login = 0;
    std::string attachments;
    std::uint8_t backup = 0;  // respaldo.ini only: no global holds it
    std::uint8_t attentionOrder = 1;
    std::string listingMail;
  };

 private:
  void takeControls();  // the controls' values into the edited copy
  void showValues();    // the edited copy into the controls
  // The edited copy into the globals and the files: why a file could not be
  // written (its first failure), empty when every entry was.
  std::string keepSettings();
  // OK's store: switching login on or off needs level 9 as the users table
  // gives it now, and turning it on somebody who can administer the users;
  // both are weighed, and the switch written, inside one write transaction
  // over the data files, so no other workstation's save of a user comes
  // between. False when refused (said in a message).
  bool storeSettings();

  Settings edited_;
  std::uint8_t shownLogin_ = 0;  // the switch as the window opened
};

// The procedure "VentanaParametrosSistema".
int VentanaParametrosSistema();

}  // namespace core
