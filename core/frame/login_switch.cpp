#include "core/frame/login_switch.h"

#include <filesystem>

#include "core/frame/globals.h"
#include "core/tables/catalog_tables.h"
#include "core/tables/password_digest.h"
#include "platform/base/fixed_width_text.h"
#include "platform/base/ini_file.h"
#include "platform/base/safe_file.h"
#include "platform/data/table.h"

namespace core {

bool usersWithPasswordsMayExist() {
  // A cursor of its own: the caller's buffer and walk stay as they were.
  rt::Table table(Usuarios::def());
  if (table.open() != 0) return true;
  table.setToStart(Usuarios::USU01);
  rt::Step step = rt::Step::Record;
  bool found = false;
  while (!found && (step = table.next()) == rt::Step::Record) {
    const std::string_view stored =
        reinterpret_cast<const UsuariosRecord*>(table.record())->Password_Usuario.view();
    found = isPasswordDigest(stored) ? !passwordMatches("", stored) : !rt::clip(stored).empty();
  }
  table.close();
  // A read held or failed may hide one.
  return found || step != rt::Step::End;
}

StoredLoginSwitch storedLoginSwitch() {
  const std::string& ini = GLO::ArchivoIni;
  const std::filesystem::path file = rt::iniFilePath(ini);
  std::error_code ec;
  const bool exists = std::filesystem::exists(file, ec) || ec;
  // One that cannot be read as settings may hold login on.
  if (exists && (!rt::readWholeFile(file) || !rt::iniFileIsText(ini))) {
    return {1, false, true, {}};
  }
  StoredLoginSwitch read;
  const std::string stored = rt::getIni("Login", "Login", "", ini);
  std::string_view value = rt::clip(stored);
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  read.found = std::string(value);
  read.plain = value == "0" || value == "1";
  if (read.plain) {
    read.value = value == "1" ? 1 : 0;
  } else if (usersWithPasswordsMayExist()) {
    read.value = 1;
    read.keptOn = true;
  } else {
    // The frame asks for a login only at 1: any other byte is off, read so
    // everywhere (and written back so).
    read.value = static_cast<std::uint8_t>(rt::textToNumber(value.empty() ? "0" : stored)) == 1;
  }
  return read;
}

}  // namespace core
