#include "common/prf_err.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include "common/decimal_image.h"

namespace Prf_Err {

void Put_CR(std::string_view s) {
  std::fwrite(s.data(), 1, s.size(), stdout);
  std::fputc('\r', stdout);
  std::fflush(stdout);
}

void Put_Line_CR(std::string_view s) {
  std::fwrite(s.data(), 1, s.size(), stdout);
  std::fputs("\r\n", stdout);
  std::fflush(stdout);
}

void Report(std::string_view s) {
  std::string line = "=> ";
  line.append(s);
  Put_Line_CR(line);
}

void Report_Unix(int n) { Put_Line_CR("UNIX says: " + Decimal_Image(n)); }

void Report_Errno() { Report_Unix(errno); }

} // namespace Prf_Err
