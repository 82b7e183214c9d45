// Substitution of $(NAME) references in configuration texts, the built-ins
// CFGFLST and CFGFPATH, and the KOVRA_HOME and KOVRA_BSP entries taken from
// the environment.
#pragma once

#include <cstddef>
#include <string>

#include "config/config_table.h"

namespace Tesk_Config {

// The visible limit of one substitution pass.
inline constexpr std::size_t Substitution_Limit = 2048;
// Passes over one text before a value that keeps bringing back references
// (to itself, say through the environment) is reported as an error.
inline constexpr int Substitution_Pass_Limit = 64;

// Ends the program after a reference that could not be resolved: the note
// "Correct your ... file(s)", the files read, the exit hook (when a name is
// given), status 1.
[[noreturn]] void end_with_correction_note(const char *name);

// The text itself when nothing was substituted (or a pass overflowed, errno
// 12), else a new text kept by the reader.
char *expand_config_variables(char *text, const char *file, int line);

// The value vector of a name and its kind code; ends the program with
// status 1 when the name is not defined.
char **resolve_config_variable(const char *name, const char *file, int line,
                               int *kind);

char **expand_entry_items(char **vec, const char *file, int line);
void join_item_texts(std::string &destination, char *const *vec);
std::size_t joined_items_length(char *const *vec);
char **make_info_vector(const char *name, const char *value);

// The entry KOVRA_HOME or KOVRA_BSP made from the environment, or null.
config_entry *environment_entry(const char *name);
void check_home_value(const char *name, const char *path);
const char *call_home_callout(const char *name);

} // namespace Tesk_Config
