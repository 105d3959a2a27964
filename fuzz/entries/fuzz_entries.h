// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace quorvel::fuzz {

// The fuzz entry points. Each runs one input through the program and checks what the program
// promises about it; a broken promise goes to the failure handler (fuzz_check.h). The libFuzzer
// targets and the replay test call the same functions.

// The bytes are a WAV file: Open, read every frame, measure the peak, close unchanged; then Open
// and Commit with nothing changed.
void FuzzWavOpen(const uint8_t* data, size_t size);

// 8 control bytes (settings, and how to lengthen the file past the scan windows), then the bytes
// of a WAV file: a whole AnalyzeFile + ApplyPlan on it.
void FuzzTrimJob(const uint8_t* data, size_t size);

// The bytes are ./Quorvel.ini: LoadSettingsFile, then a save and a second load.
void FuzzSettingsFile(const uint8_t* data, size_t size);

// The bytes are command-line words separated by NUL bytes: ParseCommandLine, then RunBatch in a
// directory of a few small files.
void FuzzCommandLine(const uint8_t* data, size_t size);

struct FuzzTarget {
  const char* name;  // the folder of its corpus and regressions, and the fuzzer's name
  void (*Run)(const uint8_t* data, size_t size);
};

std::span<const FuzzTarget> FuzzTargets();

}  // namespace quorvel::fuzz
