// SPDX-License-Identifier: MIT
#include "settings/settings_location.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "settings/settings_file.h"
#include "support/temp_dir.h"
#include "support/working_directory.h"

namespace quorvel {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable (or removes it, for nothing) and puts it back afterwards.
class ScopedVariable {
 public:
  // The old value is copied into a std::string before Set runs, because setenv or unsetenv may
  // invalidate the pointer getenv returned. name_ keeps only the pointer, so the name must outlive
  // the object; the tests pass literals.
  ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    Set(value);
  }
  // A variable that was unset leaves old_ empty, so it is removed again instead of coming back as
  // an empty string.
  ~ScopedVariable() { Set(old_); }

 private:
  void Set(const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name_, value->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  const char* name_;
  std::optional<std::string> old_;
};

// The member order matters: cwd_ is built from work_'s path, so work_ must be declared first.
// Destruction runs in reverse, which ends cwd_ while work_ still exists.
class SettingsLocationTest : public ::testing::Test {
 protected:
  test::TempDir work_;
  test::TempDir home_;
  test::WorkingDirectory cwd_{work_.Path()};
};

TEST_F(SettingsLocationTest, FollowsTheConfigurationFolderOfTheUser) {
  const std::string xdg = home_.File("xdg");
  const std::string fromHome = home_.Path() + "/.config/quorvel/Quorvel.ini";
  const struct {
    std::optional<std::string> configHome;
    std::string expected;
  } cases[] = {
      {xdg, xdg + "/quorvel/Quorvel.ini"},
      {std::nullopt, fromHome},
      {"", fromHome},
      {"relative/config", fromHome},  // only an absolute path counts
  };
  // HOME stays fixed for the whole loop, while the variable inside it is restored after each case,
  // so no case sees the value of the one before.
  ScopedVariable home("HOME", home_.Path());
  for (const auto& c : cases) {
    ScopedVariable config("XDG_CONFIG_HOME", c.configHome);
    EXPECT_EQ(SettingsFilePath(), c.expected) << c.configHome.value_or("(unset)");
  }
}

TEST_F(SettingsLocationTest, TheWorkingDirectorysFileComesFirst) {
  ScopedVariable config("XDG_CONFIG_HOME", home_.File("xdg"));
  test::WriteFileBytes(work_.File("Quorvel.ini"), {});
  EXPECT_EQ(SettingsFilePath(), "./Quorvel.ini");
  fs::remove(work_.File("Quorvel.ini"));
  // nowhere.ini is never created, so an existence check that follows links would miss this one.
  fs::create_symlink("nowhere.ini", work_.File("Quorvel.ini"));  // a link counts as the file
  EXPECT_EQ(SettingsFilePath(), "./Quorvel.ini");
}

TEST_F(SettingsLocationTest, SaveCreatesTheUsersFolderAndLoadReadsItBack) {
  ScopedVariable config("XDG_CONFIG_HOME", std::nullopt);
  ScopedVariable home("HOME", home_.Path());
  TrimSettings settings = DefaultSettings();
  // Both values differ from the defaults, so a load that merely returned the defaults would fail
  // the comparison below.
  settings.normalize = true;
  settings.silenceLevel = 8;
  SaveSettingsFile(settings);
  const std::string saved = home_.Path() + "/.config/quorvel/Quorvel.ini";
  ASSERT_TRUE(fs::exists(saved));
  struct stat info {};
  ASSERT_EQ(::stat((home_.Path() + "/.config/quorvel").c_str(), &info), 0);
  // The mask drops the file type bits and leaves the permissions: access for the owner only.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_FALSE(fs::exists(work_.File("Quorvel.ini")));
  EXPECT_EQ(LoadSettingsFile(), settings);

  // A file in the working directory is read and written instead, and the user's stays as it is.
  test::WriteFileBytes(work_.File("Quorvel.ini"), {});
  // An empty file gives the plain defaults, although the user's file still holds normalize and
  // level 8, so the two files are not merged.
  EXPECT_EQ(LoadSettingsFile(), DefaultSettings());
  const std::vector<uint8_t> before = test::ReadFileBytes(saved);
  SaveSettingsFile(DefaultSettings());
  EXPECT_EQ(test::ReadFileBytes(saved), before);
  EXPECT_FALSE(test::ReadFileBytes(work_.File("Quorvel.ini")).empty());
}

TEST_F(SettingsLocationTest, AFolderThatCantBeMadeIsAWriteErrorNamingTheFile) {
  // A regular file stands where a folder is needed, so creating anything below it fails even for
  // root.
  test::WriteFileBytes(home_.File("file"), {});
  ScopedVariable config("XDG_CONFIG_HOME", home_.File("file/config"));
  try {
    SaveSettingsFile(DefaultSettings());
    ADD_FAILURE() << "no error";
  } catch (const SettingsWriteError& error) {
    EXPECT_EQ(error.what(), "Unable to write to " + home_.File("file/config/quorvel/Quorvel.ini"));
  }
  EXPECT_EQ(LoadSettingsFile(), DefaultSettings());
}

}  // namespace
}  // namespace quorvel
