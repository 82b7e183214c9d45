// The main flow of target_runner: the command line, the attach, and for
// each executable its download, start, run, stop and unload.
#pragma once

// The exit status of an exception that the main flow lets escape; the
// program's main function gives it after naming the exception.
constexpr int Unhandled_Exception_Status = 70;

// Runs once per process; gives the exit status: 0 after the last
// executable or "-help", 1 after a refused command line, a missing
// executable, a failed attach or download, or a fatal data-transfer or
// configuration error. Any other exception is reported, cleaned up after
// and passed on.
int Run_Main(int argc, const char *const *argv);
