// Ada library queries: a library opened together with the libraries on its
// search path, one table of their INFO and LINK entries sorted by name, and
// the queries on that table and on rule lists.
#pragma once

#include <string>
#include <vector>

#include "config/lib_mgt.h"

namespace Lib_Mgt {

// INFO and LINK entries in ascending order of names; among equal names the
// entry merged last stands first.
using Info_Table = std::vector<Lib_Entry>;

struct Path_Library {
  std::string directory;
  Lib_File_Ptr library;
};

// One rule of a rule list.
struct Lib_Rule {
  std::string name;
  std::string kind;
  Dir_List words;
};

// The state of an opened library. The process has one (State()); other
// instances serve callers that need a separate one.
struct Library_State {
  bool opened = false;
  Lib_File_Ptr library;                     // the opened library
  Dir_List directories;                     // its search path
  std::vector<Path_Library> path_libraries; // last directory first
  Info_Table info_table;

  // Reads Dir "/ada.lib" and the libraries on its search path (one level
  // deep) and builds the table; acts only on the first call, failed or not.
  void Open_Library(const std::string &dir);

  void Build_Info_Table();
  void Read_Path_Libraries();
  void Merge_Info_Link(const Lib_File &library);
  void Insert_Sorted(const Lib_Entry &entry);
};

// The process-wide library state, empty until the first Open_Library.
Library_State &State();

void Open_Library(const std::string &dir);
void Open_Current_Library(); // Open_Library(".")

// First entry of table with this name and kind, or null.
const Lib_Entry *Find_Entry(const std::string &name, const std::string &kind,
                            const Info_Table &table);
// Value of Find_Entry in the process-wide table, or the empty text.
std::string Find_Info(const std::string &name, const std::string &kind);

// True when an entry of entries read from library has this name.
bool Has_Entry(const std::string &name, const std::vector<Lib_Entry> &entries,
               const Lib_File *library);
// False when an entry of entries read from library has the rule's name and
// kind; true otherwise.
bool Lacks_Entry(const Lib_Rule &rule, const std::vector<Lib_Entry> &entries,
                 const Lib_File *library);

// The first rule of the given kind that names Name (or the "WITH" rule for a
// Name beginning with "WITH") decides; no such rule: false. A word
// "!pattern" is a regular expression matched against subject, any other
// word must equal subject.
bool Rule_Matches(const std::string &name, const std::string &kind,
                  const std::string &subject,
                  const std::vector<Lib_Rule> &rules);

// -1, 0 or 1: the shorter text is the smaller; equal lengths compare by the
// first differing character code.
int Compare_Names(const std::string &a, const std::string &b);

// Position (from 1) of the first c in s, or 0.
int Index_Of(char c, const std::string &s);

} // namespace Lib_Mgt
