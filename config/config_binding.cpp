/*
 * Wraps the configuration lookups for the rest of the system. Initialize publishes the tool and
 * file names once; Read_Config reads the files and sets Config_Loaded when the reading succeeds,
 * and Lookup answers empty until then. The Tesk_Config helpers here build on get_config_value and
 * read_config_path, and reset_config clears the reading state and the table.
 */
#include "config/config_binding.h"

#include <cstring>
#include <string>

#include "common/console_output.h"
#include "config/config_diagnostics.h"
#include "config/config_eval.h"
#include "config/config_state.h"
#include "config/string_ops.h"
#include "config/tesk_config.h"

namespace Tesk_Config {

int config_value_is_true(const char *name) {
  const char *value = get_config_value(name);
  return value != nullptr && std::strcmp(value, "TRUE") == 0 ? 1 : 0;
}

std::string architecture_directory(const char *word) {
  std::string prefix;
  const char *part = word;
  // A "vw_" or "lx_" prefix is kept and put back on the result. Example: "vw_mc68040" keeps "vw_",
  // matches "mc680" and gives "vw_m68k".
  if (std::strncmp(word, "vw_", 3) == 0 || std::strncmp(word, "lx_", 3) == 0) {
    prefix.assign(word, 3);
    part = word + 3;
  }
  const char *directory = nullptr;
  // A "mips" word is its own directory; the exact "mc68060" test must come before the "mc680"
  // prefix test, which would otherwise catch it.
  if (std::strncmp(part, "mips", 4) == 0)
    directory = part;
  else if (std::strcmp(part, "mc68060") == 0)
    directory = "m68060";
  else if (std::strncmp(part, "mc680", 5) == 0)
    directory = "m68k";
  else if (std::strncmp(part, "ppc60", 5) == 0)
    directory = "ppc";
  else if (std::strcmp(part, "i386") == 0)
    directory = "x86";
  if (directory == nullptr) {
    Console_Output::Put_Line(
        std::string("Error:  unknown value for ARCHITECTURE: ") + word);
    end_config_program();
  }
  return prefix + directory;
}

std::vector<config_entry *> list_config_entries() {
  std::vector<config_entry *> entries;
  for (int bucket = 0; bucket < Config_Buckets; ++bucket)
    for (config_entry *e = config_table[bucket]; e != nullptr; e = e->next)
      entries.push_back(e);
  return entries;
}

void show_config() {
  if (read_config_path() != -1)
    dump_config_table(config_table);
}

int config_no_op(const char *, const char *) { return 0; }

void reset_config() {
  forget_files_read();
  forget_default_search_list();
  config_search_list = nullptr;
  config_reading_started = false;
  clear_config_table(config_table);
  release_config_storage();
}

} // namespace Tesk_Config

namespace Config_Binding {

using namespace Tesk_Config;

bool Is_Orvo = false;
bool Config_Loaded = false;

void Initialize() {
  // The static flag makes repeat calls do nothing, so the names are copied only once.
  static bool published = false;
  if (published)
    return;
  published = true;
  config_tool_name = copy_string("brelix");
  config_file_name = copy_string("Kovra.cfg");
}

void Read_Config(const std::string &Path) {
  Is_Orvo = true;
  if (read_config_paths(Path.c_str()) >= 0)
    Config_Loaded = true;
}

std::string Lookup(const std::string &Key) {
  if (!Config_Loaded)
    return std::string();
  const char *value = get_config_value(Key.c_str());
  return value == nullptr ? std::string() : std::string(value);
}

} // namespace Config_Binding
