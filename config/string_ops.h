// Text operations of the configuration reader: splitting directive lines
// into words and entry values into fields, decoding C escapes, finding a
// closing parenthesis, copying texts and vectors, and the allocation that
// ends the program when memory runs out.
//
// The splitters and the decoder work in place on the caller's writable,
// NUL-terminated text and store pointers into it; they allocate nothing.
#pragma once

#include <cstddef>

namespace Tesk_Config {

// Slot counts of the callers' vectors.
inline constexpr int Word_Slots = 32;   // words of a directive line
inline constexpr int Field_Slots = 256; // fields of an entry value
inline constexpr int Path_Slots = 16;   // paths of an explicit path list

// Splits text at white space into at most `slots` words. Quoted sections
// ('"' or '\'') and backslash escapes keep a word together; each word is
// decoded with decode_escapes; empty words are dropped. Stores a null after
// the last word when count < slots - 1. Answers the number of words.
int split_words(char *text, char **vec, int slots);

// Splits text at ':' into at most `slots` fields; a backslash keeps the next
// character in the field. Each field is decoded (and so trimmed). No null
// is stored after the last field. Answers the number of fields.
int split_fields(char *text, char **vec, int slots);

// Decodes backslash escapes in place and trims surrounding white space.
// Answers the start of the decoded text, inside the argument.
char *decode_escapes(char *text);

// Given the position of an opening quote, answers the position after its
// closing quote, or the end of the text when it is not closed.
const char *skip_quoted(const char *p);

// 1 for a double quote or an apostrophe, else 0.
int is_quote_char(int c);

// Given the text after an opening parenthesis, answers the position of the
// parenthesis that closes it (nested pairs are skipped), or null.
const char *find_closing_paren(const char *p);
char *find_closing_paren(char *p);

// 1 when every character is a letter or a digit (the empty text too); 0 for
// null or any other character.
int is_alphanumeric(const char *s);

// 0 when a character lies in 'a' to 'z' or for null, else 1.
int has_no_lower_case(const char *s);

// Heap copy of a text (free with std::free); never null.
char *copy_string(const char *s);

// Heap copy of a null-terminated vector of pointers (the texts are shared;
// free with std::free); never null.
char **copy_vector(char *const *vec);

// std::malloc that never answers null: when memory runs out it reports the
// Fatal error "out of memory" with the tool name and ends the program with
// status 1.
void *allocate_or_exit(std::size_t size);

} // namespace Tesk_Config
