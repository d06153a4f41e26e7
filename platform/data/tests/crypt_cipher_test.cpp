// The tags that vouch for a sealed file's parts: a header is read back only
// under the key that wrote it and only as written. The journals are checked
// again as a whole, so this is the one place where a tag check that let
// everything through would show for a sealed file that is not a journal.
#include "platform/data/crypt_cipher.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace rt::crypt {
namespace {

CipherKeys keysOf(unsigned char seed) {
  CipherKeys keys;
  for (int i = 0; i < kKeyBytes; ++i) {
    keys.encryption[i] = static_cast<unsigned char>(seed + i);
    keys.authentication[i] = static_cast<unsigned char>(seed * 3 + i);
  }
  return keys;
}

TEST(SaltedHeader, IsReadBackOnlyUnderItsKeyAndAsWritten) {
  SaltedCipher writer(keysOf(1));
  Salt salt{};
  unsigned char header[kAuxHeaderBytes];
  ASSERT_TRUE(writer.newHeader(salt, header));
  struct Case {
    const char* what;
    int flippedByte;  // -1: none
    unsigned char keySeed;
    bool read;
  };
  const Case cases[] = {
      {"as written, same key", -1, 1, true},
      {"a bit of the salt", 3, 1, false},
      {"the first byte of the tag", kSaltBytes, 1, false},
      {"the last byte of the tag", kAuxHeaderBytes - 1, 1, false},
      {"as written, another key", -1, 2, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    unsigned char bytes[kAuxHeaderBytes];
    std::memcpy(bytes, header, sizeof bytes);
    if (c.flippedByte >= 0) bytes[c.flippedByte] ^= 0x10;
    SaltedCipher reader(keysOf(c.keySeed));
    Salt read{};
    EXPECT_EQ(reader.readHeader(bytes, read), c.read);
    if (c.read) {
      EXPECT_EQ(read, salt);
    }
  }
}

TEST(Authenticator, VerifiesOnlyTheTagOfTheSameParts) {
  Authenticator mac(keysOf(7).authentication);
  const unsigned char first[] = {'p', 'a', 'g', 'e'};
  const unsigned char second[] = {1, 2, 3, 4, 5};
  unsigned char tag[kTagBytes];
  ASSERT_TRUE(mac.tag({first, second}, tag));
  EXPECT_TRUE(mac.verify({first, second}, tag));
  for (int i = 0; i < kTagBytes; ++i) {
    unsigned char changed[kTagBytes];
    std::memcpy(changed, tag, sizeof changed);
    changed[i] ^= 0x01;
    EXPECT_FALSE(mac.verify({first, second}, changed)) << "tag byte " << i;
  }
  const unsigned char other[] = {1, 2, 3, 4, 6};
  EXPECT_FALSE(mac.verify({first, other}, tag));
  EXPECT_FALSE(mac.verify({second, first}, tag));
}

// A clear journal's header tag covers every record it counts, read a piece
// at a time; journals already on disk carry tags made over the whole in one
// go. The tag, pieces or whole, must stay the HMAC of the bytes laid end to
// end as they always were: the label, the salt, the part's place and
// length, its bytes, the bytes it vouches for.
TEST(Authenticator, AJournalPartsTagOverPiecesIsTheTagOverTheWhole) {
  constexpr std::int64_t kPiece = 128 * 1024;
  const std::int64_t lengths[] = {0, 1, kPiece - 1, kPiece, kPiece + 1, 3 * kPiece + 4104};
  Authenticator mac(keysOf(9).authentication);
  const std::vector<unsigned char> fields = {0xd9, 0xd5, 0x05, 0xf9, 0, 0, 0, 7, 1, 2};
  for (const std::vector<unsigned char>& salt :
       {std::vector<unsigned char>{}, std::vector<unsigned char>(kSaltBytes, 0x5a)}) {
    for (const std::int64_t length : lengths) {
      SCOPED_TRACE(::testing::Message() << "salt " << salt.size() << ", covered " << length);
      std::vector<unsigned char> covered(static_cast<std::size_t>(length));
      for (std::size_t i = 0; i < covered.size(); ++i)
        covered[i] = static_cast<unsigned char>(i * 131 + i / 4099);
      const std::int64_t offset = 0x1'0000'0200;
      std::vector<unsigned char> laidOut = {'p', 'a', 'r', 't'};
      laidOut.insert(laidOut.end(), salt.begin(), salt.end());
      const unsigned char place[13] = {
          0, 0, 0, 1, 0, 0, 2, 0, 0, 0, 0, static_cast<unsigned char>(fields.size()), 'h'};
      laidOut.insert(laidOut.end(), std::begin(place), std::end(place));
      laidOut.insert(laidOut.end(), fields.begin(), fields.end());
      laidOut.insert(laidOut.end(), covered.begin(), covered.end());
      unsigned char expected[kTagBytes];
      ASSERT_TRUE(mac.tag({laidOut}, expected));

      unsigned char whole[kTagBytes];
      ASSERT_TRUE(journalPartTag(mac, salt, 'h', offset, fields, covered, whole));
      EXPECT_EQ(std::memcmp(whole, expected, kTagBytes), 0);

      std::int64_t next = 0;
      bool inPieces = true;
      const auto read = [&](std::span<unsigned char> piece, std::int64_t at) {
        inPieces = inPieces && at == next && !piece.empty() &&
                   static_cast<std::int64_t>(piece.size()) <= kPiece;
        std::memcpy(piece.data(), covered.data() + at, piece.size());
        next = at + static_cast<std::int64_t>(piece.size());
        return true;
      };
      unsigned char pieces[kTagBytes];
      ASSERT_TRUE(journalPartTag(mac, salt, 'h', offset, fields, length, read, pieces));
      EXPECT_EQ(std::memcmp(pieces, expected, kTagBytes), 0);
      EXPECT_TRUE(inPieces);
      EXPECT_EQ(next, length);

      if (length > kPiece) {
        // A piece that cannot be read gives no tag.
        const auto failing = [&](std::span<unsigned char> piece, std::int64_t at) {
          return at < kPiece && read(piece, at);
        };
        EXPECT_FALSE(journalPartTag(mac, salt, 'h', offset, fields, length, failing, pieces));
      }
    }
  }
}

}  // namespace
}  // namespace rt::crypt
