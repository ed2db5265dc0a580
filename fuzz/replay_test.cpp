// Every seed and every input that once failed, through its target's function: a fault
// fixed stays fixed, without the fuzzing compiler.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "fuzz_targets.h"

namespace g2::fuzz {

// Shows a target by its name in test output.
void PrintTo(const TFuzzTarget& target, std::ostream* os) { *os << target.Name; }

namespace {

namespace fs = std::filesystem;

class FuzzReplay : public ::testing::TestWithParam<TFuzzTarget> {};

TEST_P(FuzzReplay, EverySeedAndEveryFormerFailureRunsClean) {
  const TFuzzTarget target = GetParam();
  int replayed = 0;
  for (const char* folder : {"corpus", "regression"}) {
    const fs::path dir = fs::path(G2_FUZZ_DIR) / folder / target.Name;
    if (!fs::is_directory(dir)) continue;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
      std::ifstream in(entry.path(), std::ios::binary);
      const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
      // A buffer of exactly the input's size, as the fuzzer gives it.
      const auto copy = std::make_unique<uint8_t[]>(bytes.size());
      std::copy(bytes.begin(), bytes.end(), copy.get());
      try {
        target.Entry(copy.get(), bytes.size());
      } catch (const std::exception& e) {
        ADD_FAILURE() << entry.path() << ": " << e.what();
      }
      ++replayed;
    }
  }
  EXPECT_GT(replayed, 0) << "no seeds for " << target.Name;
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay, ::testing::ValuesIn(kFuzzTargets),
                         [](const ::testing::TestParamInfo<TFuzzTarget>& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace g2::fuzz
