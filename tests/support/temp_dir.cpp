// SPDX-License-Identifier: MIT
#include "support/temp_dir.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <system_error>

namespace quorvel::test {
namespace {

// Whether this user can create a file in `folder` (a folder may exist and still refuse us: a
// chroot's or a container's /dev/shm).
bool CanCreateFilesIn(const std::string& folder) {
  std::string probe = folder + "/quorvel-test-probe-XXXXXX";
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

// Test programs that write many megabytes get QUORVEL_TEST_TMPFS (a tmpfs) from their CMake
// folder: their temporary files go there when this user can create files in it, else to the
// system's temp folder. Set before anything below asks for the temp folder; TMPDIR carries the
// choice to the programs the tests start as well.
struct TempFolderChoice {
  TempFolderChoice() {
    const char* tmpfs = std::getenv("QUORVEL_TEST_TMPFS");
    if (tmpfs != nullptr && *tmpfs != '\0' && CanCreateFilesIn(tmpfs)) {
      ::setenv("TMPDIR", tmpfs, 1);
    }
  }
};

const TempFolderChoice kTempFolderChoice;

// A fresh folder in the temp folder, named `prefix` and six random characters; a failure names
// the folder and the reason.
std::string MakeTempFolder(const std::string& prefix) {
  std::error_code error;
  const std::filesystem::path base = std::filesystem::temp_directory_path(error);
  if (error) throw std::system_error(error, "no temp folder for the tests (TMPDIR)");
  const std::string pattern = (base / (prefix + "XXXXXX")).string();
  std::string path = pattern;
  if (::mkdtemp(path.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "cannot make the folder " + pattern);
  }
  return path;
}

// No test reads or writes the user's own settings: for the whole test process the user's
// configuration folder is a fresh folder of its own, removed at the end.
class IsolatedConfigHome {
 public:
  IsolatedConfigHome() : path_(MakeTempFolder("quorvel-test-config-")) {
    ::setenv("XDG_CONFIG_HOME", path_.c_str(), 1);
  }
  ~IsolatedConfigHome() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

const IsolatedConfigHome kConfigHome;

// Each test process keeps the journals of its edits in a state folder of its own, so that no
// test sees another's and none writes to the user's.
struct StateHome {
  StateHome() : dir(std::make_unique<TempDir>()) {
    ::setenv("XDG_STATE_HOME", dir->Path().c_str(), 1);
  }
  std::unique_ptr<TempDir> dir;
};

const StateHome stateHome;

}  // namespace

const std::string& TestConfigHome() {
  return kConfigHome.Path();
}

TempDir::TempDir() : path_(MakeTempFolder("quorvel-test-")) {}

TempDir::~TempDir() {
  std::error_code ignored;
  // Give everything write permission back so that read-only fixtures can be removed.
  for (auto& entry : std::filesystem::recursive_directory_iterator(path_, ignored)) {
    std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

void ClearJournals() {
  std::error_code ignored;
  std::filesystem::remove_all(stateHome.dir->File("quorvel"), ignored);
}

std::vector<std::string> JournalNames() {
  std::vector<std::string> names;
  std::error_code error;
  for (const auto& entry :
       std::filesystem::directory_iterator(stateHome.dir->File("quorvel"), error)) {
    const std::string name = entry.path().filename();
    if (name.find(".journal") != std::string::npos) names.push_back(name);
  }
  return names;
}

std::string TempDir::Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
  const std::string path = File(name);
  WriteFileBytes(path, bytes);
  return path;
}

std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::vector<uint8_t> bytes(static_cast<size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!in) throw std::runtime_error("cannot read " + path);
  return bytes;
}

void WriteFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFileText(const std::string& path) {
  const std::vector<uint8_t> bytes = ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

void WriteFileText(const std::string& path, const std::string& text) {
  WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

}  // namespace quorvel::test
