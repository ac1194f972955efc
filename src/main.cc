#include "main.h"

namespace skein {
int run(const std::vector<std::string>&) { return 2; }
}  // namespace skein
