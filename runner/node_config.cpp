/*
 * Accepts the two multi-node option values and ignores them.
 */
#include "runner/node_config.h"

namespace Node_Config {

void Set_Local_Node(const std::string &) {}
void Set_Number_Of_Nodes(const std::string &) {}

} // namespace Node_Config
