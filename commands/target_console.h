// The running program's console on the host terminal: the relay between the
// host's standard input and output and the program's virtual console, and the
// terminal modes.
#pragma once

#include <cstdint>

namespace Target_Console {

// ---------------------------------------------------------------- relay --

void Service_Read_Request(int32_t &status);
void Service_Write_Request(int32_t count, int32_t &status);
void Service_Ioctl(int32_t request, int32_t &status);
void Service_Ioctl_Flush(int32_t count, int32_t &status);

// Standard input that gave its end of file (and is not a terminal) is not
// polled again. After standard input was pointed at another file, this makes
// the relay poll it again.
void Standard_Input_Replaced();

// ------------------------------------------------------- terminal modes --

// Set once a terminal mode was changed for the program (or standard input
// and output were both found to be terminals); Restore_Terminal acts only
// then.
extern bool Terminal_Modes_Set;
void Save_Terminal();
void Restore_Terminal();
void Setup_Terminal();
void Set_Raw_Mode(int descriptor);

} // namespace Target_Console
