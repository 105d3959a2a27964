// SPDX-License-Identifier: MIT
#include "gui_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <vector>

// Where the window module is installed, relative to the program's directory (set by CMake from
// the GNU install directories); "../lib/quorvel" when built without it.
#ifndef QUORVEL_GUI_MODULE_DIR
#define QUORVEL_GUI_MODULE_DIR "../lib/quorvel"
#endif

namespace quorvel {
namespace {

using GuiMainFunction = int (*)(int, char**, const CommandLine*);

std::string ExecutableDirectory() {
  std::vector<char> buffer(4096);
  const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (length <= 0 || static_cast<size_t>(length) >= buffer.size()) return ".";
  const std::string path(buffer.data(), static_cast<size_t>(length));
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string ModuleDirectory(const std::string& executableDirectory) {
  const std::string installed = QUORVEL_GUI_MODULE_DIR;
  return installed.starts_with('/') ? installed : executableDirectory + "/" + installed;
}

std::string LastDlError() {
  const char* text = ::dlerror();
  return text != nullptr ? text : "unknown error";
}

// The first candidate that loads. When none does, the error is that of the first one that
// exists (a module that is there but can't be loaded), else that of the first one.
void* OpenModule(std::string& error) {
  const std::string directory = ExecutableDirectory();
  const std::string candidates[] = {directory + "/libquorvel_gui.so",
                                    ModuleDirectory(directory) + "/libquorvel_gui.so"};
  bool haveExisting = false;
  for (const std::string& candidate : candidates) {
    if (void* handle = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL)) return handle;
    const bool exists = ::access(candidate.c_str(), F_OK) == 0;
    if (error.empty() || (exists && !haveExisting)) error = LastDlError();
    haveExisting = haveExisting || exists;
  }
  return nullptr;
}

}  // namespace

std::optional<int> RunGuiModule(int argc, char** argv, const CommandLine& command,
                                std::string& error) {
  error.clear();
  void* module = OpenModule(error);
  if (module == nullptr) return std::nullopt;
  // The module stays loaded until the program ends: Qt keeps handlers that run at exit.
  const auto guiMain = reinterpret_cast<GuiMainFunction>(::dlsym(module, "QuorvelGuiMain"));
  if (guiMain == nullptr) {
    error = LastDlError();
    return std::nullopt;
  }
  return guiMain(argc, argv, &command);
}

}  // namespace quorvel
