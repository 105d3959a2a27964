// SPDX-License-Identifier: MIT
#include "tool_run.h"

#include <cstdio>
#include <memory>

namespace quorvel::test {

// Runs shell commands through a pipe, collects their output and finds numbers in such text.
ToolRun RunTool(const std::string& directory, const std::string& command) {
  // The braces make 2>&1 cover the whole of a command like "a ; b", not just b.
  const std::string line = "cd '" + directory + "' && { " + command + " ; } 2>&1";
  ToolRun run;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(line.c_str(), "r"), ::pclose);
  if (!pipe) return run;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe.get())) > 0) run.output.append(buffer, n);
  // release() keeps the deleter from closing the stream a second time.
  run.status = ::pclose(pipe.release());
  return run;
}

bool Installed(const std::string& tool) {
  return RunTool("/", "command -v " + tool + " > /dev/null").status == 0;
}

std::optional<double> LastNumberAfter(const std::string& text, const std::string& label) {
  const size_t at = text.rfind(label);
  if (at == std::string::npos) return std::nullopt;
  double value = 0.0;
  // %lf also accepts "-inf", which comes back as minus infinity, not as missing.
  if (std::sscanf(text.c_str() + at + label.size(), " %lf", &value) != 1) return std::nullopt;
  return value;
}

}  // namespace quorvel::test
