// The outward face of the configuration reader: queries built on the basic
// lookup, the reset of the reading state, and Config_Binding, through which
// the rest of the system reads the files named by "-cfg".
#pragma once

#include <string>
#include <vector>

#include "config/config_table.h"

namespace Tesk_Config {

// 1 when the entry's value is exactly "TRUE".
int config_value_is_true(const char *name);

// The directory word of an ARCHITECTURE value (vw_ppc604 -> vw_ppc); an
// unknown word prints an Error line and ends the program with status 1.
std::string architecture_directory(const char *word);

// Every entry, bucket by bucket in chain order; none is evaluated.
std::vector<config_entry *> list_config_entries();

// Reads (the search, when nothing was read yet) and dumps the table.
void show_config();

int config_no_op(const char *first, const char *second);

// Forgets the files read, the search list, the reading state and the
// entries; the settings stay.
void reset_config();

} // namespace Tesk_Config

namespace Config_Binding {

// Set by every Read_Config and by "-is_orvo".
extern bool Is_Orvo;
// Set when a Read_Config reading answered 0 or more.
extern bool Config_Loaded;

// Start-up: publishes the tool name and the configuration file name.
void Initialize();

// Reads the ':'-separated list of configuration files; reports nothing
// itself. A fatal configuration error ends the program with status 1.
void Read_Config(const std::string &Path);

// The value of an entry, empty when there is none or nothing was loaded.
std::string Lookup(const std::string &Key);

} // namespace Config_Binding
