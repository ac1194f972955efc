// The inputs kept in fuzz/regressions/ replayed on every build, with the
// same properties the fuzz targets check: each once broke one, so each is a
// fault that must not come back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "properties.h"

namespace skein {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> kept(const std::string& target) {
  std::vector<fs::path> out;
  const fs::path dir = fs::path(SKEIN_REGRESSIONS) / target;
  if (fs::is_directory(dir)) {
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) {
      if (e.is_regular_file()) out.push_back(e.path());
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The lex inputs, and both files of every diff input: a file that broke a
// comparison keeps the lexing properties too.
TEST(FuzzRegressions, LexInputsKeepTheirProperties) {
  for (const fs::path& p : kept("lex")) {
    SCOPED_TRACE(p.filename().string());
    EXPECT_EQ(fuzz::lexFaults(slurp(p)), "");
  }
  for (const fs::path& p : kept("diff")) {
    const std::string in = slurp(p);
    ASSERT_GE(in.size(), 3u) << "option bytes";
    const std::string_view rest = std::string_view(in).substr(3);
    const size_t cut = std::min(rest.find('\xFF'), rest.size());
    const std::string_view files[] = {
        rest.substr(0, cut), rest.substr(std::min(cut + 1, rest.size()))};
    for (int k = 0; k < 2; ++k) {
      SCOPED_TRACE(p.filename().string() + (k == 0 ? " first" : " second"));
      EXPECT_EQ(fuzz::lexFaults(files[k]), "");
    }
  }
}

TEST(FuzzRegressions, DiffInputsKeepTheirProperties) {
  const std::vector<fs::path> inputs = kept("diff");
  // The folder is found: a wrong path must not pass as an empty replay.
  ASSERT_FALSE(inputs.empty()) << SKEIN_REGRESSIONS;
  for (const fs::path& p : inputs) {
    SCOPED_TRACE(p.filename().string());
    EXPECT_EQ(fuzz::diffFaults(slurp(p)), "");
  }
}

}  // namespace
}  // namespace skein
