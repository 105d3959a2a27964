// SPDX-License-Identifier: MIT
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// `quorvel --recover JOURNAL FILE`: finishes the interrupted edit that JOURNAL records on FILE,
// where its start could not show that FILE is the journal's own (a disk mounted again under
// another device number); FILE's content is checked against the journal first. The entry goes
// to `out`. The exit status when the words are such a command (0: finished, 1: not, 2: a bad
// --recover command line, or a JOURNAL that is no journal file, FILE then left unopened); nothing
// when they are not.
std::optional<int> RunRecoverCommand(const std::vector<std::string>& words, std::FILE* out,
                                     std::FILE* err);

}  // namespace quorvel
