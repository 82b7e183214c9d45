// Regular-expression engine: two-pass compiler to the node program and the
// backtracking matcher.
#include "config/regexp_engine.h"

#include <cstring>
#include <new>
#include <vector>

namespace Tesk_Config {

const char *regexp_last_error = nullptr;
regexp_program *regexp_current = nullptr;

namespace {

// ---------------------------------------------------------------- compiler

// Attributes of a parsed element.
enum : int {
  NON_EMPTY = 1,          // cannot match the empty string
  SINGLE_CHAR = 2,        // one single-character node
  STARTS_WITH_REPEAT = 4, // begins with a "*" or "?" piece
};

constexpr const char *Special_Characters = "^$.[|?+*\\";

// A node of the program being built, as an index into the code; every node
// of the measuring pass is Measuring.
using node_t = long;
constexpr node_t Measuring = -1;

struct Compile_Failure {
  const char *message;
};

struct Compiler {
  const char *parse = nullptr; // parse position
  int group_counter = 1;
  unsigned char *code = nullptr; // null in the measuring pass
  long emit = 0;                 // emit position in code
  long size = 0;                 // bytes counted by the measuring pass
};

Compiler rc; // the compilation's working state

[[noreturn]] void fail(const char *message) { throw Compile_Failure{message}; }

bool is_repeat(char c) { return c == '*' || c == '+' || c == '?'; }
bool at_group_close(const char *p) { return p[0] == '\\' && p[1] == ')'; }

node_t emit_node(unsigned char kind) {
  if (rc.code == nullptr) {
    rc.size += 3;
    return Measuring;
  }
  node_t node = rc.emit;
  rc.code[rc.emit++] = kind;
  rc.code[rc.emit++] = 0;
  rc.code[rc.emit++] = 0;
  return node;
}

void emit_byte(unsigned char b) {
  if (rc.code == nullptr)
    rc.size += 1;
  else
    rc.code[rc.emit++] = b;
}

// Moves the operand's bytes up by 3 and puts a node of `kind` in its place.
void insert_node(unsigned char kind, node_t operand) {
  if (rc.code == nullptr) {
    rc.size += 3;
    return;
  }
  std::memmove(rc.code + operand + 3, rc.code + operand, rc.emit - operand);
  rc.emit += 3;
  rc.code[operand] = kind;
  rc.code[operand + 1] = 0;
  rc.code[operand + 2] = 0;
}

node_t next_in_build(node_t node) {
  unsigned offset = (rc.code[node + 1] << 8) | rc.code[node + 2];
  if (offset == 0)
    return Measuring;
  return rc.code[node] == RX_LOOP_BACK ? node - offset : node + offset;
}

// Points the last node of node's chain at target.
void set_tail(node_t node, node_t target) {
  if (rc.code == nullptr || node == Measuring)
    return;
  node_t last = node;
  for (node_t n = next_in_build(last); n != Measuring; n = next_in_build(last))
    last = n;
  long offset = rc.code[last] == RX_LOOP_BACK ? last - target : target - last;
  rc.code[last + 1] = static_cast<unsigned char>((offset >> 8) & 0xFF);
  rc.code[last + 2] = static_cast<unsigned char>(offset & 0xFF);
}

void set_operand_tail(node_t node, node_t target) {
  if (rc.code == nullptr || node == Measuring ||
      rc.code[node] != RX_ALTERNATIVE)
    return;
  set_tail(node + 3, target);
}

node_t parse_group(bool as_group, int &flags);

node_t parse_set() {
  unsigned char kind = RX_IN_SET;
  if (*rc.parse == '^') {
    kind = RX_NOT_IN_SET;
    ++rc.parse;
  }
  node_t node = emit_node(kind);
  if (*rc.parse == ']' || *rc.parse == '-')
    emit_byte(static_cast<unsigned char>(*rc.parse++));
  while (*rc.parse != '\0' && *rc.parse != ']') {
    if (*rc.parse != '-') {
      emit_byte(static_cast<unsigned char>(*rc.parse++));
      continue;
    }
    ++rc.parse;
    if (*rc.parse == ']' || *rc.parse == '\0') {
      emit_byte('-');
      continue;
    }
    unsigned first = static_cast<unsigned char>(rc.parse[-2]);
    unsigned last = static_cast<unsigned char>(*rc.parse);
    if (first > last)
      fail("invalid [] range");
    for (unsigned v = first + 1; v <= last; ++v)
      emit_byte(static_cast<unsigned char>(v));
    ++rc.parse;
  }
  emit_byte(0);
  if (*rc.parse != ']')
    fail("unmatched []");
  ++rc.parse;
  return node;
}

node_t parse_literal_run(int &flags) {
  const char *start = rc.parse - 1;
  std::size_t length = std::strcspn(start, Special_Characters);
  if (length == 0)
    fail("internal disaster");
  if (length > 1 && is_repeat(start[length]))
    --length; // the last character goes to the repetition
  flags = NON_EMPTY | (length == 1 ? SINGLE_CHAR : 0);
  node_t node = emit_node(RX_LITERAL);
  for (std::size_t i = 0; i < length; ++i)
    emit_byte(static_cast<unsigned char>(start[i]));
  emit_byte(0);
  rc.parse = start + length;
  return node;
}

node_t parse_atom(int &flags) {
  flags = 0;
  char c = *rc.parse;
  if (c == '\0' || c == '|')
    fail("internal urp");
  ++rc.parse;
  switch (c) {
  case '^':
    return emit_node(RX_LINE_START);
  case '$':
    return emit_node(RX_LINE_END);
  case '.':
    flags = NON_EMPTY | SINGLE_CHAR;
    return emit_node(RX_ANY);
  case '[':
    flags = NON_EMPTY | SINGLE_CHAR;
    return parse_set();
  case '*':
  case '+':
  case '?':
    fail("?+* follows nothing");
  case '\\': {
    char escaped = *rc.parse;
    if (escaped == '\0')
      fail("trailing \\");
    if (escaped == ')')
      fail("internal urp");
    ++rc.parse;
    if (escaped == '(') {
      int group_flags = 0;
      node_t node = parse_group(true, group_flags);
      flags = group_flags & (NON_EMPTY | STARTS_WITH_REPEAT);
      return node;
    }
    flags = NON_EMPTY | SINGLE_CHAR;
    node_t node = emit_node(RX_LITERAL);
    emit_byte(static_cast<unsigned char>(escaped));
    emit_byte(0);
    return node;
  }
  default:
    return parse_literal_run(flags);
  }
}

node_t parse_piece(int &flags) {
  int atom_flags = 0;
  node_t node = parse_atom(atom_flags);
  char op = *rc.parse;
  if (!is_repeat(op)) {
    flags = atom_flags;
    return node;
  }
  if (!(atom_flags & NON_EMPTY) && op != '?')
    fail("*+ operand could be empty");
  flags = op == '+' ? NON_EMPTY : STARTS_WITH_REPEAT;

  if (op == '*' && (atom_flags & SINGLE_CHAR)) {
    insert_node(RX_STAR, node);
  } else if (op == '*') {
    // A (choice) -> x ... -> L (back to A); A -> B -> E (the way out).
    insert_node(RX_ALTERNATIVE, node);
    set_operand_tail(node, emit_node(RX_LOOP_BACK));
    set_operand_tail(node, node);
    set_tail(node, emit_node(RX_ALTERNATIVE));
    set_tail(node, emit_node(RX_EMPTY));
  } else if (op == '+' && (atom_flags & SINGLE_CHAR)) {
    insert_node(RX_PLUS, node);
  } else if (op == '+') {
    // x -> A (operand L, back to x); A -> B -> E.
    node_t choice = emit_node(RX_ALTERNATIVE);
    set_tail(node, choice);
    set_tail(emit_node(RX_LOOP_BACK), node);
    set_tail(choice, emit_node(RX_ALTERNATIVE));
    set_tail(node, emit_node(RX_EMPTY));
  } else {
    // A (operand x) -> B (operand E); x's chain ends at E.
    insert_node(RX_ALTERNATIVE, node);
    set_tail(node, emit_node(RX_ALTERNATIVE));
    node_t empty = emit_node(RX_EMPTY);
    set_tail(node, empty);
    set_operand_tail(node, empty);
  }
  ++rc.parse;
  if (is_repeat(*rc.parse))
    fail("nested *?+");
  return node;
}

node_t parse_branch(int &flags) {
  flags = 0;
  node_t node = emit_node(RX_ALTERNATIVE);
  node_t chain = Measuring;
  bool first = true;
  while (*rc.parse != '\0' && *rc.parse != '|' && !at_group_close(rc.parse)) {
    int piece_flags = 0;
    node_t latest = parse_piece(piece_flags);
    flags |= piece_flags & NON_EMPTY;
    if (first)
      flags |= piece_flags & STARTS_WITH_REPEAT;
    if (!first)
      set_tail(chain, latest);
    chain = latest;
    first = false;
  }
  if (first)
    emit_node(RX_EMPTY);
  return node;
}

// The whole pattern, or a group whose "\(" has been consumed.
node_t parse_group(bool as_group, int &flags) {
  flags = NON_EMPTY;
  int group = 0;
  node_t head = Measuring;
  bool have_head = false;
  if (as_group) {
    if (rc.group_counter >= 10)
      fail("too many ()");
    group = rc.group_counter++;
    head = emit_node(static_cast<unsigned char>(RX_GROUP_OPEN + group));
    have_head = true;
  }

  for (bool more = true; more;) {
    int branch_flags = 0;
    node_t branch = parse_branch(branch_flags);
    if (have_head) {
      set_tail(head, branch);
    } else {
      head = branch;
      have_head = true;
    }
    if (!(branch_flags & NON_EMPTY))
      flags &= ~NON_EMPTY;
    flags |= branch_flags & STARTS_WITH_REPEAT;
    more = *rc.parse == '|';
    if (more)
      ++rc.parse;
  }

  node_t ender = emit_node(
      static_cast<unsigned char>(as_group ? RX_GROUP_CLOSE + group : RX_END));
  set_tail(head, ender);
  if (rc.code != nullptr)
    for (node_t n = head; n != Measuring; n = next_in_build(n))
      set_operand_tail(n, ender);

  if (as_group) {
    if (!at_group_close(rc.parse))
      fail("unmatched \\(");
    rc.parse += 2;
  } else if (*rc.parse != '\0') {
    fail(at_group_close(rc.parse) ? "unmatched \\)" : "junk on end");
  }
  return head;
}

// Parses the whole pattern once; in the measuring pass code is null.
int compile_pass(const char *pattern, unsigned char *code) {
  rc = Compiler{};
  rc.parse = pattern;
  rc.code = code;
  emit_byte(Regexp_Magic);
  int flags = 0;
  parse_group(false, flags);
  return flags;
}

void set_optimisation_data(regexp_program &program, int flags) {
  const unsigned char *code = program.code.data();
  auto next_of = [code](long node) -> long {
    unsigned offset = (code[node + 1] << 8) | code[node + 2];
    return offset == 0 ? -1 : node + offset;
  };
  long first = 1;
  if (code[next_of(first)] != RX_END)
    return; // more than one top-level alternative
  long scan = first + 3;
  if (code[scan] == RX_LITERAL)
    program.first_char = static_cast<char>(code[scan + 3]);
  else if (code[scan] == RX_LINE_START)
    program.anchored = 1;
  if (!(flags & STARTS_WITH_REPEAT))
    return;
  const char *longest = nullptr;
  std::size_t length = 0;
  for (; scan != -1; scan = next_of(scan)) {
    if (code[scan] != RX_LITERAL)
      continue;
    const char *text = reinterpret_cast<const char *>(code + scan + 3);
    std::size_t n = std::strlen(text);
    if (n >= length) {
      longest = text;
      length = n;
    }
  }
  program.must_text = longest;
  program.must_length = static_cast<int>(length);
}

// ----------------------------------------------------------------- matcher
//
// The matcher walks the node chain and keeps its choice points on a stack of
// its own, on the heap: neither a long subject nor a loop taken many times
// can exhaust the thread's stack. A path that fails goes back to the latest
// choice point.

constexpr long No_Node = -1;  // a chain's end
constexpr long Bad_Node = -2; // an offset that leaves the code

// What the matcher goes back to when a path fails.
struct Choice {
  enum Kind : unsigned char { ALTERNATIVE, REPEAT, GROUP_MARK };
  Kind kind;
  char lookahead = 0; // REPEAT: the literal that must follow
  long node = 0;      // ALTERNATIVE: the one taken; REPEAT: the node after it
  const char *position = nullptr; // where the choice was made
  long count = 0;                 // REPEAT: the next count to try
  long minimum = 0;               // REPEAT
  const char **slot = nullptr;    // GROUP_MARK: the group position set
  const char *previous = nullptr; // GROUP_MARK: its value before
};

struct Matcher {
  regexp_program *program = nullptr;
  const unsigned char *code = nullptr;
  long code_size = 0;
  const char *subject_start = nullptr;
  const char *position = nullptr;
  long steps = 0;       // of the current try
  bool gave_up = false; // a bound was reached: the whole match fails
  std::vector<Choice> choices;
};

Matcher rm; // the match's working state

// True when a whole node header lies inside the code.
bool valid_node(long node) { return node >= 1 && node + 3 <= rm.code_size; }

long next_node(long node) {
  unsigned offset = (rm.code[node + 1] << 8) | rm.code[node + 2];
  if (offset == 0)
    return No_Node;
  long next = rm.code[node] == RX_LOOP_BACK ? node - offset : node + offset;
  return valid_node(next) ? next : Bad_Node;
}

// The NUL-terminated operand of a node, or null when it runs off the code.
const char *operand_text(long node) {
  const unsigned char *start = rm.code + node + 3;
  if (std::memchr(start, 0, rm.code_size - (node + 3)) == nullptr)
    return nullptr;
  return reinterpret_cast<const char *>(start);
}

bool corrupted_pointers() {
  regexp_last_error = "corrupted pointers";
  return false;
}

bool give_up() {
  rm.gave_up = true;
  regexp_last_error = "match too complex";
  return false;
}

// Counts `work` steps of the current try (a node visited, or characters
// scanned or compared); false once the bound is passed.
bool count_step(long work = 1) {
  if (rm.gave_up)
    return false;
  rm.steps += work;
  return rm.steps <= Regexp_Max_Steps || give_up();
}

bool push_choice(const Choice &choice) {
  if (rm.choices.size() >= Regexp_Max_Choices)
    return give_up();
  rm.choices.push_back(choice);
  return true;
}

bool in_set(const char *set, char c) { return std::strchr(set, c) != nullptr; }

// Counts the operand's repetitions from the match position and leaves the
// position after them; -1 when the operand is damaged.
long repeat_count(long node) {
  if (!valid_node(node))
    return -1;
  unsigned char kind = rm.code[node];
  const char *s = rm.position;
  long count = 0;
  if (kind == RX_ANY) {
    count = static_cast<long>(std::strlen(s));
  } else if (kind == RX_LITERAL || kind == RX_IN_SET || kind == RX_NOT_IN_SET) {
    const char *operand = operand_text(node);
    if (operand == nullptr)
      return -1;
    if (kind == RX_LITERAL)
      while (operand[0] != '\0' && s[count] == operand[0])
        ++count;
    else
      while (s[count] != '\0' &&
             in_set(operand, s[count]) == (kind == RX_IN_SET))
        ++count;
  } else {
    regexp_last_error = "internal foulup";
  }
  rm.position = s + count;
  return count;
}

// Takes the highest count of a repetition, from choice.count down, after
// which the following literal can match; lower counts stay as a choice
// point. False when no count is left.
bool take_repeat(Choice choice, long &node) {
  while (choice.count >= choice.minimum) {
    if (!count_step())
      return false;
    const char *after = choice.position + choice.count--;
    if (choice.lookahead == 0 || *after == choice.lookahead) {
      if (choice.count >= choice.minimum && !push_choice(choice))
        return false;
      rm.position = after;
      node = choice.node;
      return true;
    }
  }
  return false;
}

// Sets up a repetition of a single-character operand at node.
bool start_repeat(long node, long next, long &continue_at) {
  if (next < 0)
    return corrupted_pointers();
  Choice choice{Choice::REPEAT};
  if (rm.code[next] == RX_LITERAL && next + 3 < rm.code_size)
    choice.lookahead = static_cast<char>(rm.code[next + 3]);
  choice.minimum = rm.code[node] == RX_STAR ? 0 : 1;
  choice.node = next;
  choice.position = rm.position;
  choice.count = repeat_count(node + 3);
  if (choice.count < 0)
    return corrupted_pointers();
  return count_step(choice.count) && take_repeat(choice, continue_at);
}

// Records the position at a group mark; going back restores the old one.
// The last pass through a mark on the path that matches decides.
bool pass_group_mark(long node) {
  unsigned char kind = rm.code[node];
  bool open = kind < RX_GROUP_CLOSE;
  int group = open ? kind - RX_GROUP_OPEN : kind - RX_GROUP_CLOSE;
  const char *&slot =
      open ? rm.program->match_start[group] : rm.program->match_end[group];
  Choice choice{Choice::GROUP_MARK};
  choice.slot = &slot;
  choice.previous = slot;
  if (!push_choice(choice))
    return false;
  slot = rm.position;
  return true;
}

bool is_group_mark(unsigned char kind) {
  return (kind > RX_GROUP_OPEN && kind < RX_GROUP_OPEN + 10) ||
         (kind > RX_GROUP_CLOSE && kind < RX_GROUP_CLOSE + 10);
}

// Walks the chain from node, the position moving along, until the end node
// (true) or a failure (false).
bool walk(long node) {
  while (true) {
    if (!valid_node(node))
      return corrupted_pointers();
    if (!count_step())
      return false;
    long next = next_node(node);
    unsigned char kind = rm.code[node];
    const char *p = rm.position;
    switch (kind) {
    case RX_END:
      return true;
    case RX_LINE_START:
      if (p != rm.subject_start)
        return false;
      break;
    case RX_LINE_END:
      if (*p != '\0')
        return false;
      break;
    case RX_ANY:
      if (*p == '\0')
        return false;
      ++rm.position;
      break;
    case RX_LITERAL: {
      const char *text = operand_text(node);
      if (text == nullptr)
        return corrupted_pointers();
      if (*text != *p)
        return false;
      std::size_t length = std::strlen(text);
      if (length > 1 && !count_step(static_cast<long>(length)))
        return false;
      if (length > 1 && std::strncmp(text, p, length) != 0)
        return false;
      rm.position += length;
      break;
    }
    case RX_IN_SET:
    case RX_NOT_IN_SET: {
      const char *set = operand_text(node);
      if (set == nullptr)
        return corrupted_pointers();
      if (*p == '\0' || in_set(set, *p) != (kind == RX_IN_SET))
        return false;
      ++rm.position;
      break;
    }
    case RX_EMPTY:
    case RX_LOOP_BACK:
      break;
    case RX_ALTERNATIVE:
      // A choice only when another alternative follows this one.
      if (next >= 0 && rm.code[next] == RX_ALTERNATIVE) {
        Choice choice{Choice::ALTERNATIVE};
        choice.node = node;
        choice.position = p;
        if (!count_step() || !push_choice(choice))
          return false;
      }
      next = node + 3;
      break;
    case RX_STAR:
    case RX_PLUS:
      if (!start_repeat(node, next, next))
        return false;
      break;
    default:
      if (!is_group_mark(kind)) {
        regexp_last_error = "memory corruption";
        return false;
      }
      if (!pass_group_mark(node))
        return false;
      break;
    }
    node = next;
  }
}

// Goes back to the latest choice point that has a way left; gives the node
// to walk on from, or No_Node when none is left.
long back_to_choice() {
  while (!rm.choices.empty() && !rm.gave_up) {
    Choice choice = rm.choices.back();
    rm.choices.pop_back();
    switch (choice.kind) {
    case Choice::GROUP_MARK:
      *choice.slot = choice.previous;
      break;
    case Choice::ALTERNATIVE: {
      rm.position = choice.position;
      long other = next_node(choice.node);
      if (other < 0 || rm.code[other] != RX_ALTERNATIVE)
        break;
      choice.node = other;
      if (!count_step() || !push_choice(choice))
        return No_Node;
      return other + 3;
    }
    case Choice::REPEAT: {
      long node = No_Node;
      if (take_repeat(choice, node))
        return node;
      break;
    }
    }
  }
  return No_Node;
}

void clear_positions(regexp_program &program) {
  for (int i = 0; i < 10; ++i) {
    program.match_start[i] = nullptr;
    program.match_end[i] = nullptr;
  }
}

// One try at a start position, with a step budget of its own.
bool try_at(const char *p) {
  regexp_program &program = *rm.program;
  clear_positions(program);
  rm.position = p;
  rm.steps = 0;
  rm.choices.clear();
  for (long node = 1; !walk(node);) {
    node = back_to_choice();
    if (node == No_Node) {
      clear_positions(program);
      return false;
    }
  }
  program.match_start[0] = p;
  program.match_end[0] = rm.position;
  return true;
}

bool holds_must_text(const regexp_program &program, const char *subject) {
  const char *text = program.must_text;
  for (const char *s = std::strchr(subject, text[0]); s != nullptr;
       s = std::strchr(s + 1, text[0]))
    if (std::strncmp(s, text, program.must_length) == 0)
      return true;
  return false;
}

} // namespace

regexp_program *regexp_compile(const char *pattern) {
  if (pattern == nullptr) {
    regexp_last_error = "NULL argument";
    return nullptr;
  }
  try {
    compile_pass(pattern, nullptr);
    if (rc.size >= static_cast<long>(Regexp_Max_Code)) {
      regexp_last_error = "regexp too big";
      return nullptr;
    }
    regexp_program_ptr program;
    try {
      program = std::make_unique<regexp_program>();
      program->code.assign(static_cast<std::size_t>(rc.size), 0);
    } catch (const std::bad_alloc &) {
      regexp_last_error = "out of space";
      return nullptr;
    }
    int flags = compile_pass(pattern, program->code.data());
    set_optimisation_data(*program, flags);
    return program.release();
  } catch (const Compile_Failure &failure) {
    regexp_last_error = failure.message;
    return nullptr;
  }
}

int regexp_match(regexp_program *program, const char *subject) {
  if (program == nullptr || subject == nullptr) {
    regexp_last_error = "NULL parameter";
    return 0;
  }
  if (program->code.empty() || program->code[0] != Regexp_Magic) {
    regexp_last_error = "corrupted program";
    return 0;
  }
  if (program->must_text != nullptr && !holds_must_text(*program, subject))
    return 0;

  rm = Matcher{};
  rm.program = program;
  rm.code = program->code.data();
  rm.code_size = static_cast<long>(program->code.size());
  rm.subject_start = subject;

  if (program->anchored)
    return try_at(subject) ? 1 : 0;
  if (program->first_char != 0) {
    for (const char *s = std::strchr(subject, program->first_char);
         s != nullptr && !rm.gave_up;
         s = std::strchr(s + 1, program->first_char))
      if (try_at(s))
        return 1;
    return 0;
  }
  const char *s = subject;
  do {
    if (try_at(s))
      return 1;
  } while (*s++ != '\0' && !rm.gave_up);
  return 0;
}

int regexp_match_current(const char *subject) {
  return regexp_match(regexp_current, subject);
}

} // namespace Tesk_Config
