// A stand-in of the five commands data collection uses (Get_Symbol,
// Read_Memory, Write_Memory, Get_Reloc_Info, Free_Memory), over a small
// sparse target memory, for faults that the simulated target cannot show
// (short reads, allocation sizes, exact access sizes). Linked in place of
// the command layer.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "commands/target_cmds.h"

namespace fake_cmds {

// One target access: 'R' read, 'W' write.
struct Access {
  char kind;
  uint32_t address;
  int32_t count;
};

// Forgets symbols, memory, faults and the access log; no relocation info.
void reset();

// A symbol of the program, and one taken away again.
void define(const std::string &name, uint32_t value);
void undefine(const std::string &name);
// Maps Length zero bytes at Address (reads and writes elsewhere fail).
void map(uint32_t address, uint32_t length);
// Writes bytes into memory, mapping it where needed.
void put(uint32_t address, const std::vector<uint8_t> &bytes);
// A big-endian word, mapping memory where needed.
void put_word(uint32_t address, uint32_t value);
std::vector<uint8_t> bytes(uint32_t address, uint32_t length);
uint32_t word(uint32_t address);

// Reads that touch the range fail; reads at Address come back Short bytes
// short (with status 0).
void fail_reads(uint32_t address, uint32_t length);
void short_reads(uint32_t address, int32_t shortfall);
void fail_writes(uint32_t address, uint32_t length);

// Relocation information of the program; none after clear_reloc.
void set_reloc(const Target_Cmds::Reloc_Info &info);
void clear_reloc();

// Runs after every successful write (a test's way of acting between two
// chunks of a transfer); none after reset.
void after_each_write(std::function<void()> action);

std::vector<Access> accesses();
std::vector<Access> writes();
std::vector<Access> reads();
std::vector<uint32_t> frees();
void clear_log();

} // namespace fake_cmds
