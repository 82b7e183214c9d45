/*
 * Holds the replay file in one file-scope handle that Open_Record_File sets and Read_Record reads
 * from, so a read requires an earlier successful open. Records are taken in file order, each a
 * 3-byte big-endian length followed by that many bytes copied into the message's storage.
 */
#include "daemon/replay_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <sys/stat.h>

namespace Replay_File {

namespace {

struct File_Closer {
  void operator()(std::FILE *file) const { std::fclose(file); }
};
std::unique_ptr<std::FILE, File_Closer> record_file;

// Reads exactly count bytes; false when the file ends first.
bool Read_Exactly(uint8_t *into, std::size_t count) {
  return std::fread(into, 1, count, record_file.get()) == count;
}

} // namespace

void Open_Record_File() {
  std::FILE *file = std::fopen(File_Name, "rb");
  if (file == nullptr) {
    if (errno == ENOENT)
      throw NAME_ERROR();
    throw USE_ERROR();
  }
  record_file.reset(file);
  struct stat status;
  // fopen can succeed on a directory; the handle is closed before USE_ERROR is raised.
  if (fstat(fileno(file), &status) != 0 || S_ISDIR(status.st_mode)) {
    record_file.reset();
    throw USE_ERROR();
  }
}

void Read_Record(Debug_Message &message) {
  uint8_t length_bytes[3];
  const std::size_t got = std::fread(length_bytes, 1, 3, record_file.get());
  if (got == 0)
    throw END_ERROR();
  if (got < 3)
    throw DATA_ERROR();
  const uint32_t length = uint32_t{length_bytes[0]} << 16 |
                          uint32_t{length_bytes[1]} << 8 | length_bytes[2];
  // An overlong record is skipped in pieces of up to 530 bytes, so the next call starts at the
  // following record. For example, a length of 1200 reads 530, 530 and then 140 bytes before
  // DATA_ERROR. A file that ends partway through stops the skipping.
  if (length > Longest_Record) {
    uint8_t dropped[Longest_Record];
    for (uint32_t left = length; left > 0;) {
      const uint32_t piece = std::min(left, Longest_Record);
      if (!Read_Exactly(dropped, piece))
        break;
      left -= piece;
    }
    throw DATA_ERROR();
  }
  // The bytes are read before the length check, so a record shorter than a tag still moves the
  // file past itself.
  if (!Read_Exactly(message.Data(), length) || length < sizeof(int32_t))
    throw DATA_ERROR();
}

void Close_For_Tests() { record_file.reset(); }

} // namespace Replay_File
