// Binding of the regular-expression engine.
#include "config/regexp.h"

#include <cstring>
#include <memory>
#include <string>

#include "common/console_output.h"

namespace Regexp {

using namespace Tesk_Config;

Handle Compile(const std::string &pattern) {
  return regexp_compile(pattern.c_str());
}

Handle Compile(const char *pattern) {
  // Checked here so that a null raises Constraint_Error instead of reaching the engine, which
  // would only return null with "NULL argument".
  if (pattern == nullptr)
    throw Constraint_Error("null pattern");
  return regexp_compile(pattern);
}

bool Match(Handle program, const std::string &subject) {
  // The subject is copied before matching so that the positions can point into storage the handle
  // keeps; with a null program the copy is simply dropped.
  auto copy = std::make_unique<std::string>(subject);
  bool matched = regexp_match(program, copy->c_str()) == 1;
  // The positions point into the new copy after a success, and are all null
  // after any failed try. Otherwise no try ran and they still point into the
  // earlier copy, which must then stay.
  if (program != nullptr && (matched || program->match_start[0] == nullptr))
    program->subject_copy = std::move(copy);
  return matched;
}

bool Match(Handle program, const char *subject) {
  if (subject == nullptr)
    throw Constraint_Error("null subject");
  return regexp_match(program, subject) == 1;
}

std::string Sub_Match(Handle program, int n) {
  if (program == nullptr || n < 0 || n > 9)
    throw Constraint_Error("no such match");
  const char *start = program->match_start[n];
  const char *end = program->match_end[n];
  // A group that took no part has null positions; end <= start also gives empty, so an empty group
  // match and an unset group read the same.
  if (start == nullptr || end == nullptr || end <= start)
    return std::string();
  return std::string(start, end);
}

// For example, "*.{c,h}" becomes ".*\.\(c|h\)": braces become an engine group, and each comma
// becomes a bar whether or not it is inside braces.
std::string Convert_Pattern(const char *wildcard) {
  std::string result;
  if (wildcard == nullptr)
    return result;
  for (const char *p = wildcard; *p != '\0'; ++p) {
    switch (*p) {
    case '?':
      result += '.';
      break;
    case '*':
      result += ".*";
      break;
    case '{':
      result += "\\(";
      break;
    case '}':
      result += "\\)";
      break;
    case ',':
      result += '|';
      break;
    case '.':
    case '|':
    case '+':
    case '^':
    case '$':
      result += '\\';
      result += *p;
      break;
    case '\\':
      // Report throws, so a trailing backslash never reads past the NUL. Escaped characters that
      // are special to the engine keep their backslash, and others such as "\{" come out bare.
      ++p;
      if (*p == '\0')
        Report("trailing \\");
      if (std::strchr("?+*[]|^$.\\", *p) != nullptr)
        result += '\\';
      result += *p;
      break;
    default:
      result += *p;
    }
  }
  return result;
}

void Report(const char *message) {
  Console_Output::Put_Line(message == nullptr ? "" : message);
  throw REGEXP_ERROR();
}

} // namespace Regexp

extern "C" void orvo_regexp_report(const char *message) {
  Regexp::Report(message);
}
