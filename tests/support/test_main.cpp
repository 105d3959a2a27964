// SPDX-License-Identifier: MIT
// The main of every googletest program of the project: googletest's own, and a line for each
// skipped test with its reason in the file that QUORVEL_SKIP_LOG names, so that `make test`
// can list the skips and why after the run (ctest shows a test's output only when it fails).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

namespace {

class SkipLog : public testing::EmptyTestEventListener {
 public:
  explicit SkipLog(std::string path) : path_(std::move(path)) {}

  void OnTestEnd(const testing::TestInfo& test) override {
    const testing::TestResult& result = *test.result();
    if (!result.Skipped()) return;
    std::string line = std::string(test.test_suite_name()) + "." + test.name() + ": ";
    line += Reason(result);
    line += '\n';
    // One write in append mode: the lines of test programs that ctest runs at once stay whole.
    const int fd = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      std::perror(("cannot write the skip log " + path_).c_str());
    }
    if (fd >= 0) ::close(fd);
  }

 private:
  // The skip's message on one line.
  static std::string Reason(const testing::TestResult& result) {
    std::string reason;
    for (int i = 0; i < result.total_part_count(); ++i) {
      const testing::TestPartResult& part = result.GetTestPartResult(i);
      if (part.skipped() && part.message() != nullptr) reason += part.message();
    }
    for (char& c : reason) {
      if (c == '\n') c = ' ';
    }
    return reason.empty() ? "no reason given" : reason;
  }

  std::string path_;
};

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const char* skipLog = std::getenv("QUORVEL_SKIP_LOG");
  if (skipLog != nullptr && *skipLog != '\0') {
    testing::UnitTest::GetInstance()->listeners().Append(new SkipLog(skipLog));
  }
  return RUN_ALL_TESTS();
}
