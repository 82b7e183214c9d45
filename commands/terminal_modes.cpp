// The host terminal's modes around a run: the attributes recorded at the
// start, the raw mode a program may ask for, and the restore.
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "commands/target_console.h"

namespace Target_Console {

bool Terminal_Modes_Set = false;

namespace {

constexpr int Standard_Input = 0;
constexpr int Standard_Output = 1;

struct termios Saved_Attributes {};
bool Saved_Attributes_Valid = false;

[[noreturn]] void Raise_System_Error(const char *call) {
  throw std::system_error(errno, std::generic_category(), call);
}

bool Both_Standard_Descriptors_Are_Terminals() {
  return ::isatty(Standard_Input) == 1 && ::isatty(Standard_Output) == 1;
}

void Apply_Raw_Mode(struct termios &t) {
  t.c_iflag |= IGNBRK | IGNPAR;
  t.c_iflag &= ~static_cast<tcflag_t>(BRKINT | ICRNL | IGNCR | INLCR | INPCK |
                                      ISTRIP | IXOFF | IXON | PARMRK);
  t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  t.c_cflag |= CLOCAL | CREAD | CSTOPB;
  t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | HUPCL | PARENB | PARODD);
  t.c_cflag |= CS8;
  t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL | ICANON |
                                      IEXTEN | ISIG | NOFLSH | TOSTOP);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
}

} // namespace

void Save_Terminal() {
  if (!Both_Standard_Descriptors_Are_Terminals())
    return;
  if (::tcgetattr(Standard_Input, &Saved_Attributes) != 0)
    Raise_System_Error("tcgetattr");
  Saved_Attributes_Valid = true;
}

void Set_Raw_Mode(int descriptor) {
  struct termios attributes {};
  if (::tcgetattr(descriptor, &attributes) != 0)
    Raise_System_Error("tcgetattr");
  Terminal_Modes_Set = true;
  Apply_Raw_Mode(attributes);
  if (::tcsetattr(descriptor, TCSANOW, &attributes) != 0)
    Raise_System_Error("tcsetattr");
}

// Raw mode only while this process owns the terminal: its group is the
// terminal's foreground process group.
void Setup_Terminal() {
  if (!Both_Standard_Descriptors_Are_Terminals())
    return;
  Terminal_Modes_Set = true;
  if (::tcgetpgrp(Standard_Input) == ::getpgrp())
    Set_Raw_Mode(Standard_Input);
}

// Only attributes that were recorded are put back.
void Restore_Terminal() {
  if (!Terminal_Modes_Set || !Saved_Attributes_Valid)
    return;
  if (::tcsetattr(Standard_Input, TCSANOW, &Saved_Attributes) != 0)
    Raise_System_Error("tcsetattr");
}

} // namespace Target_Console
