// Evaluation of configuration entries on first lookup: splitting the raw
// value into fields, the kinds COND and ENV, merging later entries of the
// same name, and the basic queries built on it.
#pragma once

#include "config/config_table.h"

namespace Tesk_Config {

// How deeply evaluations may nest (an entry whose items refer to another
// entry, whose items refer to another...) before the reader gives up
// instead of exhausting the stack.
inline constexpr int Evaluation_Depth_Limit = 2000;

// The kind code of the entry (0..7), or -1; the value vector in `vec`.
int lookup_config_entry(const char *name, char ***vec);

// The first item of an INFO entry (or the single item of a CLEAR entry), or
// null with errno 2.
const char *get_config_value(const char *name);

void print_lookup_trace(const char *name, const config_entry *entry);
config_entry *evaluate_config_entry(const char *name);
config_entry *find_config_entry(const char *name);
void compute_entry_value(config_entry *entry);
char **merge_config_entry(config_entry *entry);
int evaluate_cond_test(char *test, const char *file, int line);

void report_unrecognized_field(const config_entry *entry);
void report_illegal_format(const config_entry *entry, const char *kind_word);
void report_entry_conflict(const config_entry *first,
                           const config_entry *later);

// Field-list appends; 256 means the list is full.
int append_items(char **fields, int count, char *const *items, int item_count);
int append_unique_items(char **fields, int count, char *const *items,
                        int item_count);
int append_unique_item(char **fields, int count, char *item);

char **make_entry_vector(const char *name, char **fields, int count);
int count_vector(char *const *vec);

} // namespace Tesk_Config
