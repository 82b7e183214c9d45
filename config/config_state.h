// Process-wide settings and state of the configuration reader: the two
// published names, the reading-started flag, the search list, the verbose
// and library-mode switches, the callouts an embedding program may register,
// the failure helpers that leave an errno value behind, and the storage in
// which the reader keeps what it has read until reset_config.
#pragma once

#include <cstddef>

namespace Tesk_Config {

// Published by Config_Binding at start-up; usable before that.
extern const char *config_tool_name; // "brelix"
extern const char *config_file_name; // "Kovra.cfg"

extern bool config_reading_started;
extern const char *const *config_search_list; // null-terminated, or null
extern bool config_verbose;
extern bool config_library_mode;

using config_variable_fn = const char *(*)(const char *name);
using config_home_fn = const char *(*)();
using config_test_fn = int (*)(const char *test);
using config_exit_fn = void (*)(const char *name);

extern config_variable_fn config_variable_callout;
extern config_home_fn config_home_callout;
extern config_test_fn config_test_callout;
extern config_exit_fn config_exit_hook;

// 0, or -1 with errno 13 once a reading has started. The vector is not
// copied and must stay valid while the reader may search.
int set_config_search_list(const char *const *list);
void set_config_verbose();
void set_config_library_mode();
void set_config_variable_callout(config_variable_fn f);
void set_config_home_callout(config_home_fn f);
void set_config_test_callout(config_test_fn f);
void set_config_exit_hook(config_exit_fn f);

// Store the errno value; answer -1, respectively null.
int config_fail(int error);
std::nullptr_t config_fail_null(int error);
void set_config_errno(int error);

// Storage of the reader: blocks from allocate_or_exit (or std::malloc) that
// live until release_config_storage, which reset_config calls.
void *keep_block(void *block);
char *keep_string(const char *text);
char *keep_string(const char *text, std::size_t length);
void release_config_storage();

} // namespace Tesk_Config
