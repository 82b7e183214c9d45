// Ada library description files ("ada.lib"): the in-memory form of one
// library file, its reader, the splitting of entry lines and search paths,
// and the decoder of unit attribute codes.
//
// File layout: a header line; "ADAPATH=" and the search path (directories
// separated by blanks, a name holding blanks in double quotes), continued by
// further "ADAPATH=" lines; then one entry per line, "name:kind:value:".
#pragma once

#include <bitset>
#include <memory>
#include <string>
#include <vector>

#include "common/project_error.h"

namespace Lib_Mgt {

// The second line of a library file does not begin with "ADAPATH=".
ORVO_ERROR_KIND(LIB_MGT, BAD_ADA_LIB_FORMAT);

struct Lib_File;

// One entry line.
struct Lib_Entry {
  const Lib_File *library = nullptr; // the file it was read from
  std::string value;
  std::string kind;
  std::string name;
};

// One library file as read.
struct Lib_File {
  std::vector<Lib_Entry> entries; // in file order
  // Line 2, "ADAPATH=" included, with each continuation appended behind a
  // blank.
  std::string search_path;
};

using Lib_File_Ptr = std::shared_ptr<Lib_File>;
using Dir_List = std::vector<std::string>;

inline constexpr const char *SEARCH_PATH_PREFIX = "ADAPATH=";

// Reads the library file named path. On failure writes "error reading: "
// and the path on standard output, then raises BAD_ADA_LIB_FORMAT for a bad
// second line or std::system_error for a file that cannot be read. A file
// that ends before its second line gives an empty library.
Lib_File_Ptr Read_Library(const std::string &path);

struct Entry_Fields {
  std::string name;
  std::string kind;
  std::string value;
};

// Name (before the first colon), kind (between the first two colons) and
// value (behind the second colon, less the line's last character). A line
// with fewer than two colons has an empty kind and the whole line less its
// last character as its value.
Entry_Fields Split_Entry(const std::string &line);

// Words of text split at separator; a double-quoted word may hold the
// separator (the quotes are not part of it).
Dir_List Split_Words(const std::string &text, char separator);

// The directories of the library's search path, in the order written.
Dir_List Path_Directories(const Lib_File &library);

enum Unit_Attribute {
  U_DEFS_INLINES,
  U_UNCOMPILED,
  U_MAIN_PROGRAM,
  U_HAS_TASK,
  U_ELABORATE,
  U_NO_BODY_NEEDED,
  U_LIBUNIT,
  U_SUBUNIT,
  U_BODY,
  U_SPEC,
  U_SUBPROGRAM,
  U_PACKAGE,
  U_TASK,
  U_GENERIC,
  U_INSTANTIATION,
  U_SHARED_INST,
  U_NONGENERIC,
  LINK_LIB_ENTRY,
  INFO_LIB_ENTRY,
};
inline constexpr int Unit_Attribute_Count = 19;

// One flag per Unit_Attribute.
using Unit_Attributes = std::bitset<Unit_Attribute_Count>;

// Decodes an entry kind: "INFO", "LINK", or an attribute code (optional
// D U M T E B, then genericity N G I S, level S L, class S P T, part S B).
// Decoding stops at the end of a short code.
Unit_Attributes Parse_Attributes(const std::string &code);

} // namespace Lib_Mgt
