// Writer of the "ada.lib" file of the current directory.
#pragma once

#include <string>
#include <vector>

#include "config/lib_mgt.h"
#include "config/lib_mgt_queries.h"

namespace Lib_Mgt {

// Replaces the existing "ada.lib" of the current directory with the header,
// the search path (names that are empty or hold a blank in double quotes),
// the entries of `entries` whose kind is neither INFO nor LINK, then the
// entries of `table` read from `library`. The new file is written beside the
// old one and renamed over it. A missing or unwritable "ada.lib" raises
// std::system_error; nothing is written on the console.
//
// To write back the opened library: its entries, State().info_table, its
// directories and the library itself.
void Write_Library(const std::vector<Lib_Entry> &entries,
                   const Info_Table &table, const Dir_List &directories,
                   const Lib_File *library);

} // namespace Lib_Mgt
