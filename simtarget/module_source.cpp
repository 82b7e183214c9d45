/*
 * Parses the line-based module text into sections of bytes, labels, extern names and fixups.
 * read_module_file drives a Reader over the top file, and include lines recurse through read_file
 * at the next depth. Each line may start with labels and then holds one keyword: include, section
 * or extern, a data directive, or an instruction mnemonic. Data and instructions append to the
 * current section, and a word that names a symbol leaves a placeholder plus a fixup. finish then
 * checks that every named fixup is either a label or declared extern.
 */
#include "simtarget/module_source.h"
#include "simtarget/big_endian.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "simtarget/instruction_set.h"
#include "simtarget/text_format.h"

namespace simtarget {

// Only these three names carry a kind; any other section needs an explicit kind attribute.
std::optional<uint32_t> default_section_kind(const std::string &name) {
  if (name == "text")
    return 2;
  if (name == "data")
    return 3;
  if (name == "bss")
    return 4;
  return std::nullopt;
}

// Kinds without a default here have no segment type unless a section gives one.
std::optional<uint32_t> default_segment_type(uint32_t kind) {
  switch (kind) {
  case 2:
    return 2;
  case 3:
    return 4;
  case 4:
    return 8;
  default:
    return std::nullopt;
  }
}

namespace {

constexpr int Maximum_Include_Depth = 16;

// A name starts with a letter, '_', '.' or '$' and goes on with letters, digits or those marks.
// For example "_start" and ".L1" pass, while "1abc" and "a-b" fail.
bool is_name(const std::string &word) {
  if (word.empty())
    return false;
  auto first = static_cast<unsigned char>(word[0]);
  if (!std::isalpha(first) && word[0] != '_' && word[0] != '.' &&
      word[0] != '$')
    return false;
  return std::all_of(word.begin(), word.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' ||
           c == '.' || c == '$';
  });
}

// Keeps the trailing slash, so "dir/a.omf" gives "dir/" and "a.omf" gives "", which lets the
// result be joined straight to a name.
std::string directory_of(const std::string &path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A relative include beside the including file; when it is not there and
// that file is a link, beside the file the link leads to.
std::string include_path(const std::string &including,
                         const std::string &name) {
  std::string beside = directory_of(including) + name;
  std::error_code error;
  if (std::filesystem::exists(beside, error))
    return beside;
  std::filesystem::path real = std::filesystem::canonical(including, error);
  if (error)
    return beside;
  std::string beside_real = directory_of(real.string()) + name;
  return std::filesystem::exists(beside_real, error) ? beside_real : beside;
}

// Builds one Module_Source. current_ points at the section that receives bytes and stays null
// until the first section line. Any error throws Module_Error at once, so a partly read result is
// never returned.
class Reader {
public:
  Module_Source result;

  void read_file(const std::string &path, const Source_Place *included_from,
                 int depth) {
    // The top file is read at depth 0, so up to 16 levels of nested include are accepted. A depth
    // above 0 comes only from include, so included_from is set whenever this check can fail.
    if (depth > Maximum_Include_Depth)
      fail(*included_from, "includes nested too deeply");
    std::ifstream in(path, std::ios::binary);
    // An include that cannot be opened is reported at the including line, while the top file is
    // reported by its path alone.
    if (!in) {
      if (included_from)
        fail(*included_from, "cannot open included file " + path);
      throw Module_Error(path + ": cannot open the module file");
    }
    std::string line;
    Source_Place place{path, 0};
    while (std::getline(in, line)) {
      ++place.line;
      read_line(line, place, depth);
    }
  }

  // Only named fixups are checked. An extern name passes here even when no label defines it and is
  // resolved, or listed as undefined, at load time.
  void finish() {
    std::set<std::string> defined;
    for (const Label &l : result.labels)
      defined.insert(l.name);
    std::set<std::string> external(result.externs.begin(),
                                   result.externs.end());
    for (const Section_Source &s : result.sections)
      for (const Fixup &f : s.fixups)
        if (!f.value.symbol.empty() && !defined.count(f.value.symbol) &&
            !external.count(f.value.symbol))
          fail(f.place, "undefined name " + f.value.symbol +
                            " (declare it with extern)");
  }

private:
  Section_Source *current_ = nullptr;

  [[noreturn]] static void fail(const Source_Place &place,
                                const std::string &message) {
    throw Module_Error(place.file + ":" + std::to_string(place.line) + ": " +
                       message);
  }

  // The text is split with quotes kept together, so a quoted string with spaces stays one word. A
  // quoting error from the splitter becomes a Module_Error at this line.
  void read_line(const std::string &line, const Source_Place &place,
                 int depth) {
    std::vector<std::string> words;
    try {
      words = split_words(line, true);
    } catch (const std::invalid_argument &e) {
      fail(place, e.what());
    }
    // Leading "name:" words are labels, and a line may hold several labels or only labels. "loop:
    // add r1 r1 r2" defines loop at the current offset and then assembles the add. A lone ":" is
    // not taken as a label.
    while (!words.empty() && words[0].size() > 1 && words[0].back() == ':') {
      define_label(words[0].substr(0, words[0].size() - 1), place);
      words.erase(words.begin());
    }
    if (words.empty())
      return;
    const std::string &keyword = words[0];
    std::vector<std::string> args(words.begin() + 1, words.end());
    if (keyword == "include")
      return include(args, place, depth);
    if (keyword == "section")
      return section(args, place);
    // Extern names need no section and are kept once each in first-declared order, so repeating
    // one is harmless.
    if (keyword == "extern") {
      if (args.empty())
        fail(place, "extern needs a name");
      for (const std::string &name : args) {
        if (!is_name(name))
          fail(place, "bad name " + name);
        if (std::find(result.externs.begin(), result.externs.end(), name) ==
            result.externs.end())
          result.externs.push_back(name);
      }
      return;
    }
    // Every keyword from here on writes bytes, so it fails before any section line.
    Section_Source &s = need_section(place);
    if (keyword == "word") {
      if (args.empty())
        fail(place, "word needs a value");
      for (const std::string &a : args)
        put_value(s, expression(a, place), place);
    } else if (keyword == "byte") {
      if (args.empty())
        fail(place, "byte needs a value");
      for (const std::string &a : args) {
        auto v = parse_number(a);
        if (!v)
          fail(place, "bad byte value " + a);
        // The byte directive keeps only the low 8 bits of the parsed number.
        s.bytes.push_back(static_cast<uint8_t>(*v));
      }
    } else if (keyword == "string" || keyword == "ascii") {
      if (args.size() != 1 || !is_quoted(args[0]))
        fail(place, keyword + " needs one quoted text");
      std::string text;
      try {
        text = unquote(args[0]);
      } catch (const std::invalid_argument &e) {
        fail(place, e.what());
      }
      s.bytes.insert(s.bytes.end(), text.begin(), text.end());
      // The string directive adds a terminating NUL and ascii does not, so "string \"ab\"" adds 3
      // bytes and "ascii \"ab\"" adds 2.
      if (keyword == "string")
        s.bytes.push_back(0);
    } else if (keyword == "space") {
      uint32_t count = single_number(args, place, keyword);
      // The limit is 64 MiB of zero bytes in a single directive.
      if (count > (64u << 20))
        fail(place, "space too large");
      s.bytes.insert(s.bytes.end(), count, 0);
    } else if (keyword == "align") {
      uint32_t a = single_number(args, place, keyword);
      // A power of two has exactly one bit set, so a & (a - 1) is 0; for example 8 & 7 is 0 while
      // 12 & 11 is 8.
      if (a == 0 || (a & (a - 1)) != 0 || a > 4096)
        fail(place, "align needs a power of two up to 4096");
      // Padding aligns the offset within the section, not the load address; a section placed in
      // the pool starts on a 16-byte boundary.
      while (s.bytes.size() % a != 0)
        s.bytes.push_back(0);
    } else {
      instruction(s, keyword, args, place);
    }
  }

  uint32_t single_number(const std::vector<std::string> &args,
                         const Source_Place &place, const std::string &what) {
    if (args.size() != 1)
      fail(place, what + " needs one number");
    auto v = parse_number(args[0]);
    if (!v)
      fail(place, "bad number " + args[0]);
    return *v;
  }

  void define_label(const std::string &name, const Source_Place &place) {
    if (!is_name(name))
      fail(place, "bad label " + name);
    // A label needs a current section, because its value is a section index plus an offset.
    Section_Source &s = need_section(place);
    for (const Label &l : result.labels)
      if (l.name == name)
        fail(place, "label " + name + " already defined at line " +
                        std::to_string(l.place.line) + " of " + l.place.file);
    // The section index is taken from the pointer's distance into the vector, because a later
    // section line may move the vector's storage.
    result.labels.push_back({name,
                             static_cast<size_t>(&s - result.sections.data()),
                             static_cast<uint32_t>(s.bytes.size()), place});
  }

  Section_Source &need_section(const Source_Place &place) {
    if (!current_)
      fail(place, "no section yet (write a section line first)");
    return *current_;
  }

  void include(const std::vector<std::string> &args, const Source_Place &place,
               int depth) {
    if (args.size() != 1 || !is_quoted(args[0]))
      fail(place, "include needs one quoted file name");
    std::string name = unquote(args[0]);
    std::string path = (!name.empty() && name[0] == '/')
                           ? name
                           : include_path(place.file, name);
    // An index is kept instead of the pointer, because sections opened by the included file are
    // pushed onto the vector and may reallocate it, leaving the old pointer dangling.
    size_t index = current_
                       ? static_cast<size_t>(current_ - result.sections.data())
                       : SIZE_MAX;
    read_file(path, &place, depth + 1);
    // The included file may have opened sections of its own; the including
    // file goes on in the section that was current when it included.
    if (index != SIZE_MAX)
      current_ = &result.sections[index];
  }

  // Attributes come in word pairs after the name, so "section code kind 2 at 0x10000" gives kind 2
  // and a fixed address. A name seen before may only be reopened with no attributes, and the
  // reopened section keeps its first settings.
  void section(const std::vector<std::string> &args,
               const Source_Place &place) {
    if (args.empty() || !is_name(args[0]))
      fail(place, "section needs a name");
    for (Section_Source &other : result.sections) {
      if (other.name != args[0])
        continue;
      if (args.size() != 1)
        fail(place, "section " + args[0] +
                        " already defined (reopen it by name alone)");
      current_ = &other;
      return;
    }
    Section_Source s;
    s.name = args[0];
    s.place = place;
    std::optional<uint32_t> kind = default_section_kind(s.name);
    // An odd count of attribute words leaves the last one without a value, and that is an error.
    for (size_t i = 1; i < args.size(); i += 2) {
      if (i + 1 >= args.size())
        fail(place, "section " + args[i] + " needs a value");
      auto v = parse_number(args[i + 1]);
      if (!v)
        fail(place, "bad number " + args[i + 1]);
      if (args[i] == "kind")
        kind = *v;
      else if (args[i] == "at")
        s.address = *v;
      else if (args[i] == "segment")
        s.segment_type = *v;
      else
        fail(place, "unknown section attribute " + args[i]);
    }
    // A named default kind can still be overridden by a kind attribute.
    if (!kind)
      fail(place, "section " + s.name + " needs a kind");
    s.kind = *kind;
    result.sections.push_back(std::move(s));
    // The pointer is taken after push_back, so it stays valid until the next push.
    current_ = &result.sections.back();
  }

  // A plain number needs no fixup. Otherwise the search starts at index 1 so the first character
  // always belongs to the name, and the sign stays with the offset text. For example "buf+8" gives
  // symbol "buf" and offset text "+8".
  Expression expression(const std::string &text, const Source_Place &place) {
    if (auto v = parse_number(text))
      return {"", *v};
    size_t split = text.find_first_of("+-", 1);
    std::string name = text.substr(0, split);
    if (!is_name(name))
      fail(place, "bad value " + text);
    Expression e{name, 0};
    if (split != std::string::npos) {
      auto v = parse_number(text.substr(split));
      if (!v)
        fail(place, "bad value " + text);
      e.offset = *v;
    }
    return e;
  }

  // The word first holds the plain offset, big-endian. For a named value the fixup records its
  // position so resolve_fixups can overwrite it with the name's value plus that offset.
  void put_value(Section_Source &s, const Expression &e,
                 const Source_Place &place) {
    uint32_t offset = static_cast<uint32_t>(s.bytes.size());
    uint32_t v = e.offset;
    s.bytes.resize(offset + 4);
    store_be32(&s.bytes[offset], v);
    if (!e.symbol.empty())
      s.fixups.push_back({offset, e, place});
  }

  // "r7" gives 7, while "r32" and "rx" fail. The second character must be a digit, so forms of
  // parse_number that do not start with one are refused.
  uint32_t reg(const std::string &word, const Source_Place &place) {
    if (word.size() >= 2 && word[0] == 'r') {
      auto v = parse_number(word.substr(1));
      if (v && *v < 32 && std::isdigit(static_cast<unsigned char>(word[1])))
        return *v;
    }
    fail(place, "bad register " + word + " (r0 to r31)");
  }

  void instruction(Section_Source &s, const std::string &mnemonic,
                   const std::vector<std::string> &args,
                   const Source_Place &place) {
    const Instruction_Info *info = instruction_by_mnemonic(mnemonic);
    // Native instructions mark the kernel's own routine slots, so module text may not produce
    // them.
    if (!info || info->opcode == Opcode::Native)
      fail(place, "unknown instruction or directive " + mnemonic);
    auto expect = [&](size_t n) {
      if (args.size() != n)
        fail(place, mnemonic + " takes " + std::to_string(n) + " operand(s)");
    };
    uint32_t d = 0, a = 0, b = 0, small = 0;
    std::optional<Expression> immediate;
    // Each form fixes the operand count and order; a value operand, where there is one, goes in a
    // second word after the instruction word.
    switch (info->form) {
    case Operand_Form::None:
      expect(0);
      break;
    case Operand_Form::D_Value:
      expect(2);
      d = reg(args[0], place);
      immediate = expression(args[1], place);
      break;
    case Operand_Form::D_A:
      expect(2);
      d = reg(args[0], place);
      a = reg(args[1], place);
      break;
    case Operand_Form::D_A_B:
      expect(3);
      d = reg(args[0], place);
      a = reg(args[1], place);
      b = reg(args[2], place);
      break;
    case Operand_Form::D_A_Value:
      expect(3);
      d = reg(args[0], place);
      a = reg(args[1], place);
      immediate = expression(args[2], place);
      break;
    case Operand_Form::A_B:
      expect(2);
      a = reg(args[0], place);
      b = reg(args[1], place);
      break;
    case Operand_Form::A_Value:
      expect(2);
      a = reg(args[0], place);
      immediate = expression(args[1], place);
      break;
    case Operand_Form::Target:
    case Operand_Form::Value:
      expect(1);
      immediate = expression(args[0], place);
      break;
    case Operand_Form::A:
      expect(1);
      a = reg(args[0], place);
      break;
    case Operand_Form::D_Memory: {
      expect(2);
      d = reg(args[0], place);
      const std::string &m = args[1];
      // The operand must end in ')' and contain '('. "8(r3)" gives a = 3 with value 8, and "(r3)"
      // gives value 0.
      auto open = m.find('(');
      if (open == std::string::npos || m.back() != ')')
        fail(place, "expected offset(register), got " + m);
      a = reg(m.substr(open + 1, m.size() - open - 2), place);
      immediate =
          open == 0 ? Expression{"", 0} : expression(m.substr(0, open), place);
      break;
    }
    case Operand_Form::Small: {
      expect(1);
      auto v = parse_number(args[0]);
      // The small operand is a number from 0 to 511 and must be a plain number, not a name.
      if (!v || *v > 0x1FF)
        fail(place, "bad number " + args[0] + " (0 to 511)");
      small = *v;
      break;
    }
    }
    put_value(s, {"", encode(info->opcode, d, a, b, small)}, place);
    if (immediate)
      put_value(s, *immediate, place);
  }
};

} // namespace

// The top file has no including place, so a failure to open it names only the path.
Module_Source read_module_file(const std::string &path) {
  Reader reader;
  reader.read_file(path, nullptr, 0);
  reader.finish();
  return std::move(reader.result);
}

} // namespace simtarget
