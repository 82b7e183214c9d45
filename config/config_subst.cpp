/*
 * Expands "$(NAME)" references in configuration texts. A name is looked up first among the
 * built-in names and the variable callout, whose answer becomes a fresh INFO vector, then among
 * configuration entries. An undefined name ends the program after listing the files read.
 * expand_config_variables repeats single passes until a pass changes nothing, and each pass joins
 * a value's items with blanks. environment_entry and the home helpers turn two environment
 * variables into entries, checking that the home path exists.
 */
#include "config/config_subst.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/config_diagnostics.h"
#include "config/config_eval.h"
#include "config/config_files_read.h"
#include "config/config_paths.h"
#include "config/config_state.h"
#include "config/string_ops.h"

namespace Tesk_Config {

namespace {

bool position_known(const char *file, int line) {
  return file != nullptr && line != 0;
}

// Decodes the items of a vector whose texts the reader owns.
void decode_items(char **vec) {
  for (char **item = vec + 2; *item != nullptr; ++item)
    *item = decode_escapes(*item);
}

// The value of a built-in name or the variable callout's answer, made anew
// at each reference; null when the name has none.
const char *fresh_value(const char *name, const char *file,
                        std::string &built) {
  // Built-in values are rebuilt at each reference, so a later reference to CFGFLST includes files
  // read since an earlier one.
  if (std::strcmp(name, "CFGFLST") == 0) {
    built = join_files_read();
    return built.c_str();
  }
  if (std::strcmp(name, "CFGFPATH") == 0) {
    if (file == nullptr)
      return nullptr;
    auto directory = directory_name(file);
    if (!directory)
      return nullptr;
    built = *directory;
    return built.c_str();
  }
  if (config_variable_callout != nullptr)
    return config_variable_callout(name);
  return nullptr;
}

struct Resolved {
  char **vec;
  int kind;
  bool made_for_reference; // a fresh vector of copies, not an entry's
};

Resolved resolve_name(const char *name, const char *file, int line) {
  std::string built;
  if (const char *value = fresh_value(name, file, built))
    return {make_info_vector(name, value), CONFIG_INFO, true};
  char **vec;
  int found = lookup_config_entry(name, &vec);
  if (found != -1)
    return {vec, found, false};
  if (position_known(file, line))
    config_error_at(file, line, "$(%s) not defined.", name);
  else
    config_error(config_tool_name, "$(%s) not defined.", name);
  end_with_correction_note(name);
}

enum class Pass_Result { Unchanged, Changed, Overflow };

// One pass over `text` into `out`, limited to Substitution_Limit characters.
Pass_Result substitution_pass(const char *text, const char *file, int line,
                              std::string &out) {
  const char *dollar = std::strchr(text, '$');
  if (dollar == nullptr)
    return Pass_Result::Unchanged;
  // The text before the first '$' is copied in one piece, so its length alone can cause an
  // overflow.
  if (static_cast<std::size_t>(dollar - text) >= Substitution_Limit) {
    set_config_errno(ENOMEM);
    return Pass_Result::Overflow;
  }
  out.assign(text, static_cast<std::size_t>(dollar - text));
  bool changed = false;
  for (const char *p = dollar; *p != '\0';) {
    // A "$(" with no ")" after it, like any other '$', is copied as plain text.
    if (p[0] == '$' && p[1] == '(') {
      if (const char *close = std::strchr(p + 2, ')')) {
        std::string name(p + 2, static_cast<std::size_t>(close - (p + 2)));
        // Worked: "x$(A)y", where A has the items "1" and "2", gives "x1 2y".
        const Resolved value = resolve_name(name.c_str(), file, line);
        // The limit counts the value as it was before decoding.
        if (out.size() + joined_items_length(value.vec) >= Substitution_Limit) {
          set_config_errno(ENOMEM);
          return Pass_Result::Overflow;
        }
        // Only fresh vectors are decoded here; entry items were already decoded when their entry
        // was made.
        if (value.made_for_reference)
          decode_items(value.vec);
        join_item_texts(out, value.vec);
        changed = true;
        p = close + 1;
        continue;
      }
    }
    if (out.size() >= Substitution_Limit) {
      set_config_errno(ENOMEM);
      return Pass_Result::Overflow;
    }
    out += *p++;
  }
  return changed ? Pass_Result::Changed : Pass_Result::Unchanged;
}

} // namespace

void end_with_correction_note(const char *name) {
  std::fprintf(stderr, "Correct your %s file(s)\n", config_file_name);
  print_files_read();
  if (name != nullptr && config_exit_hook != nullptr)
    config_exit_hook(name);
  end_config_program();
}

char *expand_config_variables(char *text, const char *file, int line) {
  std::string current;
  // A text with no reference, or one that overflows on the first pass (errno ENOMEM), comes back
  // as the same pointer; otherwise the result is a new kept string.
  if (substitution_pass(text, file, line, current) != Pass_Result::Changed)
    return text;
  // passes counts the passes after the first, so the error comes when Substitution_Pass_Limit + 1
  // passes in a row have each changed the text, as with a value that refers back to its own name.
  for (int passes = 1;; ++passes) {
    std::string next;
    if (substitution_pass(current.c_str(), file, line, next) !=
        Pass_Result::Changed)
      return keep_string(current.c_str(), current.size());
    if (passes >= Substitution_Pass_Limit) {
      if (position_known(file, line))
        config_error_at(file, line,
                        "Substitution of \"%s\" does not come to an end", text);
      else
        config_error(config_tool_name,
                     "Substitution of \"%s\" does not come to an end", text);
      end_with_correction_note(nullptr);
    }
    current = std::move(next);
  }
}

char **resolve_config_variable(const char *name, const char *file, int line,
                               int *kind) {
  const Resolved value = resolve_name(name, file, line);
  if (kind != nullptr)
    *kind = value.kind;
  return value.vec;
}

char **expand_entry_items(char **vec, const char *file, int line) {
  // vec[0] is the name and vec[1] the kind word, and the items start at vec[2], so a vector
  // lacking either has nothing to expand.
  if (vec[0] == nullptr || vec[1] == nullptr)
    return vec;
  for (char **item = vec + 2; *item != nullptr; ++item) {
    *item = expand_config_variables(*item, file, line);
    // Only items starting with "/", "./" or "../" are tidied as paths.
    if (is_explicit_path(*item))
      normalize_path(*item);
  }
  return vec;
}

// Items are joined as they are stored: each was decoded once, when its
// entry was split or made, or when its fresh vector was resolved.
void join_item_texts(std::string &destination, char *const *vec) {
  if (vec[0] == nullptr || vec[1] == nullptr)
    return;
  for (char *const *item = vec + 2; *item != nullptr; ++item) {
    if (item != vec + 2)
      destination += ' ';
    destination += *item;
  }
}

std::size_t joined_items_length(char *const *vec) {
  if (vec[0] == nullptr || vec[1] == nullptr)
    return 0;
  std::size_t length = 0;
  for (char *const *item = vec + 2; *item != nullptr; ++item)
    length += std::strlen(*item) + (item != vec + 2 ? 1 : 0);
  return length;
}

char **make_info_vector(const char *name, const char *value) {
  // Four slots hold the name, "INFO", the single value and the null that ends the vector.
  auto **vec =
      static_cast<char **>(keep_block(allocate_or_exit(4 * sizeof(char *))));
  vec[0] = keep_string(name);
  vec[1] = keep_string("INFO");
  vec[2] = keep_string(value);
  vec[3] = nullptr;
  return vec;
}

config_entry *environment_entry(const char *name) {
  const char *value = nullptr;
  if (std::strcmp(name, "KOVRA_HOME") == 0) {
    value = std::getenv("KOVRA_HOME");
    // Without the environment variable, the home callout supplies the value; when no callout is
    // registered, call_home_callout reports the name and ends the program.
    if (value == nullptr)
      value = call_home_callout("KOVRA_HOME");
    if (value == nullptr)
      return nullptr;
    check_home_value("KOVRA_HOME", value);
  } else if (std::strcmp(name, "KOVRA_BSP") == 0) {
    value = std::getenv("KOVRA_BSP");
    if (value == nullptr)
      return nullptr;
  } else {
    return nullptr;
  }
  // Decoded once, on the entry's own copy: every reference sees the same
  // text and the environment's storage is never written.
  char **vec = make_info_vector(name, value);
  decode_items(vec);
  config_entry *entry = insert_config_entry(vec[0], config_table, nullptr, 0);
  entry->vec = vec;
  entry->kind = CONFIG_INFO;
  return entry;
}

void check_home_value(const char *name, const char *path) {
  if (file_exists(path))
    return;
  // A home path whose status cannot be taken is reported and ends the program; an existing path
  // returns without output.
  config_unix_error(config_tool_name, path);
  if (std::getenv("tesk_root") != nullptr && !config_library_mode) {
    std::fputs("\nCheck the mavrit rules in project Tamrix.\n", stderr);
    std::fputs("$(TESK) from the makefile is used for KOVRA_HOME.\n\n", stderr);
  }
  std::fprintf(stderr, "The value of $(%s) is not correct.  Your release\n",
               name);
  std::fputs(
      "may not be installed correctly.  Check your installation manual\n",
      stderr);
  std::fprintf(stderr,
               "for details.  Alternatively set the environment variable %s\n",
               name);
  std::fputs("to the directory name where you installed your release.\n",
             stderr);
  end_config_program();
}

const char *call_home_callout(const char *name) {
  // The callout's answer is returned as it is, even null, which environment_entry then treats as
  // no entry.
  if (config_home_callout != nullptr)
    return config_home_callout();
  config_error(config_tool_name, "$(%s) not defined.", name);
  if (config_exit_hook != nullptr)
    config_exit_hook(name);
  std::fprintf(
      stderr,
      "%s didn't supply a callout to get the value poked in by mavrit.\n",
      config_tool_name);
  std::fprintf(
      stderr,
      "If %s was run using the Kovra C wrapper %s would have been set.\n",
      config_tool_name, name);
  end_config_program();
}

} // namespace Tesk_Config
