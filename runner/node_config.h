// The two multi-node options of the runner's command line; their values
// are accepted and change nothing.
#pragma once

#include <string>

namespace Node_Config {

void Set_Local_Node(const std::string &value);
void Set_Number_Of_Nodes(const std::string &value);

} // namespace Node_Config
