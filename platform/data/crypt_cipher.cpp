/*
 * Implements the sealing primitives over OpenSSL. CtrStream keeps one AES-256-CTR context keyed
 * once and re-aimed at a new counter block on each apply; Authenticator keeps one HMAC-SHA256
 * context whose key, set at construction, survives each restart, and cuts every result to
 * kTagBytes. PageCipher seals a page by drawing a nonce into its reserved bytes, encrypting the
 * body from counter nonce‖0, then tagging place, nonce and ciphertext; opening checks that tag
 * before decrypting. SaltedCipher counts its counter from the salt by the file offset's block
 * index, and the journal tags feed a label, the salt, the place and the bytes into the same
 * authenticator in a fixed order.
 */
#include "platform/data/crypt_cipher.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace rt::crypt {
namespace {

// Most significant byte first: 0x01020304 is written as 01 02 03 04, so tags and counters come out
// alike on any host.
void putBigEndian32(unsigned char* out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<unsigned char>(v >> (24 - 8 * i));
}

// Fetched once, by the static's initializer; null when no provider offers HMAC, which leaves
// Context without a context and makes the constructor throw.
EVP_MAC* hmac() {
  static EVP_MAC* const mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  return mac;
}

}  // namespace

bool randomBytes(std::span<unsigned char> out) {
  return RAND_bytes(out.data(), static_cast<int>(out.size())) == 1;
}

bool equalTags(const unsigned char* a, const unsigned char* b) {
  return CRYPTO_memcmp(a, b, kTagBytes) == 0;
}

struct CtrStream::Context {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ~Context() { EVP_CIPHER_CTX_free(ctx); }
};

// The key is set only here; apply later passes a new IV alone, keeping cipher and key.
CtrStream::CtrStream(const Key& key) : ctx_(std::make_unique<Context>()) {
  if (!ctx_->ctx ||
      EVP_EncryptInit_ex(ctx_->ctx, EVP_aes_256_ctr(), nullptr, key.data(), nullptr) != 1) {
    throw std::runtime_error("cipher set-up failed");
  }
}

CtrStream::~CtrStream() = default;

bool CtrStream::apply(const unsigned char (&counter)[16], int skip, const unsigned char* in,
                      unsigned char* out, std::size_t n) {
  // Re-initialising with only an IV restarts the key stream at `counter`, whatever an earlier
  // apply consumed.
  if (EVP_EncryptInit_ex(ctx_->ctx, nullptr, nullptr, nullptr, counter) != 1) return false;
  int len = 0;
  // Encrypting `skip` zero bytes uses up that much key stream, so the data starts mid-block:
  // offset 37 in SaltedCipher::apply gives block 2, skip 5.
  if (skip > 0) {
    unsigned char zeros[16] = {}, discard[16];
    if (EVP_EncryptUpdate(ctx_->ctx, discard, &len, zeros, skip) != 1) return false;
  }
  // n of 0 succeeds without calling update.
  return n == 0 || EVP_EncryptUpdate(ctx_->ctx, out, &len, in, static_cast<int>(n)) == 1;
}

struct Authenticator::Context {
  EVP_MAC_CTX* ctx = hmac() ? EVP_MAC_CTX_new(hmac()) : nullptr;
  ~Context() { EVP_MAC_CTX_free(ctx); }
};

Authenticator::Authenticator(const Key& key) : ctx_(std::make_unique<Context>()) {
  // A size of 0 lets OpenSSL take the string's own length.
  char digest[] = "SHA256";
  const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                               OSSL_PARAM_END};
  if (!ctx_->ctx || EVP_MAC_init(ctx_->ctx, key.data(), key.size(), params) != 1) {
    throw std::runtime_error("authenticator set-up failed");
  }
}

Authenticator::~Authenticator() = default;

bool Authenticator::tag(std::initializer_list<std::span<const unsigned char>> parts,
                        unsigned char (&out)[kTagBytes]) {
  // Each tag restarts the context, so a tag that failed midway leaves nothing behind for the next.
  if (!start()) return false;
  for (const auto& part : parts) {
    if (!add(part)) return false;
  }
  return finish(out);
}

// Starting again keeps the key given at construction.
bool Authenticator::start() { return EVP_MAC_init(ctx_->ctx, nullptr, 0, nullptr) == 1; }

bool Authenticator::add(std::span<const unsigned char> part) {
  return EVP_MAC_update(ctx_->ctx, part.data(), part.size()) == 1;
}

bool Authenticator::finish(unsigned char (&out)[kTagBytes]) {
  unsigned char full[EVP_MAX_MD_SIZE];
  std::size_t len = 0;
  // HMAC-SHA256 yields 32 bytes; only the first kTagBytes are kept, and a shorter result is
  // refused.
  if (EVP_MAC_final(ctx_->ctx, full, &len, sizeof full) != 1 || len < kTagBytes) return false;
  std::memcpy(out, full, kTagBytes);
  return true;
}

bool Authenticator::verify(std::initializer_list<std::span<const unsigned char>> parts,
                           const unsigned char* expected) {
  unsigned char computed[kTagBytes];
  // A failed tag returns false before any comparison.
  return tag(parts, computed) && CRYPTO_memcmp(computed, expected, kTagBytes) == 0;
}

// Page layout: ciphertext, then the nonce, then the tag, the last two in the
// reserved bytes. The tag covers the page number and size, so a page copied
// over another one is refused as well.
bool PageCipher::pageTag(const unsigned char* sealed, int pageSize, std::uint32_t pageNumber,
                         unsigned char (&out)[kTagBytes]) {
  // With 4096-byte pages the body is 4068 bytes, the nonce bytes 4068–4079 and the tag bytes
  // 4080–4095.
  const int body = pageSize - kPageReserve;
  unsigned char place[8];
  putBigEndian32(place, pageNumber);
  putBigEndian32(place + 4, static_cast<std::uint32_t>(pageSize));
  // The tag covers the ciphertext, not the plain text, so authentic can check a page without
  // decrypting it.
  return mac_.tag(
      {{place, 8}, {sealed + body, kPageNonceBytes}, {sealed, static_cast<std::size_t>(body)}},
      out);
}

bool PageCipher::seal(const unsigned char* plain, unsigned char* sealed, int pageSize,
                      std::uint32_t pageNumber) {
  const int body = pageSize - kPageReserve;
  unsigned char* nonce = sealed + body;
  // A fresh nonce for every seal, even of the same page with the same contents.
  if (!randomBytes({nonce, kPageNonceBytes})) return false;
  unsigned char counter[16];
  std::memcpy(counter, nonce, kPageNonceBytes);
  // The block index within the page starts at 0; a 65536-byte page has 4096 blocks, far below the
  // 32-bit counter's limit.
  putBigEndian32(counter + kPageNonceBytes, 0);
  unsigned char tag[kTagBytes];
  // The ciphertext must be written before the tag, which covers it; the tag then goes right after
  // the nonce.
  if (!stream_.apply(counter, 0, plain, sealed, body) ||
      !pageTag(sealed, pageSize, pageNumber, tag)) {
    return false;
  }
  std::memcpy(nonce + kPageNonceBytes, tag, kTagBytes);
  return true;
}

bool PageCipher::authentic(const unsigned char* sealed, int pageSize, std::uint32_t pageNumber) {
  unsigned char tag[kTagBytes];
  return pageTag(sealed, pageSize, pageNumber, tag) &&
         CRYPTO_memcmp(tag, sealed + pageSize - kTagBytes, kTagBytes) == 0;
}

bool PageCipher::open(unsigned char* page, int pageSize, std::uint32_t pageNumber) {
  // A refused page is returned undecrypted, as it was read.
  if (!authentic(page, pageSize, pageNumber)) return false;
  const int body = pageSize - kPageReserve;
  unsigned char counter[16];
  std::memcpy(counter, page + body, kPageNonceBytes);
  putBigEndian32(counter + kPageNonceBytes, 0);
  if (!stream_.apply(counter, 0, page, page, body)) return false;
  // SQLite reads the reserved bytes back as zeros, not the nonce and tag.
  std::memset(page + body, 0, kPageReserve);
  return true;
}

int sealedPageSize(PageCipher& cipher, std::int64_t fileSize, const ByteReader& read,
                   std::uint32_t lastPage) {
  constexpr std::int64_t kSmallest = 512, kLargest = 65536;
  std::vector<unsigned char> page(kLargest);
  // Stops at lastPage, or earlier once no page size puts page `number` inside the file.
  for (std::uint32_t number = 1; lastPage == 0 || number <= lastPage; ++number) {
    bool inFile = false;
    for (std::int64_t size = kSmallest; size <= kLargest; size *= 2) {
      // fileSize 8192, page 3: sizes 512 to 2048 fit, 4096 needs 12288 bytes and ends the sizes
      // for this page.
      if (size * number > fileSize) break;
      inFile = true;
      // The smallest size that reads and authenticates wins; a failed read just moves to the next
      // size.
      if (read(size * (number - 1), page.data(), static_cast<int>(size)) &&
          cipher.authentic(page.data(), static_cast<int>(size), number))
        return static_cast<int>(size);
    }
    // If even 512-byte pages cannot reach this page, no later page can be in the file.
    if (!inFile) break;
  }
  return 0;
}

namespace {
// Keeps the salt's check value apart from record and part tags made with the same key.
constexpr unsigned char kSaltLabel[] = {'s', 'a', 'l', 't'};
}

bool SaltedCipher::newHeader(Salt& salt, unsigned char (&header)[kAuxHeaderBytes]) {
  if (!randomBytes(salt)) return false;
  std::memcpy(header, salt.data(), kSaltBytes);
  unsigned char tag[kTagBytes];
  // The header is the salt followed by the tag over the label and salt, kAuxHeaderBytes in all.
  if (!mac_.tag({kSaltLabel, salt}, tag)) return false;
  std::memcpy(header + kSaltBytes, tag, kTagBytes);
  return true;
}

bool SaltedCipher::readHeader(const unsigned char* header, Salt& salt) {
  // The salt is copied even when the check fails; the result then says to ignore it.
  std::memcpy(salt.data(), header, kSaltBytes);
  return mac_.verify({kSaltLabel, salt}, header + kSaltBytes);
}

bool SaltedCipher::apply(const Salt& salt, const unsigned char* in, unsigned char* out,
                         std::size_t n, std::int64_t offset) {
  // The counter block is the salt plus the block index, as one 128-bit
  // big-endian number.
  unsigned char counter[16];
  std::memcpy(counter, salt.data(), kSaltBytes);
  // offset 37 gives block index 2 here and skip 5 below.
  std::uint64_t add = static_cast<std::uint64_t>(offset) / 16;
  unsigned carry = 0;
  // Adds the block index to the salt from its last byte up, carrying between bytes; once the index
  // is used up only the carry moves on.
  for (int i = 15; i >= 0; --i) {
    const unsigned sum = counter[i] + static_cast<unsigned>(add & 0xFF) + carry;
    counter[i] = static_cast<unsigned char>(sum);
    carry = sum >> 8;
    add >>= 8;
  }
  return stream_.apply(counter, static_cast<int>(offset % 16), in, out, n);
}

bool SaltedCipher::recordTag(const Salt& salt, std::int64_t offset, std::uint32_t pageNumber,
                             const unsigned char* sealed, int n, const unsigned char (&checksum)[4],
                             unsigned char (&out)[kTagBytes]) {
  static constexpr unsigned char kRecordLabel[] = {'r', 'e', 'c', 'o', 'r', 'd'};
  unsigned char place[16];
  // The 64-bit offset as high then low 32 bits, followed by the page number and the record's
  // length.
  putBigEndian32(place, static_cast<std::uint32_t>(static_cast<std::uint64_t>(offset) >> 32));
  putBigEndian32(place + 4, static_cast<std::uint32_t>(offset));
  putBigEndian32(place + 8, pageNumber);
  putBigEndian32(place + 12, static_cast<std::uint32_t>(n));
  return mac_.tag({kRecordLabel, salt, place, {sealed, static_cast<std::size_t>(n)}, checksum},
                  out);
}

bool SaltedCipher::partTag(const Salt& salt, char label, std::int64_t offset,
                           const unsigned char* bytes, std::size_t n,
                           unsigned char (&out)[kTagBytes]) {
  // No covered bytes: an empty span adds nothing after the part's bytes.
  return journalPartTag(mac_, salt, label, offset, {bytes, n}, {}, out);
}

namespace {

// What a journal part's tag covers before the bytes it vouches for.
bool startPartTag(Authenticator& mac, std::span<const unsigned char> salt, char label,
                  std::int64_t offset, std::span<const unsigned char> bytes) {
  static constexpr unsigned char kPartLabel[] = {'p', 'a', 'r', 't'};
  // 13 bytes: the offset (8), the part's length (4) and the label (1).
  unsigned char place[13];
  putBigEndian32(place, static_cast<std::uint32_t>(static_cast<std::uint64_t>(offset) >> 32));
  putBigEndian32(place + 4, static_cast<std::uint32_t>(offset));
  putBigEndian32(place + 8, static_cast<std::uint32_t>(bytes.size()));
  place[12] = static_cast<unsigned char>(label);
  // Callers add the covered bytes after this, so both overloads give one tag for the same bytes.
  return mac.start() && mac.add(kPartLabel) && mac.add(salt) && mac.add(place) && mac.add(bytes);
}

}  // namespace

bool journalPartTag(Authenticator& mac, std::span<const unsigned char> salt, char label,
                    std::int64_t offset, std::span<const unsigned char> bytes,
                    std::span<const unsigned char> covered, unsigned char (&out)[kTagBytes]) {
  return startPartTag(mac, salt, label, offset, bytes) && mac.add(covered) && mac.finish(out);
}

bool journalPartTag(Authenticator& mac, std::span<const unsigned char> salt, char label,
                    std::int64_t offset, std::span<const unsigned char> bytes,
                    std::int64_t coveredLength, const CoveredReader& read,
                    unsigned char (&out)[kTagBytes]) {
  if (!startPartTag(mac, salt, label, offset, bytes)) return false;
  constexpr std::int64_t kPiece = 128 * 1024;
  // The buffer holds at most 128 KiB; a coveredLength of 0 leaves it empty and the loop never
  // runs.
  std::vector<unsigned char> piece(static_cast<std::size_t>(std::min(kPiece, coveredLength)));
  // 300 KiB covered are read as 128, 128 and 44 KiB, `at` counted from the first covered byte.
  for (std::int64_t at = 0; at < coveredLength; at += kPiece) {
    const std::span<unsigned char> next(
        piece.data(), static_cast<std::size_t>(std::min(kPiece, coveredLength - at)));
    // A failed read or update ends the tag with false.
    if (!read(next, at) || !mac.add(next)) return false;
  }
  return mac.finish(out);
}

}  // namespace rt::crypt
