/*
 * Evaluates configuration entries on demand. A lookup reads the configuration, finds the entry in
 * the table (or the environment outside library mode) and, on first use, computes its value
 * vector. Computing splits the text into fields, classifies the kind word, turns COND and ENV into
 * INFO, then folds every later entry of the same name into the first, unlinking each from its
 * chain, and expands the items. Entries are marked busy while computed, so a reference back to one
 * is reported instead of looping, and nesting is capped by Evaluation_Depth_Limit.
 */
#include "config/config_eval.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/console_output.h"
#include "config/config_diagnostics.h"
#include "config/config_paths.h"
#include "config/config_state.h"
#include "config/config_subst.h"
#include "config/string_ops.h"
#include "config/tesk_config.h"

namespace Tesk_Config {

namespace {

// Writable arrays because field slots are char *; these replace the kind word when COND or ENV
// become INFO or INFO becomes LIST.
char info_word[] = "INFO";
char list_word[] = "LIST";

const char *or_empty(const char *text) { return text == nullptr ? "" : text; }

// The items of a value vector: elements 2 onward, none when the vector has
// no kind word.
char *const *vector_items(char *const *vec) {
  // vec[0] is the entry name and vec[1] the kind word; with no kind word, vec + 1 is already the
  // null end, giving zero items.
  return vec[1] == nullptr ? vec + 1 : vec + 2;
}

// For these kinds a later entry of the same kind is dropped silently, while a later entry of
// another kind is a conflict.
bool merges_nothing(int kind) {
  return kind == CONFIG_INFO || kind == CONFIG_DEFINE || kind == CONFIG_LINK ||
         kind == CONFIG_COND || kind == CONFIG_ENV;
}

// The next entry of the same name read after `first` that is still in its
// chain, or null. `first` may itself be out of the chain already (a later
// entry evaluated while an earlier one merges it): its `next` still leads
// through the entries read after it, since removing an entry changes only
// its predecessor.
config_entry *next_same_name(const config_entry *first) {
  for (config_entry *e = first->next; e != nullptr; e = e->next)
    if (std::strcmp(e->name, first->name) == 0 &&
        in_config_chain(config_table, e))
      return e;
  return nullptr;
}

enum class Merge { Go_On, Stop };

// Combines an evaluated later entry into the field list of the first.
Merge combine_entry(config_entry *first, int &kind, char **fields, int &count,
                    const config_entry *later) {
  const int later_kind = later->kind;
  char *const *items = vector_items(later->vec);
  const int item_count = count_vector(items);
  // OPTIONS appends all items; LIST takes LIST or INFO items without duplicates; INFO followed by
  // LIST turns the first entry into a LIST; a CLEAR discards everything gathered and ends the
  // merge.
  if (kind == CONFIG_OPTIONS && later_kind == CONFIG_OPTIONS) {
    count = append_items(fields, count, items, item_count);
  } else if (kind == CONFIG_LIST &&
             (later_kind == CONFIG_LIST || later_kind == CONFIG_INFO)) {
    count = append_unique_items(fields, count, items, item_count);
  } else if (kind == CONFIG_INFO && later_kind == CONFIG_LIST) {
    fields[0] = list_word;
    kind = CONFIG_LIST;
    first->kind = CONFIG_LIST;
    count = append_unique_items(fields, count, items, item_count);
  } else if (later_kind == CONFIG_CLEAR) {
    // fields[0] takes the CLEAR entry's kind word and its items follow, as many as the slots hold.
    fields[0] = later->vec[1];
    count = 1;
    for (int i = 0; i < item_count && count < Field_Slots; ++i)
      fields[count++] = items[i];
    kind = CONFIG_CLEAR;
    first->kind = CONFIG_CLEAR;
    return Merge::Stop;
  } else if (kind == later_kind && merges_nothing(kind)) {
    // dropped without a message
  } else {
    report_entry_conflict(first, later);
  }
  // Full slots stop the merge; merge_config_entry then drops the last slot to make room for the
  // terminating null.
  return count == Field_Slots ? Merge::Stop : Merge::Go_On;
}

} // namespace

int lookup_config_entry(const char *name, char ***vec) {
  if (vec != nullptr)
    *vec = nullptr;
  if (read_config_path() == -1)
    return -1;
  config_entry *entry = evaluate_config_entry(name);
  if (config_verbose)
    print_lookup_trace(name, entry);
  if (entry == nullptr)
    return -1;
  if (vec != nullptr)
    *vec = entry->vec;
  return entry->kind;
}

const char *get_config_value(const char *name) {
  char **vec;
  int kind = lookup_config_entry(name, &vec);
  // An INFO gives its first item and a CLEAR only when it holds exactly one item; anything else, a
  // missing entry included, goes through config_fail_null with ENOENT.
  if (kind == CONFIG_INFO)
    return *vector_items(vec);
  if (kind == CONFIG_CLEAR) {
    char *const *items = vector_items(vec);
    if (items[0] != nullptr && items[1] == nullptr)
      return items[0];
  }
  return config_fail_null(ENOENT);
}

void print_lookup_trace(const char *name, const config_entry *entry) {
  if (entry == nullptr || entry->vec == nullptr) {
    Console_Output::Put_Line(std::string("? ") + name + " - Not found");
    return;
  }
  std::string line = "? ";
  // Each vector word, name first, is followed by a colon. Example: {"X", "INFO", "a"} prints "?
  // X:INFO:a:".
  for (char *const *v = entry->vec; *v != nullptr; ++v)
    line.append(*v).append(":");
  Console_Output::Put_Line(line);
}

config_entry *find_config_entry(const char *name) {
  config_entry *entry = find_table_entry(name, config_table);
  if (entry == nullptr && !config_library_mode)
    entry = environment_entry(name);
  return entry;
}

config_entry *evaluate_config_entry(const char *name) {
  if (name == nullptr)
    return config_fail_null(EINVAL);
  config_entry *entry = find_config_entry(name);
  if (entry == nullptr)
    return config_fail_null(ENOENT);
  // busy is set only while the entry's value is being computed, so meeting it here means the entry
  // leads back to itself through merging or expansion.
  if (entry->busy) {
    config_error_at(entry->file, entry->line,
                    "Config entry \"%s\" is recursive", name);
    return config_fail_null(EINVAL);
  }
  if (entry->vec == nullptr)
    compute_entry_value(entry);
  return entry;
}

void compute_entry_value(config_entry *entry) {
  static int depth = 0;
  CONFIG_ASSERT(entry->vec == nullptr);
  if (depth >= Evaluation_Depth_Limit) {
    config_error_at(entry->file, entry->line,
                    "Config entry \"%s\" nests more than %d entries deep",
                    entry->name, Evaluation_Depth_Limit);
    end_with_correction_note(nullptr);
  }
  ++depth;
  entry->busy = 1;
  entry->vec = merge_config_entry(entry);
  entry->text = nullptr;
  if (entry->vec != nullptr)
    expand_entry_items(entry->vec, entry->file, entry->line);
  // busy is cleared only after expansion, because expanding the items may look up other entries
  // and must catch one that leads back here.
  entry->busy = 0;
  --depth;
}

char **merge_config_entry(config_entry *entry) {
  char *fields[Field_Slots];
  int count = entry->text == nullptr
                  ? 0
                  : split_fields(entry->text, fields, Field_Slots);
  // An empty text, or one whose fields fill every slot, gets kind -1 without classification.
  int kind =
      count >= 1 && count < Field_Slots ? classify_entry_kind(fields[0]) : -1;
  entry->kind = static_cast<std::int8_t>(kind);
  if (kind == CONFIG_UNRECOGNIZED) {
    report_unrecognized_field(entry);
  } else {
    if (kind == CONFIG_COND) {
      if (count != 3 && count != 4) {
        report_illegal_format(entry, "COND");
      } else {
        int truth = evaluate_cond_test(fields[1], entry->file, entry->line);
        // A true test picks the third field, a false one the fourth, or an empty text when there
        // is none. Example: COND, test, "a", "b" with a false test gives INFO "b".
        char *chosen = truth != 0   ? fields[2]
                       : count == 4 ? fields[3]
                                    : keep_string("");
        fields[0] = info_word;
        fields[1] = chosen;
        count = 2;
        kind = CONFIG_INFO;
        entry->kind = CONFIG_INFO;
      }
    } else if (kind == CONFIG_ENV) {
      if (count != 3) {
        report_illegal_format(entry, "ENV");
      } else {
        // A decoded copy, as the default was decoded by the split: the
        // environment's own text is never written.
        const char *value = std::getenv(fields[1]);
        fields[1] =
            value != nullptr ? decode_escapes(keep_string(value)) : fields[2];
        fields[0] = info_word;
        count = 2;
        kind = CONFIG_INFO;
        entry->kind = CONFIG_INFO;
      }
    }
    if (kind != CONFIG_CLEAR) {
      while (config_entry *later = next_same_name(entry)) {
        // Unlinked first so the loop never returns it again; its own computation may absorb the
        // entries after it, which the loop then no longer finds.
        unlink_config_entry(config_table, later);
        if (later->vec == nullptr)
          compute_entry_value(later);
        CONFIG_ASSERT(later->vec != nullptr);
        if (combine_entry(entry, kind, fields, count, later) == Merge::Stop)
          break;
      }
    }
  }
  // Keeps one slot for the terminating null, so a full field list loses its last item.
  if (count == Field_Slots)
    count = Field_Slots - 1;
  fields[count] = nullptr;
  return make_entry_vector(entry->name, fields, count);
}

int evaluate_cond_test(char *test, const char *file, int line) {
  while (std::isspace(static_cast<unsigned char>(*test)))
    ++test;
  // The closing parenthesis is overwritten with a NUL in place, and the path has its variables
  // expanded and its escapes decoded before the existence test. Any other test goes to
  // config_test_callout, and without one it is false.
  if (std::strncmp(test, "EXISTS(", 7) == 0) {
    if (char *close = find_closing_paren(test + 7)) {
      *close = '\0';
      char *path = expand_config_variables(test + 7, file, line);
      path = decode_escapes(path);
      return file_exists(path);
    }
  }
  if (config_test_callout != nullptr)
    return config_test_callout(test);
  return 0;
}

void report_unrecognized_field(const config_entry *entry) {
  config_error_at(entry->file, entry->line,
                  "Unrecognized config field for \"%s\"", entry->name);
}

void report_illegal_format(const config_entry *entry, const char *kind_word) {
  config_error_at(entry->file, entry->line,
                  "Illegal format for %s config entry \"%s\"", kind_word,
                  entry->name);
}

void report_entry_conflict(const config_entry *first,
                           const config_entry *later) {
  config_error_at(later->file, later->line,
                  "Config entry \"%s\" conflicts with entry at %s:%d",
                  first->name, or_empty(first->file), first->line);
}

int append_items(char **fields, int count, char *const *items, int item_count) {
  for (int i = 0; i < item_count; ++i) {
    if (count == Field_Slots)
      return Field_Slots;
    fields[count++] = items[i];
  }
  return count;
}

int append_unique_item(char **fields, int count, char *item) {
  for (int i = 0; i < count; ++i)
    if (std::strcmp(fields[i], item) == 0)
      return count;
  // A duplicate is skipped before the room check; a new item needs a spare slot. Example: with
  // count at Field_Slots - 1, the item is not stored and Field_Slots comes back as the full mark.
  if (count >= Field_Slots - 1)
    return Field_Slots;
  fields[count] = item;
  return count + 1;
}

int append_unique_items(char **fields, int count, char *const *items,
                        int item_count) {
  for (int i = 0; i < item_count; ++i) {
    count = append_unique_item(fields, count, items[i]);
    if (count == Field_Slots)
      return Field_Slots;
  }
  return count;
}

char **make_entry_vector(const char *name, char **fields, int count) {
  // count + 2 slots: the name, the count fields and the terminating null.
  auto **vec = static_cast<char **>(keep_block(allocate_or_exit(
      (static_cast<std::size_t>(count) + 2) * sizeof(char *))));
  vec[0] = const_cast<char *>(name);
  for (int i = 0; i < count; ++i)
    vec[i + 1] = fields[i];
  vec[count + 1] = nullptr;
  return vec;
}

int count_vector(char *const *vec) {
  int count = 0;
  while (vec[count] != nullptr)
    ++count;
  return count;
}

} // namespace Tesk_Config
