/*
 * Stores passwords as pbkdf2-sha256$iterations$salt$hash, with the salt and hash in base64, and
 * checks typed passwords against such strings. passwordDigest draws a fresh random salt and
 * derives a PBKDF2-HMAC-SHA256 key. passwordMatches parses a stored string, derives again with its
 * own salt and count, and compares. Both digest the bytes that counted gives, so only the first
 * kPasswordLength characters typed matter.
 */
#include "core/tables/password_digest.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <charconv>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/base/cp1252.h"
#include "platform/base/fixed_width_text.h"

namespace core {
namespace {

constexpr std::string_view kScheme = "pbkdf2-sha256";
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kHashBytes = 32;
// A stored count above this is not one this program made: refused rather
// than spending minutes on it.
constexpr int kMostIterations = 10'000'000;

// The bytes a password is digested from: its counted characters as UTF-8.
std::string counted(std::string_view typed) {
  return rt::cp1252ToUtf8(rt::clip(typed.substr(0, kPasswordLength)));
}

std::string base64(std::string_view bytes) {
  // Four characters for each started group of three bytes: a 16-byte salt gives 4*6 = 24
  // characters, the last two '='.
  std::string text(4 * ((bytes.size() + 2) / 3), '\0');
  const int written = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data()),
                                      reinterpret_cast<const unsigned char*>(bytes.data()),
                                      static_cast<int>(bytes.size()));
  text.resize(static_cast<std::size_t>(written));
  return text;
}

std::optional<std::string> fromBase64(std::string_view text) {
  if (text.empty() || text.size() % 4 != 0) return std::nullopt;
  // Decoding fills whole groups, so those 24 characters decode to 18 bytes.
  std::string bytes(3 * text.size() / 4, '\0');
  const int read = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                                   reinterpret_cast<const unsigned char*>(text.data()),
                                   static_cast<int>(text.size()));
  if (read < 0) return std::nullopt;
  // The decoder counts the padding as bytes.
  std::size_t size = static_cast<std::size_t>(read);
  // Each trailing '=' drops one byte, so the 18 bytes from a salt ending in '==' come back as 16.
  for (std::size_t i = text.size(); i > 0 && size > 0 && text[i - 1] == '='; --i) --size;
  bytes.resize(size);
  return bytes;
}

struct Digest {
  int iterations = 0;
  std::string salt;
  std::string hash;
};

std::optional<Digest> parse(std::string_view stored) {
  stored = rt::clip(stored);
  std::vector<std::string_view> parts;
  for (std::size_t start = 0;;) {
    const std::size_t dollar = stored.find('$', start);
    // The last part has no '$' after it, so npos is passed as its length and it runs to the end.
    parts.push_back(
        stored.substr(start, dollar == std::string_view::npos ? dollar : dollar - start));
    if (dollar == std::string_view::npos) break;
    start = dollar + 1;
  }
  // There must be exactly four parts, the first the scheme name; an extra '$' or another scheme
  // refuses the string.
  if (parts.size() != 4 || parts[0] != kScheme) return std::nullopt;
  Digest d;
  const auto [end, error] =
      std::from_chars(parts[1].data(), parts[1].data() + parts[1].size(), d.iterations);
  // from_chars must consume the whole count, so "12x" or an empty count is refused, as is a count
  // outside 1..kMostIterations.
  if (error != std::errc() || end != parts[1].data() + parts[1].size() || d.iterations < 1 ||
      d.iterations > kMostIterations) {
    return std::nullopt;
  }
  auto salt = fromBase64(parts[2]);
  auto hash = fromBase64(parts[3]);
  // The hash must be 32 bytes. The salt may be any non-empty length that decodes, since fromBase64
  // refuses empty text.
  if (!salt || !hash || hash->size() != kHashBytes) return std::nullopt;
  d.salt = std::move(*salt);
  d.hash = std::move(*hash);
  return d;
}

}  // namespace

std::string pbkdf2Sha256(std::string_view password, std::string_view salt, int iterations,
                         std::size_t length) {
  std::string key(length, '\0');
  // OpenSSL answers 1 on success; any other answer is thrown rather than returned as a zero-filled
  // key.
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()),
                        static_cast<int>(salt.size()), iterations, EVP_sha256(),
                        static_cast<int>(length),
                        reinterpret_cast<unsigned char*>(key.data())) != 1) {
    throw std::runtime_error("PBKDF2 failed");
  }
  return key;
}

std::string passwordDigest(std::string_view typed) {
  std::string salt(kSaltBytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), static_cast<int>(salt.size())) !=
      1) {
    throw std::runtime_error("no random bytes for a password's salt");
  }
  const std::string hash = pbkdf2Sha256(counted(typed), salt, kPasswordIterations, kHashBytes);
  return std::string(kScheme) + "$" + std::to_string(kPasswordIterations) + "$" + base64(salt) +
         "$" + base64(hash);
}

bool passwordMatches(std::string_view typed, std::string_view stored) {
  const std::optional<Digest> d = parse(stored);
  if (!d) return false;
  const std::string hash = pbkdf2Sha256(counted(typed), d->salt, d->iterations, kHashBytes);
  // CRYPTO_memcmp takes the same time wherever the bytes differ. Both sides are kHashBytes long,
  // since parse checked the stored one.
  return CRYPTO_memcmp(hash.data(), d->hash.data(), kHashBytes) == 0;
}

// True exactly when parse accepts the string; no key is derived.
bool isPasswordDigest(std::string_view stored) { return parse(stored).has_value(); }

}  // namespace core
