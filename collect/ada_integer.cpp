/*
 * Turns an Ada integer literal into an int32_t. It accepts a decimal numeral, or a base from 2 to
 * 16 followed by digits between two '#' marks, and then an optional E or e exponent that may carry
 * a '+'. A Scanner walks the trimmed text once, and Value takes the parts in that order. Value
 * then multiplies the mantissa by the base, exponent times, and refuses any result above the
 * int32_t maximum with Constraint_Error.
 */
#include "collect/ada_integer.h"
#include "common/blanks.h"
#include "common/hex_digit.h"

#include <limits>

#include "common/project_error.h"

namespace Ada_Integer {

namespace {

// Held as int64_t so that a value one above the int32_t maximum can still be stored and then
// refused.
constexpr int64_t Largest = std::numeric_limits<int32_t>::max();

[[noreturn]] void Refuse(std::string_view text) {
  throw Constraint_Error("not an integer literal: " + std::string(text));
}

// Reads digits of the base from Pos on, single underscores allowed between
// two digits; the value saturates just above Largest. At least one digit.
class Scanner {
public:
  explicit Scanner(std::string_view text) : text_(text) {}

  bool At_End() const { return pos_ == text_.size(); }
  char Peek() const { return At_End() ? '\0' : text_[pos_]; }
  void Skip() { ++pos_; }

  int64_t Digits(int base) {
    int64_t value = 0;
    bool any = false;
    for (;;) {
      const int d = Hex_Digit_Value(Peek());
      if (d < 0 || d >= base)
        Refuse(text_);
      value = value * base + d;
      if (value > Largest)
        value = Largest + 1;
      any = true;
      Skip();
      if (Peek() == '_') {
        Skip();
        // After an underscore the check at the loop's top refuses a non-digit, so "1__0" and "1_"
        // are both refused.
        continue; // a digit must follow
      }
      const int next = Hex_Digit_Value(Peek());
      if (next < 0 || next >= base)
        break;
    }
    if (!any)
      Refuse(text_);
    return value;
  }

private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

} // namespace

int32_t Value(std::string_view text) {
  const std::string_view literal = Trim_Blanks(text);
  if (literal.empty())
    Refuse(text);

  Scanner scan(literal);
  int64_t base = 10;
  int64_t mantissa = scan.Digits(10);
  if (scan.Peek() == '#') {
    // For "16#FF#" the first Digits call reads 16 as the base and stops at '#'. The second call
    // reads FF as 255.
    base = mantissa;
    if (base < 2 || base > 16)
      Refuse(text);
    scan.Skip();
    mantissa = scan.Digits(int(base));
    if (scan.Peek() != '#')
      Refuse(text);
    scan.Skip();
  }
  int64_t exponent = 0;
  if (scan.Peek() == 'E' || scan.Peek() == 'e') {
    scan.Skip();
    if (scan.Peek() == '+')
      scan.Skip();
    exponent = scan.Digits(10);
  }
  if (!scan.At_End())
    Refuse(text);

  int64_t value = mantissa;
  // For "2E3" the loop gives 2 * 10 * 10 * 10 = 2000. It stops as soon as the value passes
  // Largest, so a saturated exponent costs only about 31 turns. A zero mantissa skips the loop
  // altogether.
  if (value != 0)
    for (int64_t i = 0; i < exponent && value <= Largest; ++i)
      value *= base;
  if (value > Largest)
    throw Constraint_Error("integer literal out of range: " +
                           std::string(text));
  return int32_t(value);
}

} // namespace Ada_Integer
