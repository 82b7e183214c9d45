/*
 * Keeps the logging flags and the traffic log's FILE handle as globals. Nothing is written until
 * Open_Log has set Log_Open; Log_Line and Log_Bytes return quietly before that. Each write is
 * flushed at once, and a failed write or flush throws std::system_error with errno and the log's
 * name. Reset_For_Tests closes the file and restores the values given at definition.
 */
#include "target_client/message_log.h"

#include <cerrno>
#include <string>
#include <system_error>

#include "common/d_env.h"
#include "common/prf_err.h"

namespace Message_Log {

bool No_Timeout = false;
bool Log_Open = false;
bool Log_Enabled = false;
bool Spare_Flag = true;
bool Replay_Mode = false;
bool Record_Mode = false;
bool Daemon_Verbose = true;
bool Standalone = false;
std::FILE *Log_File = nullptr;

namespace {

constexpr int Bytes_Per_Line = 25;

// Writes to the log; a failed write is the system error of the caller.
void write_text(std::string_view text) {
  if (text.empty())
    return;
  if (std::fwrite(text.data(), 1, text.size(), Log_File) != text.size())
    throw std::system_error(errno, std::generic_category(), Log_File_Name);
}

void flush() {
  if (std::fflush(Log_File) != 0)
    throw std::system_error(errno, std::generic_category(), Log_File_Name);
}

} // namespace

void Open_Log() {
  if (!Log_Enabled)
    return;
  // A second Open_Log without Reset_For_Tests in between is reported and ends the daemon quietly.
  if (Log_Open) {
    Prf_Err::Report(std::string("file \"") + Log_File_Name +
                    "\" is already open");
    throw D_Env::EXIT_DAEMON_QUIETLY();
  }
  Log_File = std::fopen(Log_File_Name, "w");
  if (Log_File == nullptr) {
    Prf_Err::Report(std::string("cannot open file \"") + Log_File_Name +
                    "\" for writing");
    throw D_Env::EXIT_DAEMON_QUIETLY();
  }
  Log_Open = true;
}

void Log_Line(std::string_view text) {
  if (!Log_Open)
    return;
  write_text(text);
  write_text("\n");
  flush();
}

void Log_Bytes(char c, const uint8_t *buffer, int32_t length) {
  if (!Log_Open || length <= 0)
    return;
  std::string text(1, c);
  char column[8];
  for (int32_t i = 0; i < length; ++i) {
    // %3d right-aligns each byte in three characters; values of 100 and above fill all three, so
    // bytes 7 and 200 print as "  7200".
    std::snprintf(column, sizeof column, "%3d", buffer[i]);
    text += column;
    if ((i + 1) % Bytes_Per_Line == 0)
      text += '\n';
  }
  text += '\n';
  write_text(text);
  flush();
}

void Reset_For_Tests() {
  if (Log_File != nullptr)
    std::fclose(Log_File);
  Log_File = nullptr;
  No_Timeout = false;
  Log_Open = false;
  Log_Enabled = false;
  Spare_Flag = true;
  Replay_Mode = false;
  Record_Mode = false;
  Daemon_Verbose = true;
  Standalone = false;
}

} // namespace Message_Log
