/*
 * Defines the single global settings record that run_options.h declares extern.
 */
#include "common/run_options.h"

Run_Options_Record Run_Options;
