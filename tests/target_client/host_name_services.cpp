/*
 * Replaces the test program's gethostname and gethostbyname with wrappers that call the real
 * functions through their __real_ names unless a test has armed a one-shot answer. The
 * host_name_services functions arm that answer: a failing host name, a lookup that finds no host,
 * or a lookup answered from addresses kept in this file's static hostent. Each wrapper reads and
 * then clears its flag before answering, so an armed answer covers exactly one call and later
 * calls pass through again.
 */
#include "host_name_services.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <stdexcept>

extern "C" int __real_gethostname(char *name, std::size_t size);
extern "C" hostent *__real_gethostbyname(const char *name);

namespace {

// Cap on the addresses one given answer can hold; Answer_Next_Lookup throws invalid_argument above
// it.
constexpr std::size_t Most_Addresses = 4;

enum class Lookup { Passed_Through, No_Host, Given_Addresses };

bool fail_host_name = false;
Lookup next_lookup = Lookup::Passed_Through;

// The answer of a lookup with given addresses; plain storage, as the C
// library's own answer is.
std::array<in_addr, Most_Addresses> addresses{};
// One slot more than the addresses, so the list always ends in a null pointer, which is how
// h_addr_list marks its end.
std::array<char *, Most_Addresses + 1> address_list{};
hostent given{};

} // namespace

extern "C" int __wrap_gethostname(char *name, std::size_t size) {
  if (fail_host_name) {
    fail_host_name = false;
    errno = ENAMETOOLONG;
    return -1;
  }
  return __real_gethostname(name, size);
}

extern "C" hostent *__wrap_gethostbyname(const char *name) {
  // The choice is copied and reset before answering, so even a No_Host answer affects only this
  // one call.
  const Lookup lookup = next_lookup;
  next_lookup = Lookup::Passed_Through;
  switch (lookup) {
  case Lookup::No_Host:
    h_errno = HOST_NOT_FOUND;
    return nullptr;
  case Lookup::Given_Addresses:
    // h_name is the caller's own string, not a copy, so it stays valid only as long as the
    // caller's name does.
    given.h_name = const_cast<char *>(name);
    return &given;
  case Lookup::Passed_Through:
    break;
  }
  return __real_gethostbyname(name);
}

namespace host_name_services {

void Fail_Next_Host_Name() { fail_host_name = true; }

void Fail_Next_Lookup() { next_lookup = Lookup::No_Host; }

void Answer_Next_Lookup(const std::vector<std::string> &dotted) {
  if (dotted.size() > Most_Addresses)
    throw std::invalid_argument("too many addresses");
  // Clearing first lets a shorter answer follow a longer one: after four addresses, an answer of
  // one leaves slots 1 to 4 null, so the list ends after its single entry.
  address_list.fill(nullptr);
  for (std::size_t i = 0; i < dotted.size(); ++i) {
    // inet_aton gives 0 for text that is not an address; next_lookup is set only after every entry
    // has parsed.
    if (::inet_aton(dotted[i].c_str(), &addresses[i]) == 0)
      throw std::invalid_argument("not an address: " + dotted[i]);
    address_list[i] = reinterpret_cast<char *>(&addresses[i]);
  }
  // Starting from an empty hostent drops the previous answer's h_name, and leaves h_aliases null.
  given = hostent{};
  given.h_addrtype = AF_INET;
  given.h_length = sizeof(in_addr);
  given.h_addr_list = address_list.data();
  next_lookup = Lookup::Given_Addresses;
}

} // namespace host_name_services
