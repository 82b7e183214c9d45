/*
 * Holds the one hook set; Install replaces all of it by copying.
 */
#include "commands/data_collection_hooks.h"

namespace Data_Collection_Hooks {

namespace {
Hooks installed;
}

void Install(const Hooks &hooks) { installed = hooks; }

const Hooks &Installed() { return installed; }

} // namespace Data_Collection_Hooks
