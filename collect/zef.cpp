/*
 * Reads ZEF executable images into shared, read-only records and keeps the one image whose symbol
 * names are looked up. Open reads the 48-byte header and takes its magic to decide whether 32-bit
 * words must be byte-swapped. It then reads each area only after checking it against the file's
 * size, and reads the symbols and names only on request. Set_Current stores the image twice, as a
 * private copy and as the public Current_File. Symbol_Name reads only the private copy, so an
 * image must be made current before any name is asked for.
 */
#include "collect/zef.h"

#include <byteswap.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "common/console_output.h"
#include "common/owned_descriptor.h"

namespace Zef {

// Reassigning this from outside does not change which image Symbol_Name reads, because lookups go
// through Current_Copy.
Zef_File Current_File;

namespace {

// The current image, kept apart from the public Current_File so that names
// always come from the image last made current.
bool Has_Current = false;
Zef_File Current_Copy;

// ---- file access ----

int Open_Fd(const std::string &name) {
  // A failure becomes a std::system_error naming the file, which Open catches and prints instead
  // of passing it on.
  int fd = ::open(name.c_str(), O_RDONLY);
  if (fd < 0)
    throw std::system_error(errno, std::generic_category(), name);
  return fd;
}

// One read request for exactly Count bytes at the current position.
void Read_Exact(int fd, uint8_t *buffer, int64_t count) {
  // Only one read is made with no retry, so a short read, for whatever reason, is treated as a bad
  // image.
  if (count == 0)
    return;
  if (count < 0)
    throw BAD_ZEF_FILE();
  ssize_t got = ::read(fd, buffer, std::size_t(count));
  if (got != count)
    throw BAD_ZEF_FILE();
}

void Seek(int fd, int64_t offset) {
  // Comparing the returned position with the one asked for also catches a seek that fails with -1.
  if (offset < 0 || ::lseek(fd, off_t(offset), SEEK_SET) != off_t(offset))
    throw BAD_ZEF_FILE();
}

// ---- byte order ----

// Reverses each whole 4-byte word from Start; trailing bytes stay as they are.
void Swap_Words(uint8_t *start, std::size_t size) {
  // For size 10, the words at 0 and 4 are reversed and bytes 8 and 9 stay as they are.
  for (std::size_t at = 0; at + 4 <= size; at += 4) {
    uint32_t word;
    std::memcpy(&word, start + at, 4);
    word = bswap_32(word);
    std::memcpy(start + at, &word, 4);
  }
}

// The memcpy reads the word in native order at any alignment, with no conversion.
uint32_t Load_Host_Word(const uint8_t *p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

int32_t Load_Host_Signed(const uint8_t *p) {
  return int32_t(Load_Host_Word(p));
}

// The layout is two single bytes, the 2-byte magic, the entry word, then ten 32-bit words at
// offsets 8 to 44 holding offset and size pairs.
Zef_Header Decode_Header(const uint8_t *h) {
  Zef_Header header;
  header.z_target = h[0];
  header.z_endian = h[1];
  std::memcpy(&header.z_magic, h + 2, 2);
  header.z_entry = Load_Host_Word(h + 4);
  header.z_grp_recs_offset = Load_Host_Signed(h + 8);
  header.z_grp_recs = Load_Host_Signed(h + 12);
  header.z_grps_offset = Load_Host_Signed(h + 16);
  header.z_grps = Load_Host_Signed(h + 20);
  header.z_pdrs_offset = Load_Host_Signed(h + 24);
  header.z_pdrs = Load_Host_Signed(h + 28);
  header.z_syms_offset = Load_Host_Signed(h + 32);
  header.z_syms = Load_Host_Signed(h + 36);
  header.z_strs_offset = Load_Host_Signed(h + 40);
  header.z_strs = Load_Host_Signed(h + 44);
  return header;
}

// Reads the area of Size bytes at Offset. The area is checked against the
// file's size before its buffer is allocated, so a forged header can neither
// make a huge allocation nor a read past the end. An empty area is still
// positioned to, wherever its offset points.
std::vector<uint8_t> Read_Area(int fd, int64_t file_size, int32_t offset,
                               int32_t size) {
  // A negative offset or size from the header is rejected before any arithmetic.
  if (offset < 0 || size < 0)
    throw BAD_ZEF_FILE();
  // For offset 40 and size 20 in a 50-byte file, 60 exceeds 50, so the area is rejected.
  if (size > 0 && int64_t(offset) + size > file_size)
    throw BAD_ZEF_FILE();
  std::vector<uint8_t> area(std::size_t(size), 0);
  Seek(fd, offset);
  Read_Exact(fd, area.data(), size);
  return area;
}

int64_t File_Size(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0)
    throw BAD_ZEF_FILE();
  return int64_t(st.st_size);
}

Zef_File Read_Image(int fd, bool read_symbols) {
  // A file shorter than the header is rejected before anything is read.
  int64_t file_size = File_Size(fd);
  if (file_size < int64_t(Header_Size))
    throw BAD_ZEF_FILE();
  uint8_t raw_header[Header_Size];
  // The header is read from position 0, because the descriptor has just been opened.
  Read_Exact(fd, raw_header, Header_Size);

  uint16_t magic;
  std::memcpy(&magic, raw_header + 2, 2);
  bool convert;
  // The magic is compared as read in host order; the swapped constant means every word must be
  // converted.
  if (magic == Other_Order_Magic)
    convert = true;
  else if (magic == Host_Order_Magic)
    convert = false;
  else
    throw BAD_ZEF_FILE();
  // The first 4 bytes (target, endian, magic) are not swapped, which is why z_magic keeps its raw
  // value.
  if (convert)
    Swap_Words(raw_header + 4, Header_Size - 4);

  auto record = std::make_shared<Zef_File_Record>();
  record->Header = Decode_Header(raw_header);
  const Zef_Header &h = record->Header;

  // Grp_Recs is converted word by word, while Grps is kept as raw bytes.
  record->Grp_Recs =
      Read_Area(fd, file_size, h.z_grp_recs_offset, h.z_grp_recs);
  if (convert)
    Swap_Words(record->Grp_Recs.data(), record->Grp_Recs.size());
  // Integer division drops a partial record: 30 bytes gives 2 records of 12.
  record->Grp_Rec_Count = h.z_grp_recs / int32_t(Record_Size);

  record->Grps = Read_Area(fd, file_size, h.z_grps_offset, h.z_grps);
  record->Grps_Size = h.z_grps;

  // Without symbols, Syms and Strs stay empty optionals and their counts stay 0.
  if (read_symbols) {
    record->Syms = Read_Area(fd, file_size, h.z_syms_offset, h.z_syms);
    if (convert)
      Swap_Words(record->Syms->data(), record->Syms->size());
    record->Sym_Count = h.z_syms / int32_t(Record_Size);
    record->Strs = Read_Area(fd, file_size, h.z_strs_offset, h.z_strs);
    record->Strs_Size = h.z_strs;
  }
  return record;
}

} // namespace

// The offset is compared with the size first, so that the subtraction cannot wrap. With a 10-byte
// area, offset 8 leaves 2 bytes and is rejected.
uint32_t Host_Word(const std::vector<uint8_t> &area, std::size_t offset) {
  if (offset > area.size() || area.size() - offset < 4)
    throw Constraint_Error("word outside its area");
  return Load_Host_Word(area.data() + offset);
}

Zef_Symbol Symbol_At(const Zef_File_Record &file, int32_t index) {
  if (!file.Syms)
    throw Constraint_Error("image opened without symbols");
  if (index < 0 || index >= file.Sym_Count)
    throw Constraint_Error("symbol index out of range");
  // Each 12-byte record holds the name offset, Info and Value words, in that order.
  std::size_t at = std::size_t(index) * Record_Size;
  Zef_Symbol symbol;
  symbol.Name_Offset = int32_t(Host_Word(*file.Syms, at));
  symbol.Info = Host_Word(*file.Syms, at + 4);
  symbol.Value = Host_Word(*file.Syms, at + 8);
  return symbol;
}

// BAD_ZEF_FILE is not caught here, so it reaches the caller with File left untouched.
void Open(const std::string &Name, bool Read_Symbols, Zef_File &File) {
  Zef_File record;
  try {
    Owned_Descriptor fd(Open_Fd(Name));
    record = Read_Image(fd.Get(), Read_Symbols);
    // Closing explicitly lets a failed close be reported through the same system_error path as a
    // failed open.
    if (!fd.Close())
      throw std::system_error(errno, std::generic_category(), "close");
  } catch (const std::system_error &) {
    Console_Output::Put_Line("error opening executable file: " + Name);
    return;
  }
  // File is assigned only after the read and the close both succeeded.
  File = record;
}

void Set_Current(const Zef_File &File) {
  if (!File)
    throw Constraint_Error("no image to make current");
  // The private copy is stored before the flag is set, so Has_Current never stands for an empty
  // copy.
  Current_Copy = File;
  Has_Current = true;
  Current_File = File;
}

std::string Symbol_Name(int32_t Index) {
  if (!Has_Current)
    throw NO_CURRENT_ZEFFILE();
  const Zef_File_Record &file = *Current_Copy;
  if (!file.Syms)
    throw Constraint_Error("image opened without symbols");
  // Only the fixed upper limit is checked here; Symbol_At also checks the index against Sym_Count.
  if (Index < 0 || Index > Last_Symbol_Index)
    throw Constraint_Error("symbol number out of range");
  int32_t name_offset = Symbol_At(file, Index).Name_Offset;
  // Strs is read together with Syms in Read_Image, so it is present whenever the check above
  // passed.
  const std::vector<uint8_t> &names = *file.Strs;
  // The name and its NUL must lie in the table and end by Last_Name_Byte.
  int64_t end =
      std::min<int64_t>(int64_t(names.size()), int64_t(Last_Name_Byte) + 1);
  // With a 100-byte table, end is 100 and offsets 0 to 99 are accepted. The search for the NUL is
  // then bounded by end minus the offset.
  if (name_offset < 0 || name_offset >= end)
    throw Constraint_Error("symbol name outside the name table");
  const uint8_t *first = names.data() + name_offset;
  const void *nul = std::memchr(first, 0, std::size_t(end - name_offset));
  if (nul == nullptr)
    throw Constraint_Error("symbol name without its NUL in the name table");
  // The returned string stops just before the NUL that was found.
  return std::string(reinterpret_cast<const char *>(first),
                     static_cast<const uint8_t *>(nul) - first);
}

} // namespace Zef
