// The flags of logging, replay and verbosity, and the traffic log
// "from_tdm.dat": one line per traced call of the target-server client.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

namespace Message_Log {

extern bool No_Timeout;
// True once Open_Log has created the traffic log.
extern bool Log_Open;
// Asks Open_Log to create the traffic log.
extern bool Log_Enabled;
extern bool Spare_Flag;
extern bool Replay_Mode;
extern bool Record_Mode;
extern bool Daemon_Verbose;
extern bool Standalone;
// The traffic log while it is open; null otherwise.
extern std::FILE *Log_File;

// The traffic log's name, in the current working directory.
constexpr const char *Log_File_Name = "from_tdm.dat";

// When Log_Enabled: creates the traffic log (an existing file is replaced)
// and sets Log_Open. Reports an already open log, or a file that cannot be
// created, and raises D_ENV.EXIT_DAEMON_QUIETLY.
void Open_Log();

// When the log is open: the text and a line feed.
void Log_Line(std::string_view text);

// When the log is open and length is positive: the character, then each
// byte's decimal value in three columns, a line break after every 25 bytes
// and one at the end.
void Log_Bytes(char c, const uint8_t *buffer, int32_t length);

// Closes the log and gives every flag its start-up value. For tests.
void Reset_For_Tests();

} // namespace Message_Log
