// The entry table of the configuration reader: one record per entry line,
// kept in 128 hash buckets in reading order, and the recogniser of the kind
// word with which every entry value begins.
#pragma once

#include <array>
#include <cstdint>

namespace Tesk_Config {

// Kind codes.
enum : int {
  CONFIG_UNRECOGNIZED = -1,
  CONFIG_INFO = 0,
  CONFIG_DEFINE = 1,
  CONFIG_LINK = 2,
  CONFIG_COND = 3,
  CONFIG_LIST = 4,
  CONFIG_CLEAR = 5,
  CONFIG_ENV = 6,
  CONFIG_OPTIONS = 7,
};

struct config_entry {
  config_entry *next; // next entry of the bucket chain
  config_entry *tail; // in the first entry of a chain: its last entry
  const char *name;   // the entry name (not copied)
  char *text;         // raw value text; null once evaluated
  char **vec;         // value vector: name, kind word, items, null
  const char *file;   // file the entry was read from, or null
  std::int32_t line;  // line of the entry, or 0
  std::int8_t kind;   // -1 until evaluated (and for unrecognised entries)
  std::uint8_t busy;  // 1 while the entry is being evaluated
};

inline constexpr int Config_Buckets = 128;
using config_table_t = config_entry *[Config_Buckets];

// The table of the program.
extern config_table_t config_table;

std::int32_t hash_entry_name(const char *name);
int entry_bucket(const char *name);

// The first entry with that name (byte for byte), or null.
config_entry *find_table_entry(const char *name, config_entry *const *table);

// A new entry appended to its bucket's chain, kind -1; never null.
config_entry *insert_config_entry(const char *name, config_entry **table,
                                  const char *file, int line);

// Takes `entry` out of its bucket's chain, keeping the first entry's tail;
// false when it is not in the chain.
bool unlink_config_entry(config_entry **table, config_entry *entry);
bool in_config_chain(config_entry *const *table, const config_entry *entry);

// Empties every bucket and forgets the free entry records (their storage
// goes with release_config_storage).
void clear_config_table(config_entry **table);

// Prints the table on standard output; answers the result of flushing it.
int dump_config_table(config_entry *const *table);

// The kind code of a kind word (exactly INFO, DEFINE, LINK, COND, LIST,
// CLEAR, ENV or OPTIONS), or -1.
int classify_entry_kind(const char *word);

// The recogniser's tables, visible for their tests.
namespace kind_recogniser {
inline constexpr int States = 35;
inline constexpr int Classes = 17;
inline constexpr std::uint8_t Reject = 0;
inline constexpr std::uint8_t Accept = 255;
int char_class(unsigned char c);
const std::array<std::array<std::uint8_t, Classes>, States> &transitions();
extern const std::array<std::int8_t, 9> accept_codes; // by final state 1..8
} // namespace kind_recogniser

} // namespace Tesk_Config
