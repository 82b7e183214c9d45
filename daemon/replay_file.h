// The replay file "from_deb.dat": recorded debugger requests that stand in
// for the channel in replay mode. Each record is a 3-byte length N, most
// significant byte first, then the first N bytes of the request.
#pragma once

#include <cstdint>

#include "common/project_error.h"
#include "daemon/debug_message.h"

namespace Replay_File {

ORVO_ERROR_KIND(REPLAY_FILE, NAME_ERROR);
ORVO_ERROR_KIND(REPLAY_FILE, USE_ERROR);
// The file has no further record.
ORVO_ERROR_KIND(REPLAY_FILE, END_ERROR);
// The file ends inside a record, or a record is shorter than a tag or longer
// than the largest kind.
ORVO_ERROR_KIND(REPLAY_FILE, DATA_ERROR);

constexpr const char *File_Name = "from_deb.dat";
// The largest kind, DMSG_WRITE_FREGS.
constexpr uint32_t Longest_Record = 530;

// Opens the file for reading, once; it stays open until the process ends.
// NAME_ERROR when it does not exist, USE_ERROR when it cannot be opened.
void Open_Record_File();

// Reads the next record into the first N bytes of the message; the bytes
// after them keep what they held.
void Read_Record(Debug_Message &message);

// Closes the file. For tests.
void Close_For_Tests();

} // namespace Replay_File
