// Reader of ZEF executable images: the 48-byte header, the group records and
// group data and, on request, the symbol records and name table, with the
// 32-bit words of an image in the other byte order brought to host order; and
// the one image whose symbol names are looked up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/project_error.h"

namespace Zef {

// The file is no readable image.
ORVO_ERROR_KIND(ZEF, BAD_ZEF_FILE);
// A name was asked for before any image was made current.
ORVO_ERROR_KIND(ZEF, NO_CURRENT_ZEFFILE);

constexpr std::size_t Header_Size = 48;
constexpr std::size_t Record_Size = 12;
// z_magic read in host order: an image in host order, and one in the other.
constexpr uint16_t Host_Order_Magic = 0x1620;
constexpr uint16_t Other_Order_Magic = 0x2016;
// Highest symbol number, and last name-table byte that may hold a name's NUL.
constexpr int32_t Last_Symbol_Index = 0xFFFFFF;
constexpr int32_t Last_Name_Byte = 0xFFFFFE;

// The header after conversion; z_magic keeps the value read in host order.
struct Zef_Header {
  uint8_t z_target = 0;
  uint8_t z_endian = 0;
  uint16_t z_magic = 0;
  uint32_t z_entry = 0;
  int32_t z_grp_recs_offset = 0;
  int32_t z_grp_recs = 0;
  int32_t z_grps_offset = 0;
  int32_t z_grps = 0;
  int32_t z_pdrs_offset = 0;
  int32_t z_pdrs = 0;
  int32_t z_syms_offset = 0;
  int32_t z_syms = 0;
  int32_t z_strs_offset = 0;
  int32_t z_strs = 0;
};

// One symbol record: the name's offset in the name table, a word that is
// carried along but not interpreted, and the symbol's value.
struct Zef_Symbol {
  int32_t Name_Offset = 0;
  uint32_t Info = 0;
  uint32_t Value = 0;
};

// An opened image. The word areas (Grp_Recs, Syms) hold host-order words;
// a last partial record is kept but not counted. Syms and Strs are absent,
// and Sym_Count and Strs_Size 0, when the symbols were not read.
struct Zef_File_Record {
  Zef_Header Header;
  std::vector<uint8_t> Grp_Recs;
  int32_t Grp_Rec_Count = 0;
  std::vector<uint8_t> Grps;
  int32_t Grps_Size = 0;
  std::optional<std::vector<uint8_t>> Syms;
  int32_t Sym_Count = 0;
  std::optional<std::vector<uint8_t>> Strs;
  int32_t Strs_Size = 0;
};

// A record never changes once Open has returned it; null when there is none.
using Zef_File = std::shared_ptr<const Zef_File_Record>;

// The host-order word at byte Offset of a converted area (Grp_Recs, Syms).
// Constraint_Error when the word does not lie wholly inside the buffer.
uint32_t Host_Word(const std::vector<uint8_t> &area, std::size_t offset);

// Symbol record Index (0 .. Sym_Count - 1) of an image opened with symbols;
// Constraint_Error otherwise.
Zef_Symbol Symbol_At(const Zef_File_Record &file, int32_t index);

// Reads the image at Name (used unchanged), with its symbol records and name
// table when Read_Symbols. File is assigned only when the image was read
// completely. A system error in opening or closing the file prints
// "error opening executable file: " and Name and returns normally.
// Raises BAD_ZEF_FILE when the file is no readable image.
void Open(const std::string &Name, bool Read_Symbols, Zef_File &File);

// Makes File (not null, else Constraint_Error) the image of Symbol_Name.
void Set_Current(const Zef_File &File);

// Name of symbol Index of the current image, without its NUL.
// NO_CURRENT_ZEFFILE before any Set_Current; Constraint_Error for an image
// without symbols, an Index outside 0 .. Sym_Count - 1, or a name that does
// not start and end (NUL included) inside the name table.
std::string Symbol_Name(int32_t Index);

// The current image; null until Set_Current, and assigned only by it.
extern Zef_File Current_File;

} // namespace Zef
