#include "number.h"

#include <cstring>

namespace srtsplit {

namespace {

// The value of c as a digit of base, or -1.
int digit_value(char c, unsigned base) {
  int value = -1;
  if (c >= '0' && c <= '9')
    value = c - '0';
  else if (c >= 'a' && c <= 'f')
    value = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F')
    value = c - 'A' + 10;
  return value >= 0 && static_cast<unsigned>(value) < base ? value : -1;
}

// Reads decimal digits from text on, two at a time, into value. Returns
// where they end.
const char* read_decimal(const char* text, const char* end,
                         std::uint32_t* value) {
  std::uint32_t sum = *value;
  for (; end - text >= 2; text += 2) {
    unsigned high = static_cast<unsigned char>(text[0] - '0');
    unsigned low = static_cast<unsigned char>(text[1] - '0');
    if (high >= 10) break;
    if (low >= 10) {
      *value = sum * 10 + high;
      return text + 1;
    }
    sum = sum * 100 + high * 10 + low;
  }
  unsigned digit;
  if (text != end && (digit = static_cast<unsigned char>(*text - '0')) < 10) {
    sum = sum * 10 + digit;
    ++text;
  }
  *value = sum;
  return text;
}

}  // namespace

std::size_t read_number(const char* text, std::size_t size,
                        std::int32_t* number) {
  // Unsigned arithmetic wraps in 32 bits, as the value must.
  std::uint32_t value = 0;
  if (size > 0 && static_cast<unsigned char>(text[0] - '1') < 9) {
    // A number line's usual start: a decimal number, right away.
    std::size_t used = static_cast<std::size_t>(
        read_decimal(text, text + size, &value) - text);
    *number = static_cast<std::int32_t>(value);
    return used;
  }
  std::size_t i = 0;
  while (i < size && is_space(text[i])) ++i;
  bool negative = false;
  if (i < size && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  std::size_t first_digit = i;
  if (i < size && text[i] != '0') {
    // Decimal, as nearly every number is: only digits to look for.
    i = static_cast<std::size_t>(read_decimal(text + i, text + size, &value) -
                                 text);
    if (i == first_digit) return 0;
    if (negative) value = 0u - value;
    *number = static_cast<std::int32_t>(value);
    return i;
  }
  unsigned base = 10;
  if (i < size && text[i] == '0') {
    if (i + 1 < size && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
      base = 16;
      i += 2;
    } else {
      base = 8;  // the 0 is read below as an octal digit
    }
  }
  first_digit = i;
  for (int digit; i < size && (digit = digit_value(text[i], base)) >= 0; ++i)
    value = value * base + static_cast<std::uint32_t>(digit);
  if (i == first_digit) return 0;
  if (negative) value = 0u - value;
  *number = static_cast<std::int32_t>(value);
  return i;
}

std::size_t format_number(std::int32_t number, char (&out)[kNumberTextSize]) {
  // Two digits at a time, from the end.
  static constexpr char kPairs[] =
      "000102030405060708091011121314151617181920212223242526272829"
      "303132333435363738394041424344454647484950515253545556575859"
      "606162636465666768697071727374757677787980818283848586878889"
      "90919293949596979899";
  char digits[10];
  std::size_t at = sizeof digits;
  // Through unsigned, so that the most negative value has a magnitude.
  std::uint32_t magnitude = static_cast<std::uint32_t>(number);
  if (number < 0) magnitude = 0u - magnitude;
  while (magnitude >= 100) {
    std::uint32_t pair = magnitude % 100 * 2;
    magnitude /= 100;
    at -= 2;
    digits[at] = kPairs[pair];
    digits[at + 1] = kPairs[pair + 1];
  }
  if (magnitude >= 10) {
    at -= 2;
    digits[at] = kPairs[magnitude * 2];
    digits[at + 1] = kPairs[magnitude * 2 + 1];
  } else {
    digits[--at] = static_cast<char>('0' + magnitude);
  }
  std::size_t length = 0;
  if (number < 0) out[length++] = '-';
  std::memcpy(out + length, digits + at, sizeof digits - at);
  return length + sizeof digits - at;
}

std::size_t format_file_name(std::int32_t number,
                             char (&out)[kNumberTextSize]) {
  char text[kNumberTextSize];
  return format_file_name({text, format_number(number, text)}, out);
}

std::size_t format_file_name(std::string_view decimal,
                             char (&out)[kNumberTextSize]) {
  std::size_t length = 0;
  std::size_t sign = decimal[0] == '-' ? 1 : 0;
  if (sign) out[length++] = '-';
  // Zeros go between the sign and the digits, up to four characters in all.
  for (std::size_t width = decimal.size(); width < 4; ++width)
    out[length++] = '0';
  std::memcpy(out + length, decimal.data() + sign, decimal.size() - sign);
  length += decimal.size() - sign;
  std::memcpy(out + length, ".txt", 5);
  return length + 4;
}

bool number_of_file_name(std::string_view name, std::int32_t* number) {
  constexpr std::string_view kExtension = ".txt";
  if (name.size() <= kExtension.size() || name.size() > 15 ||
      name.substr(name.size() - kExtension.size()) != kExtension)
    return false;
  std::string_view digits = name.substr(0, name.size() - kExtension.size());
  bool negative = digits[0] == '-';
  if (negative) digits.remove_prefix(1);
  if (digits.empty()) return false;
  std::int64_t value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (negative) value = -value;
  if (value < INT32_MIN || value > INT32_MAX) return false;
  char formatted[kNumberTextSize];
  std::size_t size =
      format_file_name(static_cast<std::int32_t>(value), formatted);
  if (std::string_view(formatted, size) != name) return false;
  *number = static_cast<std::int32_t>(value);
  return true;
}

}  // namespace srtsplit
