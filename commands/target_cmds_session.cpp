// The layer's start-up, the attach with the target configuration, the
// detach, and the interface identity.
#include <termios.h>
#include <unistd.h>

#include <iostream>
#include <string>

#include "commands/data_collection_hooks.h"
#include "commands/monitor.h"
#include "commands/target_cmds.h"
#include "commands/target_cmds_internal.h"
#include "common/console_output.h"
#include "daemon_options/daemon_options.h"
#include "target_client/vw_binding.h"

namespace Target_Cmds {

bool Stepping = false;
std::atomic<bool> Layer_Ready{false};

void Illegal_Call(std::string_view operation_text) {
  Put_Line("daemon: illegal call to " + std::string(operation_text));
}

bool Fits_C_Buffer(const std::string &name, std::string_view what) {
  if (Fits_C_Buffer(name))
    return true;
  Put_Line(std::string(what) + " longer than 1023 characters");
  return false;
}

void Start_Up() {
  Stepping = false;
  Reset_Load_Records();
  Reset_Program_Arguments();
  Reset_Argument_Table();
  Start_Monitor_Thread();
  The_Monitor().Stop();
  Layer_Ready = true;
}

void Initialize(Target_Configuration_Record &config) {
  config.Breakpoint_Instruction = 0x7D821008u;
  config.Handshake_Word_1 = 64;
  config.Byte_Order_Code = BIG_ENDIAN_ORDER;
  config.Handshake_Word_2 = 1;
  config.Handshake_Byte_1 = 1;
  config.Handshake_Byte_2 = 0;
  config.Spare_Byte_1 = 0;
  config.Handshake_Byte_3 = 0;
  config.Handshake_Byte_4 = 0;
  config.Spare_Byte_2 = 0;

  if (!Daemon_Options::Target_Name.has_value()) {
    Put_Line(" Please specify target using the VXTARGET env variable ");
    throw Tdm_Except::TDM_FATAL_ERROR();
  }
  const std::string &name = *Daemon_Options::Target_Name;
  if (!Fits_C_Buffer(name, "Target name"))
    throw Tdm_Except::TDM_FATAL_ERROR();
  if (Vw_Binding::vw_initialize(name.c_str()) != 0)
    throw Tdm_Except::TDM_FATAL_ERROR();
  if (Interface_Identity::Announce(0) != 0)
    throw Tdm_Except::TDM_FATAL_ERROR();
}

void Quit() { Vw_Binding::vw_quit(); }

void Finish() {
  if (Shared_State.Exe_Data_Written) {
    if (auto upload = Data_Collection_Hooks::Installed().Upload_Data)
      upload();
  }
  Vw_Binding::vw_quit();
}

namespace {

// One answer from standard input; without echo when asked and standard
// input is a terminal. False at the end of input.
bool read_answer(const char *prompt, bool hide, std::string &answer) {
  Console_Output::Put(prompt);
  termios saved{};
  const bool hidden = hide && ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (hidden) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
  }
  const bool got = static_cast<bool>(std::getline(std::cin, answer));
  if (hidden) {
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    Put_Line("");
  }
  return got;
}

} // namespace

// The client's user check takes four words and no texts, so the answers are
// read and checked against nothing but the check's own answer; the password
// is not echoed and not kept.
void Login() {
  constexpr int Attempts = 3;
  for (int attempt = 0; attempt < Attempts; ++attempt) {
    std::string user;
    std::string password;
    if (!read_answer("VxWorks login: ", false, user))
      return;
    const bool got_password = read_answer("Password: ", true, password);
    password.assign(password.size(), '\0');
    if (!got_password)
      return;
    if (Vw_Binding::vw_verify_user(0, 0, 0, 0) == 0)
      return;
    Put_Line("Login incorrect");
  }
}

} // namespace Target_Cmds

namespace Interface_Identity {

// The product word, the host kind, "vw_" and the processor, and the
// interface, joined by points. The text goes nowhere.
int32_t Announce(int32_t /*reserved*/) {
  const std::string processor = "ppc";
  const std::string identity = "orvo.other_host.vw_" + processor + ".brelix";
  static_cast<void>(identity);
  return 0;
}

} // namespace Interface_Identity
