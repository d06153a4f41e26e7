// Address lists, header texts, charsets, message identifiers and host names
// of the message builder.
#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <vector>

#include "netlib/mime_words.h"
#include "netlib/net_mail_send.h"
#include "platform/base/fixed_width_text.h"
#include "platform/net/socket_library.h"
#include "textlib/random_source.h"

namespace netlib {
namespace {

std::string trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  return std::string(rt::clip(text));
}

// True for empty text; any byte of 128 or more makes it false.
bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 128; });
}

// Entries split at any of the separators outside double quotes.
std::vector<std::string> splitOutsideQuotes(std::string_view list, std::string_view separators,
                                            bool dropQuotes) {
  // Starts with one empty entry, so an empty list yields one empty entry and n separators yield n
  // + 1 entries. A quote toggles the quoted state, and with dropQuotes the quote characters are
  // left out of the entries. An unclosed quote keeps the rest of the list in one entry.
  std::vector<std::string> entries(1);
  bool quoted = false;
  for (char c : list) {
    if (c == '"') {
      quoted = !quoted;
      if (dropQuotes) continue;
    } else if (!quoted && separators.find(c) != std::string_view::npos) {
      entries.emplace_back();
      continue;
    }
    entries.back().push_back(c);
  }
  return entries;
}

bool hasOutsideQuotes(std::string_view list, char wanted) {
  bool quoted = false;
  for (char c : list) {
    if (c == '"') quoted = !quoted;
    if (!quoted && c == wanted) return true;
  }
  return false;
}

std::string removeChar(std::string text, char c) {
  text.erase(std::remove(text.begin(), text.end(), c), text.end());
  return text;
}

}  // namespace

std::vector<std::string> splitFileList(std::string_view list) {
  // Splits at commas only and drops the quotes; CleanList_ wraps paths that hold commas in quotes
  // so each stays one entry.
  return splitOutsideQuotes(list, ",", true);
}

std::string NetMailSend::utf8FromCodePage(std::string_view text) {
  // A CODEPAGE of 0 makes SetCodePage_ choose one first; the text is then converted by ToUnicode
  // with that code page.
  if (CODEPAGE == 0) SetCodePage_(0, true);
  textlib::TextBuffer buffer;
  buffer.SetValue(text);
  buffer.ToUnicode(1, CODEPAGE);
  return buffer.GetValue();
}

std::string NetMailSend::encodedWord(std::string_view text, std::size_t taken) {
  // taken is the width already used on the header line, e.g. 9 for "Subject: " and 14 for
  // "Organization: ".
  return foldedMimeWords(utf8FromCodePage(text), MimeWordKind::kQuoted, taken);
}

std::int32_t NetMailSend::GetAddress_(std::string_view list, int n, std::string& name,
                                      std::string& address) {
  name.clear();
  address.clear();
  // n counts entries from 1. The result is 0 for n below 1, a blank list or n past the entries,
  // and 1 only when an address was found. Entries split at ',' or ';' outside quotes. Example:
  // "\"Doe, J\" <a@b>; c@d" gives name Doe, J with address a@b for n = 1, and address c@d with no
  // name for n = 2.
  if (n < 1 || (n == 1 && rt::clip(list).empty())) return 0;
  const std::vector<std::string> entries = splitOutsideQuotes(list, ",;", false);
  if (static_cast<std::size_t>(n) > entries.size()) return 0;
  const std::string& entry = entries[static_cast<std::size_t>(n - 1)];
  const std::size_t open = entry.find('<');
  const std::size_t close = open == std::string::npos ? open : entry.find('>', open);
  // Without a '>' after the '<', the whole trimmed entry is the address and the name stays empty.
  if (close != std::string::npos) {
    address = trimmed(std::string_view(entry).substr(open + 1, close - open - 1));
    name = trimmed(removeChar(entry.substr(0, open), '"'));
  } else {
    address = trimmed(entry);
  }
  return address.empty() ? 0 : 1;
}

// index 0 formats every entry and joins them with commas. index n formats entry n alone, giving an
// empty result when n is out of range or the entry is blank. mode 2 returns the bare address;
// other modes return the quoted-name form. Example: "a@b; Bob <c@d>" has no comma outside quotes,
// so it splits at ';' into "\"a@b\" <a@b>,\"Bob\" <c@d>". A list with neither separator is split
// at '|'.
std::string NetMailSend::NormalizeAddressList_(std::string_view list, int index, int mode) {
  if (rt::clip(list).empty()) return {};
  // The separator is chosen among the characters outside double quotes: a
  // comma inside a display name must not make a ";" list one entry (the
  // other recipients would silently vanish from the header and envelope).
  const char separator = hasOutsideQuotes(list, ',')   ? ','
                         : hasOutsideQuotes(list, ';') ? ';'
                                                       : '|';
  const std::vector<std::string> entries =
      splitOutsideQuotes(list, std::string_view(&separator, 1), false);
  auto format = [&](const std::string& entry, bool bare) {
    std::string name;
    std::string address = entry;
    const std::size_t open = entry.find('<');
    const std::size_t close = open == std::string::npos ? open : entry.find('>', open);
    if (close != std::string::npos) {
      name = trimmed(removeChar(entry.substr(0, open), '"'));
      // Names outside ASCII become encoded words.
      if (!isAscii(name)) name = encodedWord(name);
      address = entry.substr(open, close - open + 1);
    }
    // The angle brackets are stripped from the address whether or not a name was found, and an
    // empty name is replaced by the address itself.
    address = trimmed(removeChar(removeChar(address, '<'), '>'));
    if (bare) return address;
    return "\"" + (name.empty() ? address : name) + "\" <" + address + ">";
  };
  if (index == 0) {
    std::string all;
    for (const std::string& entry : entries) {
      if (!all.empty()) all += ",";
      all += format(entry, false);
    }
    return all;
  }
  if (index < 0 || static_cast<std::size_t>(index) > entries.size()) return {};
  const std::string& entry = entries[static_cast<std::size_t>(index - 1)];
  if (trimmed(entry).empty()) return {};
  return format(entry, mode == 2);
}

std::string NetMailSend::EncodeHeaderText_(std::string_view text, std::size_t taken) {
  // Line breaks are removed first. ASCII text is returned as is; anything else becomes encoded
  // words fitted after taken columns.
  std::string out = removeChar(removeChar(std::string(rt::clip(text)), '\r'), '\n');
  if (isAscii(out)) return out;
  return encodedWord(out, taken);
}

void NetMailSend::CheckTextCharset_() {
  // Acts only when the option reads exactly "us-ascii" and the body holds other bytes. The body is
  // then converted to UTF-8 and the option switched, so the declared charset matches the bytes
  // sent.
  if (OPTIONSMIMETEXTCHARSET != "us-ascii" || MESSAGETEXTST->IsAscii()) return;
  MESSAGETEXTST->SetValue(utf8FromCodePage(MESSAGETEXTST->GetValueRef()));
  OPTIONSMIMETEXTCHARSET = "UTF-8";
}

void NetMailSend::CheckHtmlCharset_() {
  if (OPTIONSMIMEHTMLCHARSET != "us-ascii" || MESSAGEHTMLST->IsAscii()) return;
  MESSAGEHTMLST->SetValue(utf8FromCodePage(MESSAGEHTMLST->GetValueRef()));
  OPTIONSMIMEHTMLCHARSET = "UTF-8";
}

std::string NetMailSend::hostName() {
  // The buffer is zeroed and its last byte kept out of the span, so the name always ends in a NUL
  // for the string_view read.
  std::array<char, 256> buffer{};
  rt::net::socketLibrary().NetOptions(rt::net::option::kLocalHostName,
                                      std::span<char>(buffer.data(), buffer.size() - 1));
  return std::string(rt::clip(std::string_view(buffer.data())));
}

std::string NetMailSend::MakeMessageId_(std::string_view senders) {
  textlib::TextBuffer random;
  // Eight characters drawn from the upper-case letters and digits.
  const std::string letters = random.GetRandom(8, 0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
  std::string domain;
  const std::size_t at = senders.find('@');
  // The domain is the text after the first '@' up to any '>': "Bob <a@b>" gives "b". Without an
  // '@', the local host name is used. It is looked up until a lookup returns a name, then cached
  // in HOSTNAME_. With no name, "UnknownHost" plus a number from 1 to 100000 is used.
  if (at != std::string_view::npos) {
    domain = std::string(rt::clip(senders.substr(at + 1)));
    domain = domain.substr(0, domain.find('>'));
  } else {
    if (GOTHOSTNAME_ == 0) {
      HOSTNAME_ = hostName();
      GOTHOSTNAME_ = HOSTNAME_.empty() ? 0 : 1;
    }
    domain = HOSTNAME_.empty() ? "UnknownHost" + std::to_string(1 + textlib::nextRandom() % 100000)
                               : HOSTNAME_;
  }
  // Milliseconds since kUnixEpochDay make identifiers from the same sender differ over time as
  // well as by the random letters.
  const auto milliseconds = static_cast<long long>(MillisecondsSince_(kUnixEpochDay));
  return "<" + letters + "." + std::to_string(milliseconds) + "@" + domain + ">";
}

std::string NetMailSend::CleanList_(std::string_view list) {
  // A list without '|' is returned unchanged. Otherwise the first piece is a folder and each later
  // piece a file in it, joined by commas, with any path holding a comma quoted. Example:
  // "docs|a.txt|b,c.txt" gives docs/a.txt,"docs/b,c.txt".
  if (list.find('|') == std::string_view::npos) return std::string(list);
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    const std::size_t bar = list.find('|', start);
    pieces.emplace_back(list.substr(start, bar - start));
    if (bar == std::string_view::npos) break;
    start = bar + 1;
  }
  const std::string folder(rt::clip(pieces.front()));
  std::string joined;
  for (std::size_t i = 1; i < pieces.size(); ++i) {
    std::string path = folder + "/" + pieces[i];
    if (path.find(',') != std::string::npos) path = "\"" + path + "\"";
    if (!joined.empty()) joined += ",";
    joined += path;
  }
  return joined;
}

}  // namespace netlib
