/*
 * Reads and writes the fields of a fixed-size record held as raw bytes. Text fields are
 * space-padded runs of bytes, and integer fields sit at their offset in the host's byte order.
 * Decimals are packed two digits a byte, with the sign in the first nibble. fieldNumber and
 * setFieldNumber pick the width from the field's type, the range helpers bound what a field can
 * hold, and clearRecord and copyRecord work on a whole RecordBuffer, memos included.
 */
#include "platform/data/record_buffer.h"

#include <cstring>

#include "platform/base/fixed_width_text.h"

namespace rt {

// A new buffer starts as all spaces, with one empty memo slot for each memo of the table.
GenericRecordBuffer::GenericRecordBuffer(const TableDef& def)
    : bytes_(def.recordSize, ' '), memos_(def.memos.size()) {}

// Digits run from the low nibble of the first byte to the last nibble, and a nibble above 9 is
// read as 9. A nonzero high nibble in the first byte makes the value negative. For size 2, bytes
// 0x01 0x23 give 123, and 0xF1 0x23 give -123.
std::int64_t unpackDecimal(const unsigned char* bytes, int size) {
  std::int64_t v = 0;
  for (int nibble = 1; nibble < size * 2; ++nibble) {
    const unsigned char b = bytes[nibble / 2];
    const int digit = nibble % 2 ? (b & 0x0F) : (b >> 4);
    v = v * 10 + (digit > 9 ? 9 : digit);
  }
  return (bytes[0] >> 4) ? -v : v;
}

// Digits are written from the last nibble back into a scratch array, so a value too big for the
// field leaves it untouched and answers false. For size 2, -45 first fills 0x00 0x45, then gets
// the sign nibble: 0xF0 0x45.
bool packDecimal(std::int64_t scaled, unsigned char* bytes, int size) {
  const bool negative = scaled < 0;
  std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(scaled) : scaled;
  unsigned char out[16] = {};
  for (int nibble = size * 2 - 1; nibble >= 1; --nibble) {
    const unsigned char digit = magnitude % 10;
    magnitude /= 10;
    out[nibble / 2] |= nibble % 2 ? digit : static_cast<unsigned char>(digit << 4);
  }
  if (magnitude != 0) return false;
  if (negative && scaled != 0) out[0] |= 0xF0;
  std::memcpy(bytes, out, size);
  return true;
}

namespace {

// memcpy reads a value at any alignment. store narrows with static_cast, so a value outside the
// type's range is cut to its width.
template <typename T>
T load(const char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <typename T>
void store(char* p, std::int64_t v) {
  const T t = static_cast<T>(v);
  std::memcpy(p, &t, sizeof t);
}

}  // namespace

bool isTextField(const FieldDef& field) { return field.type == FieldType::String; }

// Pads with zeros so at least one digit stands before the point. With places 2, a stored 5 becomes
// 005 and then 0.05, and -1234 gives -12.34.
std::string numberText(const FieldDef& field, std::int64_t stored) {
  if (field.places <= 0) return std::to_string(stored);
  const bool negative = stored < 0;
  std::string digits = std::to_string(negative ? -stored : stored);
  if (digits.size() <= static_cast<std::size_t>(field.places)) {
    digits.insert(0, static_cast<std::size_t>(field.places) + 1 - digits.size(), '0');
  }
  digits.insert(digits.size() - static_cast<std::size_t>(field.places), 1, '.');
  return negative ? "-" + digits : digits;
}

std::int64_t largestNumber(const FieldDef& field) {
  switch (field.type) {
    case FieldType::Byte:
      return 255;
    case FieldType::Short:
      return 32767;
    case FieldType::UShort:
      return 65535;
    case FieldType::ULong:
      return 4294967295LL;
    case FieldType::Decimal: {
      std::int64_t largest = 1;
      // One nibble holds the sign, so size 3 holds five digits, 99999. The cap of 18 digits keeps
      // the result inside int64.
      for (int i = 0; i < field.size * 2 - 1 && i < 18; ++i) largest *= 10;
      return largest - 1;
    }
    default:
      return 2147483647LL;
  }
}

std::int64_t smallestNumber(const FieldDef& field) {
  switch (field.type) {
    case FieldType::Byte:
    case FieldType::UShort:
    case FieldType::ULong:
    case FieldType::String:
      return 0;
    case FieldType::Short:
      return -32768;
    case FieldType::Decimal:
      return -largestNumber(field);
    default:
      return -2147483648LL;
  }
}

bool fitsField(const FieldDef& field, std::int64_t value) {
  return value >= smallestNumber(field) && value <= largestNumber(field);
}

std::int64_t fieldNumber(const FieldDef& f, const char* record) {
  const char* p = record + f.offset;
  switch (f.type) {
    case FieldType::Byte:
      return load<std::uint8_t>(p);
    case FieldType::Short:
      return load<std::int16_t>(p);
    case FieldType::UShort:
      return load<std::uint16_t>(p);
    case FieldType::Long:
    case FieldType::Date:
    case FieldType::Time:
      return load<std::int32_t>(p);
    case FieldType::ULong:
      return load<std::uint32_t>(p);
    case FieldType::Decimal:
      return unpackDecimal(reinterpret_cast<const unsigned char*>(p), f.size);
    case FieldType::String:
      return 0;
  }
  return 0;
}

void setFieldNumber(const FieldDef& f, char* record, std::int64_t v) {
  char* p = record + f.offset;
  switch (f.type) {
    case FieldType::Byte:
      store<std::uint8_t>(p, v);
      break;
    case FieldType::Short:
      store<std::int16_t>(p, v);
      break;
    case FieldType::UShort:
      store<std::uint16_t>(p, v);
      break;
    case FieldType::Long:
    case FieldType::Date:
    case FieldType::Time:
      store<std::int32_t>(p, v);
      break;
    case FieldType::ULong:
      store<std::uint32_t>(p, v);
      break;
    case FieldType::Decimal:
      packDecimal(v, reinterpret_cast<unsigned char*>(p), f.size);
      break;
    case FieldType::String:
      break;
  }
}

std::string_view fieldText(const FieldDef& f, const char* record) {
  return {record + f.offset, static_cast<std::size_t>(f.size)};
}

// Longer text is cut to the field's size, and shorter text is padded with spaces.
void setFieldText(const FieldDef& f, char* record, std::string_view text) {
  const std::size_t n = text.size() < static_cast<std::size_t>(f.size) ? text.size() : f.size;
  std::memcpy(record + f.offset, text.data(), n);
  std::memset(record + f.offset + n, ' ', f.size - n);
}

// A number counts as empty at zero, and text when nothing is left after clip.
bool fieldIsEmpty(const FieldDef& f, const char* record) {
  if (!isTextField(f)) return fieldNumber(f, record) == 0;
  return clip(fieldText(f, record)).empty();
}

void clearRecord(const TableDef& def, RecordBuffer& buffer) {
  char* rec = buffer.record();
  // Text fields become spaces and every other field becomes zero bytes, which each numeric type,
  // decimals included, reads as 0.
  for (const FieldDef& f : def.fields) {
    if (isTextField(f)) {
      std::memset(rec + f.offset, ' ', f.size);
    } else {
      std::memset(rec + f.offset, 0, f.size);
    }
  }
  for (std::size_t m = 0; m < def.memos.size(); ++m) buffer.memo(static_cast<int>(m)).clear();
}

void copyRecord(const TableDef& def, RecordBuffer& from, RecordBuffer& to) {
  // The fixed bytes are copied first, then each memo. Both buffers must hold at least the table's
  // record size.
  std::memcpy(to.record(), from.record(), def.recordSize);
  for (std::size_t m = 0; m < def.memos.size(); ++m) {
    to.memo(static_cast<int>(m)) = from.memo(static_cast<int>(m));
  }
}

}  // namespace rt
