// quorvel_edit MODE FILE: the normalize + compact edit of `quorvel -N -C FILE`, as bench/compare
// times it. MODE "unjournaled" runs the analysis and then the edit without a journal, as the
// program did before edits were journaled; "journaled" and "journaled-synced" run the program's
// own job (the latter with "safe against power loss" on).

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "engine/wav_file.h"
#include "job/quiet_host.h"
#include "job/trim_job.h"
#include "settings/trim_settings.h"

namespace {

// The edit as ApplyPlan made it before the journal: cuts, pass, truncation, commit.
void EditUnjournaled(const std::string& path, const quorvel::TrimSettings& settings) {
  quorvel::QuietHost host;
  quorvel::TrimPlan plan;
  {
    quorvel::TrimJob job(host);
    if (!job.AnalyzeFile(path, settings)) return;
    plan = job.Plan();
  }  // closes the file unchanged
  quorvel::WavFile wav;
  if (wav.Open(path) != quorvel::OpenResult::kOk) return;
  const int32_t endCut = wav.Frames() - plan.endPos;
  wav.SkipStart(plan.startCut);
  wav.CutEnd(endCut);
  wav.AppendSilence(plan.padFrames);
  wav.RewriteData(true, quorvel::NormalizeLevels()[settings.normalizeLevel]);
  wav.TruncateAfterData();
  wav.Commit();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: quorvel_edit unjournaled|journaled|journaled-synced FILE\n");
    return 2;
  }
  quorvel::TrimSettings settings = quorvel::DefaultSettings();
  settings.normalize = true;
  settings.compactFile = true;
  settings.safeAgainstPowerLoss = std::strcmp(argv[1], "journaled-synced") == 0;
  try {
    if (std::strcmp(argv[1], "unjournaled") == 0) {
      EditUnjournaled(argv[2], settings);
    } else {
      quorvel::QuietHost host;
      quorvel::TrimJob job(host);
      job.ProcessFile(argv[2], settings);
    }
  } catch (const std::exception& error) {
    std::fprintf(stderr, "quorvel_edit: %s\n", error.what());
    return 1;
  }
  return 0;
}
