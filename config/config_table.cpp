/*
 * Keeps configuration entries in 128 bucket chains indexed by a hash of the first ten name bytes.
 * Each new entry is appended at its chain's end, so entries of one name stay in reading order and
 * a lookup finds the one read first. Entry records come from blocks of eight threaded onto a free
 * list, which clear_config_table forgets along with the chains. The first entry of each chain
 * carries a tail pointer that insertion and unlinking keep current, so appending needs no walk.
 * The kind word of a value is classified by an automaton built at compile time from the eight
 * words, with accept_codes turning its final states into kind codes.
 */
#include "config/config_table.h"

#include <cstring>
#include <string>

#include "common/console_output.h"
#include "config/config_state.h"
#include "config/string_ops.h"

namespace Tesk_Config {

// Zero-initialised, so every bucket starts empty.
config_table_t config_table = {};

namespace {

// Unused records linked through next; insert_config_entry refills it a block at a time.
config_entry *free_config_entries = nullptr;
constexpr int Entry_Block = 8;

} // namespace

// Each of at most ten bytes is subtracted from 46337 as a signed char, so the result stays between
// 45067 and 47617 and the bucket is never negative. For "AB": 46337 - 65 - 66 = 46206, and 46206 %
// 128 = 126.
std::int32_t hash_entry_name(const char *name) {
  std::int32_t hash = 46337;
  for (int i = 0; i < 10 && name[i] != '\0'; ++i)
    hash -= static_cast<signed char>(name[i]);
  return hash;
}

int entry_bucket(const char *name) {
  return static_cast<int>(hash_entry_name(name) % Config_Buckets);
}

// Chains keep reading order, so among several entries of one name the first one read is returned.
config_entry *find_table_entry(const char *name, config_entry *const *table) {
  for (config_entry *e = table[entry_bucket(name)]; e != nullptr; e = e->next)
    if (std::strcmp(e->name, name) == 0)
      return e;
  return nullptr;
}

config_entry *insert_config_entry(const char *name, config_entry **table,
                                  const char *file, int line) {
  // An empty free list gets a fresh block of Entry_Block records, chained in array order with the
  // last one ending the list.
  if (free_config_entries == nullptr) {
    auto *block = static_cast<config_entry *>(
        keep_block(allocate_or_exit(Entry_Block * sizeof(config_entry))));
    for (int i = 0; i < Entry_Block; ++i)
      block[i].next = i + 1 < Entry_Block ? &block[i + 1] : nullptr;
    free_config_entries = block;
  }
  config_entry *entry = free_config_entries;
  free_config_entries = entry->next;
  *entry = config_entry{};
  entry->name = name;
  entry->file = file;
  entry->line = line;
  entry->kind = -1;
  // The reference lets the empty-bucket case store the new entry straight into the table.
  config_entry *&head = table[entry_bucket(name)];
  if (head == nullptr) {
    head = entry;
  } else {
    // Only the chain's first entry holds a valid tail, so appending costs no walk; a new first
    // entry becomes its own tail on the next line.
    head->tail->next = entry;
  }
  head->tail = entry;
  return entry;
}

bool unlink_config_entry(config_entry **table, config_entry *entry) {
  config_entry *&head = table[entry_bucket(entry->name)];
  // Removing the first entry hands the tail pointer to the new first entry; when the chain
  // empties, the bucket becomes null.
  if (head == entry) {
    config_entry *tail = head->tail;
    head = entry->next;
    if (head != nullptr)
      head->tail = tail;
    return true;
  }
  for (config_entry *previous = head; previous != nullptr;
       previous = previous->next) {
    if (previous->next != entry)
      continue;
    previous->next = entry->next;
    // Removing the last entry of a longer chain makes its predecessor the tail.
    if (head->tail == entry)
      head->tail = previous;
    return true;
  }
  // Nothing changes when the entry is not in its bucket's chain.
  return false;
}

bool in_config_chain(config_entry *const *table, const config_entry *entry) {
  for (const config_entry *e = table[entry_bucket(entry->name)]; e != nullptr;
       e = e->next)
    if (e == entry)
      return true;
  return false;
}

void clear_config_table(config_entry **table) {
  for (int i = 0; i < Config_Buckets; ++i)
    table[i] = nullptr;
  // Only the free list is dropped, so the next insert takes a new block.
  free_config_entries = nullptr;
}

// Each non-empty bucket prints as one line such as "5 = [A = [x][y]] [B = raw]": the value vector
// when present, otherwise the raw text.
int dump_config_table(config_entry *const *table) {
  for (int bucket = 0; bucket < Config_Buckets; ++bucket) {
    if (table[bucket] == nullptr)
      continue;
    std::string line = std::to_string(bucket) + " =";
    for (const config_entry *e = table[bucket]; e != nullptr; e = e->next) {
      line.append(" [").append(e->name).append(" = ");
      if (e->vec != nullptr) {
        for (char *const *v = e->vec; *v != nullptr; ++v)
          line.append("[").append(*v).append("]");
      } else if (e->text != nullptr) {
        line.append(e->text);
      }
      line.append("]");
    }
    Console_Output::Put_Line(line);
  }
  return Console_Output::Flush();
}

// The recogniser: a letter tree of the eight kind words, numbered as a
// deterministic automaton. States 1..8 follow the last letter of each word
// (words in alphabetical order); inner states are numbered from 9 in a
// depth-first walk that takes letters in alphabetical order.
namespace kind_recogniser {

namespace {

constexpr const char *WORDS[8] = {"CLEAR", "COND", "DEFINE", "ENV",
                                  "INFO",  "LINK", "LIST",   "OPTIONS"};
constexpr const char Letters[] = "ACDEFIKLNOPRSTV";

// Class 1 is the terminating NUL, classes 2 to 16 are the letters of Letters in order, and class 0
// is every other byte, whose column stays Reject in every state.
constexpr int class_of(unsigned char c) {
  if (c == 0)
    return 1;
  for (int i = 0; Letters[i] != '\0'; ++i)
    if (static_cast<unsigned char>(Letters[i]) == c)
      return 2 + i;
  return 0;
}

using Table = std::array<std::array<std::uint8_t, Classes>, States>;

// A letter with no transition yet gets a new state: w + 1 for a word's last letter, otherwise the
// next inner number. Shared prefixes such as the "LI" of LINK and LIST reuse the states made for
// the earlier word. The state after the last letter accepts on NUL.
constexpr Table build_transitions() {
  Table t{};
  int next_inner = 9;
  // Sorted words visit every prefix in depth-first, alphabetical order.
  for (int w = 0; w < 8; ++w) {
    int state = 0;
    const char *word = WORDS[w];
    for (int i = 0; word[i] != '\0'; ++i) {
      const int cls = class_of(static_cast<unsigned char>(word[i]));
      const bool last = word[i + 1] == '\0';
      if (t[state][cls] == Reject)
        t[state][cls] = static_cast<std::uint8_t>(last ? w + 1 : next_inner++);
      state = t[state][cls];
    }
    t[state][1] = Accept;
  }
  return t;
}

constexpr Table Transitions = build_transitions();
static_assert(Transitions[0][class_of('C')] == 9 &&
              Transitions[9][class_of('O')] == 13 &&
              Transitions[0][class_of('D')] == 15);
static_assert(Transitions[34][class_of('S')] == 8,
              "the last inner state follows OPTION");

} // namespace

int char_class(unsigned char c) { return class_of(c); }
const Table &transitions() { return Transitions; }
// Final states 1..8 (CLEAR, COND, DEFINE, ENV, INFO, LINK, LIST, OPTIONS) map to kind codes 5, 3,
// 1, 6, 0, 2, 4, 7; index 0 is never a final state.
const std::array<std::int8_t, 9> accept_codes = {-1, 5, 3, 1, 6, 0, 2, 4, 7};

} // namespace kind_recogniser

// Matching is exact and case-sensitive: any other byte, a missing letter or a letter past a word's
// end leads to Reject and -1. For "LIST" the walk goes through L, LI and LIS, then T reaches final
// state 7, NUL gives Accept, and accept_codes[7] is 4, CONFIG_LIST.
int classify_entry_kind(const char *word) {
  using namespace kind_recogniser;
  const auto &t = transitions();
  const auto *p = reinterpret_cast<const unsigned char *>(word);
  // An empty word reads NUL first, and state 0 rejects NUL.
  int state = t[0][char_class(*p)];
  if (state == Reject)
    return -1;
  for (;;) {
    const int next = t[state][char_class(*++p)];
    // Only final states accept on NUL, so a prefix such as "LIS" ends in Reject.
    if (next == Accept)
      return accept_codes[state];
    if (next == Reject)
      return -1;
    state = next;
  }
}

} // namespace Tesk_Config
