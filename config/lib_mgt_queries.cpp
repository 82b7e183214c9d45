// The library table and its queries.
#include "config/lib_mgt_queries.h"
#include "common/blanks.h"
#include "common/hex_digit.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "config/regexp.h"

namespace Lib_Mgt {

namespace {

bool is_table_kind(const std::string &kind) {
  return kind == "INFO" || kind == "LINK";
}

// Values above this are out of any 32-bit range; arithmetic saturates here.
constexpr std::uint64_t Too_Big = std::uint64_t(1) << 40;

std::uint64_t saturate(std::uint64_t v) { return v > Too_Big ? Too_Big : v; }

// Reads digits of base (with single underlines between them) at text[i];
// false when there is none or an underline is misplaced.
bool scan_numeral(std::string_view text, std::size_t &i, int base,
                  std::uint64_t &value) {
  // "1_000" reads as 1000, while "_1", "1__0", "1_" and an empty numeral fail. Reading stops at
  // the first character that is not a digit of base and leaves i there.
  value = 0;
  bool need_digit = true;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c == '_') {
      if (need_digit)
        return false;
      need_digit = true;
      continue;
    }
    int d = Hex_Digit_Value(c);
    if (d < 0 || d >= base)
      break;
    value = saturate(value * base + d);
    need_digit = false;
  }
  return !need_digit;
}

// An integer literal of the Ada language with an optional sign (decimal or
// based, with an optional non-negative exponent) whose value fits 32 bits.
bool is_int32_literal(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    negative = text[i++] == '-';
  std::uint64_t value = 0;
  if (!scan_numeral(text, i, 10, value))
    return false;
  std::uint64_t base = 10;
  // A based literal such as "16#FF#" or "16:FF:" uses the first numeral as its base, which must be
  // 2 to 16, and must close with the delimiter it opened with.
  if (i < text.size() && (text[i] == '#' || text[i] == ':')) {
    char delimiter = text[i++];
    if (value < 2 || value > 16)
      return false;
    base = value;
    if (!scan_numeral(text, i, static_cast<int>(base), value))
      return false;
    if (i >= text.size() || text[i] != delimiter)
      return false;
    ++i;
  }
  // Only "+" or no sign may precede the exponent. "2#1#E3" is 1 times 2 cubed, which is 8; the
  // loop stops early at zero or at the cap.
  if (i < text.size() && (text[i] == 'E' || text[i] == 'e')) {
    ++i;
    if (i < text.size() && text[i] == '+')
      ++i;
    std::uint64_t exponent = 0;
    if (!scan_numeral(text, i, 10, exponent))
      return false;
    for (std::uint64_t k = 0; k < exponent && value != 0 && value < Too_Big;
         ++k)
      value = saturate(value * base);
  }
  if (i != text.size())
    return false;
  // The negative side allows one more, so "-2147483648" passes and "2147483648" fails.
  std::uint64_t limit =
      negative ? std::uint64_t(1) << 31 : (std::uint64_t(1) << 31) - 1;
  return value <= limit;
}

// Called only for names beginning with "WITH", so the four skipped characters are always there.
// "WITH 12" holds and "WITHOUT" does not.
bool with_rule_holds(const std::string &name) {
  return name == "WITH" ||
         is_int32_literal(Trim_Blanks(std::string_view(name).substr(4)));
}

// A word starting with "!" is compiled anew on every call, without the "!", and matched against
// subject.
bool word_matches(const std::string &word, const std::string &subject) {
  if (word.empty() || word[0] != '!')
    return word == subject;
  Tesk_Config::regexp_program_ptr program(Regexp::Compile(word.substr(1)));
  return Regexp::Match(program.get(), subject);
}

} // namespace

void Library_State::Open_Library(const std::string &dir) {
  if (opened)
    return;
  // Set before reading, so an exception from Read_Library still leaves the state marked opened,
  // and later calls return at once.
  opened = true; // a failed opening is not tried again
  library = Read_Library(dir + "/ada.lib");
  directories = Path_Directories(*library);
  Build_Info_Table();
}

void Library_State::Build_Info_Table() {
  // Both lists are emptied first so that a rebuild does not duplicate entries.
  info_table.clear();
  path_libraries.clear();
  Read_Path_Libraries();
  // Path libraries merge first and the opened library last. Because Insert_Sorted puts a new entry
  // before equal names, the opened library's entries come first, then the first directory's, and
  // the last directory's come last.
  for (const Path_Library &path_library : path_libraries)
    Merge_Info_Link(*path_library.library);
  Merge_Info_Link(*library);
}

void Library_State::Read_Path_Libraries() {
  // Inserting at the front reverses the search-path order. A path library that cannot be read ends
  // the opening with its exception.
  for (const std::string &directory : directories)
    path_libraries.insert(
        path_libraries.begin(),
        Path_Library{directory, Read_Library(directory + "/ada.lib")});
}

void Library_State::Merge_Info_Link(const Lib_File &from) {
  for (const Lib_Entry &entry : from.entries)
    if (is_table_kind(entry.kind))
      Insert_Sorted(entry);
}

void Library_State::Insert_Sorted(const Lib_Entry &entry) {
  // lower_bound finds the first entry whose name is not smaller, so the new entry lands ahead of
  // any with the same name. Equal names from one file therefore end up in reverse file order.
  auto before = std::lower_bound(
      info_table.begin(), info_table.end(), entry,
      [](const Lib_Entry &a, const Lib_Entry &b) { return a.name < b.name; });
  info_table.insert(before, entry);
}

Library_State &State() {
  static Library_State state;
  return state;
}

void Open_Library(const std::string &dir) { State().Open_Library(dir); }

void Open_Current_Library() { Open_Library("."); }

// A linear scan, so among duplicates the source preferred by the table order wins.
const Lib_Entry *Find_Entry(const std::string &name, const std::string &kind,
                            const Info_Table &table) {
  for (const Lib_Entry &entry : table)
    if (entry.name == name && entry.kind == kind)
      return &entry;
  return nullptr;
}

std::string Find_Info(const std::string &name, const std::string &kind) {
  const Lib_Entry *entry = Find_Entry(name, kind, State().info_table);
  // A missing entry and an entry with an empty value both give the empty text.
  return entry == nullptr ? std::string() : entry->value;
}

bool Has_Entry(const std::string &name, const std::vector<Lib_Entry> &entries,
               const Lib_File *library) {
  // library is compared by address, so only entries from that very Lib_File count.
  return std::any_of(entries.begin(), entries.end(), [&](const Lib_Entry &e) {
    return e.library == library && e.name == name;
  });
}

bool Lacks_Entry(const Lib_Rule &rule, const std::vector<Lib_Entry> &entries,
                 const Lib_File *library) {
  return std::none_of(entries.begin(), entries.end(), [&](const Lib_Entry &e) {
    return e.library == library && e.name == rule.name && e.kind == rule.kind;
  });
}

bool Rule_Matches(const std::string &name, const std::string &kind,
                  const std::string &subject,
                  const std::vector<Lib_Rule> &rules) {
  // The first rule of the kind that applies decides at once, and later rules are not consulted.
  for (const Lib_Rule &rule : rules) {
    if (rule.kind != kind)
      continue;
    // A "WITH" rule covers every name beginning with "WITH", so it is checked before the
    // exact-name comparison.
    if (rule.name == "WITH" && name.starts_with("WITH"))
      return with_rule_holds(name);
    if (rule.name == name)
      return std::any_of(
          rule.words.begin(), rule.words.end(),
          [&](const std::string &w) { return word_matches(w, subject); });
  }
  return false;
}

// "B" sorts before "AA" because it is shorter; texts of equal length compare by
// std::string::compare.
int Compare_Names(const std::string &a, const std::string &b) {
  if (a.size() != b.size())
    return a.size() < b.size() ? -1 : 1;
  int order = a.compare(b);
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

int Index_Of(char c, const std::string &s) {
  std::size_t at = s.find(c);
  // For 'b' in "abc" the answer is 2.
  return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

} // namespace Lib_Mgt
