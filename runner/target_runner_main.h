// The whole of target_runner: the modules' start-up, the main flow, and the
// end of the process.
#pragma once

// Called first in main. Gives the process exit status. An exception that
// the main flow lets escape is named on standard error and gives
// Unhandled_Exception_Status.
int Target_Runner_Main(int argc, char **argv);
