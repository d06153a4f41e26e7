// The Authorization header values of NetHttpHeaders: Basic, Digest (MD5,
// qop "auth"), NTLM negotiate and authenticate messages, and OAuth 1.0
// (HMAC-SHA1). They only compute text from the object's fields.
#include <array>
#include <span>

#include "netlib/net_auth_crypto.h"
#include "netlib/net_http_headers.h"
#include "platform/base/fixed_width_text.h"
#include "platform/base/text_order.h"
#include "platform/net/socket_library.h"
#include "textlib/text_buffer.h"

namespace netlib {
namespace {

// CreateAuthHeader cuts any header longer than this many characters.
constexpr std::size_t kHeaderWidth = 2048;
// Seconds from 1 January 1601 to 1 January 1970. Adding them to Unix seconds and multiplying by
// 10,000,000 gives 100 ns ticks since 1601; Unix 0 becomes 116,444,736,000,000,000.
constexpr std::uint64_t kSecondsFrom1601To1970 = 11644473600ULL;

// A field read at its declared width, without trailing blanks.
std::string field(std::string_view value, std::size_t width) {
  // For example, a width of 4 turns "ab  cd" into "ab  " and then into "ab".
  return std::string(rt::clip(value.substr(0, std::min(value.size(), width))));
}

std::string base64(std::string_view bytes, int options) {
  textlib::TextBuffer buffer;
  buffer.SetValue(bytes);
  buffer.Base64Encode(options);
  return buffer.GetValue();
}

std::string md5Hex(std::string_view text) {
  // Trailing blanks of the input are dropped before hashing, and those of the digest text after
  // it.
  return std::string(rt::clip(textlib::TextBuffer().MD5(1, rt::clip(text))));
}

// Characters in safe are left as they are. The OAuth code passes "._-" for its base string and
// nothing for the key and signature.
std::string urlEncode(std::string_view text, std::string_view safe) {
  return textlib::TextBuffer::UrlEncode(text, 0, {}, {}, safe);
}

// name="value"
std::string quoted(std::string_view name, std::string_view value) {
  return std::string(name) + "=\"" + std::string(value) + "\"";
}

// Low byte first; values above 0xFFFF lose their high bits. For example, 0x0134 is written as
// 0x34, 0x01.
void putLe16(std::string& message, std::size_t at, std::size_t value) {
  message[at] = static_cast<char>(value & 0xFF);
  message[at + 1] = static_cast<char>((value >> 8) & 0xFF);
}

void putLe32(std::string& message, std::size_t at, std::size_t value) {
  for (int i = 0; i < 4; ++i) message[at + i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

// Writes an NTLM security buffer: the 16-bit length, the same value again as the maximum length,
// then the 32-bit offset of the data from the message start.
void putReference(std::string& message, std::size_t at, std::size_t length, std::size_t offset) {
  putLe16(message, at, length);
  putLe16(message, at + 2, length);
  putLe32(message, at + 4, offset);
}

// The count is capped at the message size, so a short message is dumped only as far as it goes.
void dumpToDebug(std::string_view message, int count) {
  textlib::TextBuffer dump;
  dump.PeekRam(message.data(), std::min(count, static_cast<int>(message.size())),
               textlib::TextBuffer::kPeekHex);
}

void debugLine(std::string_view text) {
  textlib::TextBuffer line;
  line.SetValue(text);
  line.DebugOut();
}

std::string localHostName() {
  std::array<char, 256> buffer{};
  // One byte less than the buffer is passed, so the zero-filled last byte always ends the name for
  // the string_view below.
  rt::net::socketLibrary().NetOptions(rt::net::option::kLocalHostName,
                                      std::span<char>(buffer.data(), buffer.size() - 1));
  return std::string(rt::clip(std::string_view(buffer.data())));
}

}  // namespace

std::string NetHttpHeaders::AuthRandomText_(int length) {
  return textlib::TextBuffer().GetRandom(length, 0);
}

std::int64_t NetHttpHeaders::AuthUnixSeconds_() {
  return ToUnixTime_(rt::today(), rt::clockTime());
}

// When both are blank it returns empty and stores nothing. Otherwise the user and password are
// stored first (up to 255 characters, trailing blanks dropped), because ntlmAuthenticate reads
// them from the object, not from these arguments. Colons are removed only from the Basic and
// Digest login, since Basic separates user and password with one.
std::string NetHttpHeaders::CreateAuthHeader(std::string_view user, std::string_view password,
                                             std::int32_t kind, std::int32_t option) {
  if (rt::clip(user).empty() && rt::clip(password).empty()) return {};
  AUTHUSER = field(user, 255);
  AUTHPASSWORD = field(password, 255);
  std::string login(rt::clip(user));
  std::erase(login, ':');
  std::string result;
  // Kinds 0 and 2 give Basic and 1 gives Digest. Kind 3 gives NTLM, with option 2 for the
  // negotiate message and 3 for the authenticate message. Any other kind or NTLM option gives an
  // empty header.
  switch (kind) {
    case 0:
    case 2:
      result = basicAuthorization(login, AUTHPASSWORD, option);
      break;
    case 1:
      result = digestAuthorization(login, AUTHPASSWORD, option);
      break;
    case 3:
      if (option == 2) result = ntlmNegotiate();
      if (option == 3) result = ntlmAuthenticate();
      break;
    default:
      break;
  }
  if (result.size() > kHeaderWidth) result.resize(kHeaderWidth);
  return result;
}

std::string NetHttpHeaders::basicAuthorization(std::string_view login, std::string_view password,
                                               std::int32_t option) {
  const std::string credentials = std::string(login) + ":" + std::string(rt::clip(password));
  // Bit 1 of option asks for base64 without line breaks. For example, login "ana" and password
  // "pw" give "Basic YW5hOnB3".
  const int options = (option & 1) != 0 ? textlib::TextBuffer::kBase64NoWrap : 0;
  return "Basic " + base64(credentials, options);
}

std::string NetHttpHeaders::digestAuthorization(std::string_view login, std::string_view password,
                                                std::int32_t option) {
  // Option 2 takes every value from the proxy fields; any other option takes them from the
  // server's.
  const bool proxy = option == 2;
  std::string uri = field(proxy ? AUTHPROXYMD5URI : AUTHMD5URI, 256);
  const std::string realm = field(proxy ? AUTHPROXYMD5REALM : AUTHMD5REALM, 128);
  const std::string nonce = field(proxy ? AUTHPROXYMD5NONCE : AUTHMD5NONCE, 32);
  const std::string opaque = field(proxy ? AUTHPROXYMD5OPAQUE : AUTHMD5OPAQUE, 32);
  const std::string cnonce = field(proxy ? AUTHPROXYMD5CNONCE : AUTHMD5CNONCE, 32);
  // A URI without a leading slash gets one: "index" becomes "/index", and an empty URI becomes
  // "/".
  if (uri.empty() || uri.front() != '/') uri.insert(0, "/");
  std::string method = rt::upper(field(VERB, 20));
  if (method.empty()) method = "GET";

  const std::string ha1 =
      md5Hex(std::string(login) + ":" + realm + ":" + std::string(rt::clip(password)));
  const std::string ha2 = md5Hex(method + ":" + uri);
  // The digest with qop "auth": HA1 over login, realm and password, HA2 over method and URI. The
  // nonce count is always 00000001, and the client nonce is the stored field, not one made here.
  const std::string response = md5Hex(ha1 + ":" + nonce + ":00000001:" + cnonce + ":auth:" + ha2);

  return "Digest " + quoted("username", login) + ", " + quoted("realm", realm) + ", " +
         quoted("qop", "auth") + ", " + quoted("algorithm", "MD5") + ", " + quoted("uri", uri) +
         ", " + quoted("nonce", nonce) + ", nc=00000001, " + quoted("cnonce", cnonce) + ", " +
         quoted("opaque", opaque) + ", " + quoted("response", response);
}

std::string NetHttpHeaders::ntlmNegotiate() {
  // The length is given explicitly so the embedded zero bytes stay in the 16-byte message.
  const std::string message("NTLMSSP\0\x01\0\0\0\x03\x82\0\0", 16);
  debugLine("Rednet message 1 -- " + std::to_string(message.size()));
  dumpToDebug(message, 16);
  return "NTLM " + base64(message, textlib::TextBuffer::kBase64NoWrap);
}

std::string NetHttpHeaders::ntlmAuthenticate() {
  // The domain goes in as stored bytes; the user and the upper-cased host name go in as UTF-16.
  const std::string domain = field(AUTHNTLMTARGETNAME, 255);
  const std::string workstation = auth::utf16FromAscii(rt::upper(localHostName()));
  const std::string userText(rt::clip(AUTHUSER));
  const std::string user = auth::utf16FromAscii(userText);
  const std::string password(rt::clip(AUTHPASSWORD));
  // The server challenge is the first eight bytes of the stored nonce, padded with zero bytes when
  // shorter.
  std::string serverChallenge =
      AUTHNTLMNONCE.substr(0, std::min<std::size_t>(8, AUTHNTLMNONCE.size()));
  serverChallenge.resize(8, '\0');

  std::string lmResponse;
  std::string ntResponse;
  // Type 1 builds two 24-byte NTLMv1 responses. Type 2 builds NTLMv2: the NT response is 16 bytes
  // of HMAC plus the blob, and the LM response is 16 bytes plus the 8-byte client challenge. Any
  // other type leaves both empty, and the message carries them with length 0.
  if (AUTHNTLMTYPE == 1) {
    lmResponse = auth::ntlmV1Response(auth::lmHash(password), serverChallenge);
    ntResponse = auth::ntlmV1Response(auth::ntHash(password), serverChallenge);
  } else if (AUTHNTLMTYPE == 2) {
    const std::string clientChallenge = AuthRandomText_(8);
    const std::string v2Hash = auth::ntlmV2Hash(auth::ntHash(password), userText, domain);
    debugLine("nt2hash length should be 16 bytes, is it? " + std::to_string(v2Hash.size()));
    // For example, Unix 1,000,000,000 gives (1,000,000,000 + 11,644,473,600) × 10,000,000 =
    // 126,444,736,000,000,000.
    const std::uint64_t timeStamp =
        (static_cast<std::uint64_t>(AuthUnixSeconds_()) + kSecondsFrom1601To1970) * 10000000ULL;
    // The stored target length is clamped to 0..1024, then to the information's actual size before
    // slicing.
    const std::size_t targetLength =
        static_cast<std::size_t>(std::clamp<std::int32_t>(AUTHNTLMTARGETLENGTH, 0, 1024));
    const std::string target = AUTHNTLMTARGETINFORMATION.substr(
        0, std::min(targetLength, AUTHNTLMTARGETINFORMATION.size()));
    const std::string blob = auth::ntlmV2Blob(timeStamp, clientChallenge, target);
    ntResponse = auth::ntlmV2Response(v2Hash, serverChallenge, blob);
    lmResponse = auth::ntlmV2Response(v2Hash, serverChallenge, clientChallenge);
  }

  // A 64-byte fixed header, with payloads from offset 64 in the order the references are written:
  // domain, user, workstation, LM, NT. The append below uses that same order, so the two must
  // change together or every offset is off. For example, 6 domain bytes and user "ana" (6 UTF-16
  // bytes) put the user at 70 and the workstation at 76.
  std::string message(64, '\0');
  message.replace(0, 8, std::string("NTLMSSP\0", 8));
  // The 32-bit value 3 at offset 8 is the message type of NTLM's authenticate message.
  putLe32(message, 8, 3);
  std::size_t offset = 64;
  putReference(message, 28, domain.size(), offset);
  offset += domain.size();
  putReference(message, 36, user.size(), offset);
  offset += user.size();
  putReference(message, 44, workstation.size(), offset);
  offset += workstation.size();
  putReference(message, 12, lmResponse.size(), offset);
  offset += lmResponse.size();
  putReference(message, 20, ntResponse.size(), offset);
  offset += ntResponse.size();
  // The session key reference has length 0 and points at the end of the payloads.
  putReference(message, 52, 0, offset);
  message.replace(60, 4, std::string("\x01\x82\0\0", 4));
  message += domain + user + workstation + lmResponse + ntResponse;

  debugLine("----");
  dumpToDebug(message, 32);
  const std::string result = "NTLM " + base64(message, textlib::TextBuffer::kBase64NoWrap);
  Trace("xxx " + std::string(rt::clip(result)));
  return result;
}

// Signs with HMAC-SHA1 as OAuth 1.0 does, using a fresh 32-character nonce and the current Unix
// seconds.
std::string NetHttpHeaders::CreateAuthorization(std::string_view method, std::string_view url,
                                                const OAuthParameters& parameters) {
  Trace("NetOAuth.CreateAuthorization " + std::string(url));
  const std::string verb = rt::upper(method);
  const std::string nonce = AuthRandomText_(32);
  const std::string timestamp = std::to_string(AuthUnixSeconds_());
  const std::string consumerKey = field(parameters.CONSUMERKEY, 256);
  const std::string token = field(parameters.TOKEN, 2048);
  static constexpr std::string_view kSafe = "._-";

  std::string callback;
  std::string parameterText;
  // Without a token this carries the callback; with one it carries the token and verifier. In both
  // cases the parameters are listed in alphabetical order, as the signature base string needs.
  if (token.empty()) {
    callback = urlEncode(field(parameters.CALLBACKURL, 256), kSafe);
    parameterText = "oauth_callback=" + callback + "&oauth_consumer_key=" + consumerKey +
                    "&oauth_nonce=" + nonce + "&oauth_signature_method=HMAC-SHA1" +
                    "&oauth_timestamp=" + timestamp + "&oauth_version=1.0";
  } else {
    parameterText = "oauth_consumer_key=" + consumerKey + "&oauth_nonce=" + nonce +
                    "&oauth_signature_method=HMAC-SHA1" + "&oauth_timestamp=" + timestamp +
                    "&oauth_token=" + token + "&oauth_verifier=" + field(parameters.VERIFIER, 256) +
                    "&oauth_version=1.0";
  }
  // The upper-cased method, the encoded URL and the whole parameter text encoded once more, joined
  // by "&". The callback, encoded once above, is therefore encoded twice here.
  const std::string baseString =
      verb + "&" + urlEncode(rt::clip(url), kSafe) + "&" + urlEncode(parameterText, kSafe);
  // The two encoded secrets joined by "&"; with no token secret the key ends in "&".
  const std::string key = urlEncode(field(parameters.CONSUMERSECRET, 256), {}) + "&" +
                          urlEncode(field(parameters.TOKENSECRET, 256), {});
  // The 20-byte digest is base64-encoded, then URL-encoded for the header.
  const std::string signature =
      urlEncode(base64(auth::hmacSha1(key, baseString), textlib::TextBuffer::kBase64NoWrap), {});

  std::string header = "OAuth ";
  // The header starts with the callback and consumer key, or the consumer key and token, followed
  // by the fields common to both.
  if (token.empty()) {
    header += quoted("oauth_callback", callback) + ", " + quoted("oauth_consumer_key", consumerKey);
  } else {
    header += quoted("oauth_consumer_key", consumerKey) + ", " + quoted("oauth_token", token);
  }
  header += ", " + quoted("oauth_signature_method", "HMAC-SHA1") + ", " +
            quoted("oauth_signature", signature) + ", " + quoted("oauth_timestamp", timestamp) +
            ", " + quoted("oauth_nonce", nonce) + ", " + quoted("oauth_version", "1.0");
  return header;
}

}  // namespace netlib
