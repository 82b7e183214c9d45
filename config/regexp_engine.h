// Regular-expression engine: compiles a pattern into a compact node program
// and matches it against NUL-terminated subjects by backtracking, recording
// where the whole match and each of up to nine groups begin and end.
//
// Syntax: "^$.[|?+*\" are the only special characters; groups are written
// \( and \); a backslash before any other character makes it literal.
// Nothing is printed: a failure stores a fixed message in regexp_last_error.
//
// All working state is process-wide: one compilation or match at a time.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace Tesk_Config {

// Node kinds of the program (the byte that starts each node).
enum regexp_node_kind : unsigned char {
  RX_END = 0,
  RX_LINE_START = 1,
  RX_LINE_END = 2,
  RX_ANY = 3,
  RX_IN_SET = 4,
  RX_NOT_IN_SET = 5,
  RX_ALTERNATIVE = 6,
  RX_LOOP_BACK = 7,
  RX_LITERAL = 8,
  RX_EMPTY = 9,
  RX_STAR = 10,
  RX_PLUS = 11,
  RX_GROUP_OPEN = 20,  // + group number 1..9
  RX_GROUP_CLOSE = 30, // + group number 1..9
};

// First byte of every program's code.
inline constexpr unsigned char Regexp_Magic = 0x9C;
// The code, magic byte included, must stay below this many bytes.
inline constexpr std::size_t Regexp_Max_Code = 32767;

// Bounds of one try at a start position, which stop runaway backtracking:
// nodes visited (and characters scanned), and choice points held at once.
// Past either the whole match fails with "match too complex".
inline constexpr long Regexp_Max_Steps = 10'000'000;
inline constexpr std::size_t Regexp_Max_Choices = 500'000;

// One compiled pattern; regexp_compile makes it and the caller owns it
// (release it with delete, e.g. through regexp_program_ptr).
struct regexp_program {
  // [0]: the whole match, [n]: group n; null when not set. They point into
  // the subject of the last regexp_match.
  const char *match_start[10] = {};
  const char *match_end[10] = {};
  char first_char = 0;             // every match begins with it; 0: none
  char anchored = 0;               // 1: a match can only begin at the start
  const char *must_text = nullptr; // literal every match holds, in code
  int must_length = 0;
  std::vector<unsigned char> code; // the node program, exactly sized

  // Private to the binding: the copy of the last subject given as text, so
  // that the positions above stay valid after the match returns.
  std::unique_ptr<std::string> subject_copy;
};

using regexp_program_ptr = std::unique_ptr<regexp_program>;

// Message of the most recent failure (never cleared by a success).
extern const char *regexp_last_error;
// Program used by regexp_match_current; the engine never sets it.
extern regexp_program *regexp_current;

// A new program, or null after storing a message in regexp_last_error.
regexp_program *regexp_compile(const char *pattern);
// 1 when the subject holds a match (positions set), 0 otherwise.
int regexp_match(regexp_program *program, const char *subject);
// regexp_match of regexp_current.
int regexp_match_current(const char *subject);

} // namespace Tesk_Config
