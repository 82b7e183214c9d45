// The host's name services as a test wants them: the linker hands the test
// program's gethostname and gethostbyname to wrappers (--wrap), which pass
// every call through unless a test has set the next answer.
#pragma once

#include <string>
#include <vector>

namespace host_name_services {

// The next gethostname fails.
void Fail_Next_Host_Name();
// The next gethostbyname finds no host.
void Fail_Next_Lookup();
// The next gethostbyname finds the host with these internet addresses
// (dotted quads), in this order.
void Answer_Next_Lookup(const std::vector<std::string> &addresses);

} // namespace host_name_services
