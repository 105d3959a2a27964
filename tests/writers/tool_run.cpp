// SPDX-License-Identifier: MIT
#include "tool_run.h"

#include <cstdio>
#include <memory>

namespace quorvel::test {

ToolRun RunTool(const std::string& directory, const std::string& command) {
  // The braces make the redirection cover every command in the line, and && keeps them from
  // running if cd fails.
  const std::string line = "cd '" + directory + "' && { " + command + " ; } 2>&1";
  ToolRun run;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(line.c_str(), "r"), ::pclose);
  if (!pipe) return run;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) run.output.append(buffer, n);
  // Releasing first keeps the deleter from closing the pipe a second time.
  run.status = ::pclose(pipe.release());
  return run;
}

bool Installed(const std::string& tool) {
  return RunTool("/", "command -v " + tool + " > /dev/null").status == 0;
}

}  // namespace quorvel::test
