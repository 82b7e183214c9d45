// Reading an object module file (".omf"): a text format of our own for
// writing target programs by hand. simtarget/README.md describes it.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace simtarget {

// Where a line came from, for error texts ("file:line").
struct Source_Place {
  std::string file;
  int line = 0;
};

// A value in the module text: a number, or a name plus an offset.
struct Expression {
  std::string symbol; // empty: a plain number
  uint32_t offset = 0;
};

// A 32-bit big-endian word of a section that holds a name's value.
struct Fixup {
  uint32_t offset;
  Expression value;
  Source_Place place;
};

struct Section_Source {
  std::string name;
  uint32_t kind = 0;
  std::optional<uint32_t> address;      // fixed load address
  std::optional<uint32_t> segment_type; // module-information segment type
  std::vector<uint8_t> bytes;
  std::vector<Fixup> fixups;
  Source_Place place;
};

struct Label {
  std::string name;
  size_t section;
  uint32_t offset;
  Source_Place place;
};

struct Module_Source {
  std::vector<Section_Source> sections;
  std::vector<Label> labels;
  std::vector<std::string> externs; // in order of first declaration
};

// A file that cannot be read or is not well formed; the text names the file
// and, where there is one, the line.
class Module_Error : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// Reads the module file at path (opened as given) with its includes.
Module_Source read_module_file(const std::string &path);

// The section kind a section name stands for (text 2, data 3, bss 4) and the
// segment type of a section kind (2 -> 2, 3 -> 4, 4 -> 8); nothing otherwise.
std::optional<uint32_t> default_section_kind(const std::string &name);
std::optional<uint32_t> default_segment_type(uint32_t kind);

} // namespace simtarget
