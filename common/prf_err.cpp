#include "common/prf_err.h"

#include <cerrno>
#include <string>

#include "common/console_output.h"
#include "common/decimal_image.h"

namespace Prf_Err {

// Each line goes out in one piece with its ending.
void Put_CR(std::string_view s) { Console_Output::Put(std::string(s) + '\r'); }

void Put_Line_CR(std::string_view s) {
  Console_Output::Put(std::string(s) + "\r\n");
}

void Report(std::string_view s) {
  std::string line = "=> ";
  line.append(s);
  Put_Line_CR(line);
}

void Report_Unix(int n) { Put_Line_CR("UNIX says: " + Decimal_Image(n)); }

void Report_Errno() { Report_Unix(errno); }

} // namespace Prf_Err
