// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "fuzz_entries.h"
#include "support/temp_dir.h"

namespace quorvel::fuzz {
namespace {

namespace fs = std::filesystem;

// A broken promise of an entry, as an exception, so that one bad input fails its test and the
// others still run.
class BrokenPromise : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

[[noreturn]] void ThrowBrokenPromise(const std::string& what) {
  throw BrokenPromise(what);
}

std::vector<fs::path> InputsIn(const fs::path& folder) {
  std::vector<fs::path> inputs;
  if (!fs::is_directory(folder)) return inputs;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file()) inputs.push_back(entry.path());
  }
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

}  // namespace

// The target's name in test listings (and so in ctest's test names).
void PrintTo(const FuzzTarget& target, std::ostream* out) {
  *out << target.name;
}

namespace {

class FuzzReplay : public testing::TestWithParam<FuzzTarget> {
 protected:
  void SetUp() override { SetFailureHandler(ThrowBrokenPromise); }
  void TearDown() override { SetFailureHandler(nullptr); }

  // Runs every input of the folder; returns how many there were.
  size_t ReplayFolder(const fs::path& folder) {
    const std::vector<fs::path> inputs = InputsIn(folder);
    for (const fs::path& input : inputs) {
      const std::vector<uint8_t> bytes = test::ReadFileBytes(input.string());
      try {
        GetParam().Run(bytes.data(), bytes.size());
      } catch (const std::exception& error) {
        ADD_FAILURE() << input.string() << ": " << error.what();
      }
    }
    return inputs.size();
  }
};

const fs::path kFuzzDir = QUORVEL_FUZZ_DIR;

TEST_P(FuzzReplay, SeedCorpus) {
  const size_t count = ReplayFolder(kFuzzDir / "corpus" / GetParam().name);
  EXPECT_GT(count, 0u) << "no seed inputs for " << GetParam().name << " (run fuzz/make_corpus)";
}

// Inputs that once broke a promise (a crash, a timeout or a failed check found by fuzzing).
TEST_P(FuzzReplay, Regressions) {
  ReplayFolder(kFuzzDir / "regressions" / GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzReplay,
                         testing::ValuesIn(FuzzTargets().begin(), FuzzTargets().end()),
                         [](const testing::TestParamInfo<FuzzTarget>& paramInfo) {
                           return std::string(paramInfo.param.name);
                         });

}  // namespace
}  // namespace quorvel::fuzz
