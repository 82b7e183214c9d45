/*
 * Holds the reader's process-wide settings and the storage that keeps its allocations alive. The
 * setters only store a value, and only the search list is refused once reading has started. Every
 * block passed to keep_block is owned by one static vector whose deleter calls std::free.
 * release_config_storage therefore frees them all at once, and any pointer into them then dangles.
 */
#include "config/config_state.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "config/string_ops.h"

namespace Tesk_Config {

const char *config_tool_name = "brelix";
const char *config_file_name = "Kovra.cfg";

bool config_reading_started = false;
const char *const *config_search_list = nullptr;
bool config_verbose = false;
bool config_library_mode = false;

config_variable_fn config_variable_callout = nullptr;
config_home_fn config_home_callout = nullptr;
config_test_fn config_test_callout = nullptr;
config_exit_fn config_exit_hook = nullptr;

int set_config_search_list(const char *const *list) {
  // Once reading has started the list can no longer change; the caller gets -1 with errno EACCES.
  if (config_reading_started)
    return config_fail(EACCES);
  config_search_list = list;
  return 0;
}

void set_config_verbose() { config_verbose = true; }
void set_config_library_mode() { config_library_mode = true; }
void set_config_variable_callout(config_variable_fn f) {
  config_variable_callout = f;
}
void set_config_home_callout(config_home_fn f) { config_home_callout = f; }
void set_config_test_callout(config_test_fn f) { config_test_callout = f; }
void set_config_exit_hook(config_exit_fn f) { config_exit_hook = f; }

void set_config_errno(int error) { errno = error; }

int config_fail(int error) {
  errno = error;
  return -1;
}

std::nullptr_t config_fail_null(int error) {
  errno = error;
  return nullptr;
}

namespace {

struct Free_Block {
  void operator()(void *p) const { std::free(p); }
};

std::vector<std::unique_ptr<void, Free_Block>> &kept_blocks() {
  // A function-local static is made on first use, so the kept blocks do not depend on the order in
  // which globals are initialized.
  static std::vector<std::unique_ptr<void, Free_Block>> blocks;
  return blocks;
}

} // namespace

void *keep_block(void *block) {
  // A null block is returned without being recorded, so clearing never frees null.
  if (block != nullptr)
    kept_blocks().emplace_back(block);
  return block;
}

char *keep_string(const char *text, std::size_t length) {
  // Exactly length bytes are copied and a NUL is added, so the source text need not be terminated
  // at length.
  auto *copy = static_cast<char *>(allocate_or_exit(length + 1));
  std::memcpy(copy, text, length);
  copy[length] = '\0';
  return static_cast<char *>(keep_block(copy));
}

char *keep_string(const char *text) {
  return keep_string(text, std::strlen(text));
}

void release_config_storage() { kept_blocks().clear(); }

} // namespace Tesk_Config
