// SPDX-License-Identifier: MIT
#include "job/loudness_report.h"

#include "platform/number_format.h"
#include "settings/trim_settings.h"

namespace quorvel {
namespace {

// One decimal, "+" before a value above 0 where `signed` asks for it.
std::string Decibels(double value, bool sign) {
  // The sign is decided on the rounded text, not on the value: 0.04 becomes "0.0", in which the
  // search finds no digit but zeros, so it gets no "+", while 0.06 becomes "+0.1". The comma in
  // the search set covers a decimal comma.
  std::string text = FormatFixed(value, 1);
  if (sign && value > 0 && text.find_first_not_of("0.,-") != std::string::npos) {
    text.insert(text.begin(), '+');
  }
  return text;
}

std::string Lufs(double value) {
  return Decibels(value, false) + " LUFS";
}

std::string Dbtp(double value) {
  return Decibels(value, true) + " dBTP";
}

std::string CeilingText(double ceilingDbtp) {
  return "the true-peak ceiling of " + Dbtp(ceilingDbtp) + " allows no more";
}

// "Loudness -19.5 LUFS and true peak -4.2 dBTP": the reading before any gain.
std::string ReadingText(const LoudnessFacts& facts) {
  return "Loudness " + Lufs(facts.lufsBefore) + " and true peak " + Dbtp(facts.truePeakBefore);
}

// The reading, and where the gain takes it.
std::string BeforeAndAfter(const LoudnessFacts& facts, const ReportWording& w) {
  return ReadingText(facts) + w.loudnessBefore + Lufs(facts.lufsAfter) + " and " +
         Dbtp(facts.truePeakAfter) + " after";
}

void AddNormalizationLines(const TrimPlan& plan, const ReportWording& w,
                           std::vector<std::string>& lines) {
  const LoudnessFacts& facts = plan.loudness;
  // This has to come first: without a measurable loudness, lufsBefore is no finite number, and the
  // lines below would print it.
  if (!facts.measurable) {
    lines.push_back(std::string(w.loudnessNotNormalized) +
                    "nothing of the audio reaches the loudness gates (silence, or less than 0.4 s "
                    "of sound).");
    return;
  }
  // LoudnessTargetText takes whole LUFS, so the cast drops a fraction if there is one: -16.0
  // becomes -16.
  const std::string target =
      "the target of " + LoudnessTargetText(static_cast<int32_t>(facts.targetLufs));
  // An album's line says what the album's gain reaches and why.
  if (plan.album.member) {
    // The target and the ceiling are left out here, because LoudnessLines adds AlbumLine for the
    // same plan, which gives the reason for the shared gain.
    lines.push_back((plan.normalization.due ? BeforeAndAfter(facts, w) : ReadingText(facts)) + ".");
    return;
  }
  if (plan.normalization.due) {
    lines.push_back(BeforeAndAfter(facts, w) + ", for " + target + ".");
    // A limited gain still changes the file but stops short of the target. From -19.5 LUFS with a
    // target of -16, a gain of 2.2 dB ends at -17.3, and this second line says why.
    if (facts.ceilingLimited) {
      lines.push_back(w.loudnessReached + Lufs(facts.lufsAfter) + ": " +
                      CeilingText(facts.ceilingDbtp) + ".");
    }
    return;
  }
  // No gain is due for one of two reasons: the ceiling leaves no room for one, or the loudness is
  // already close enough to the target.
  lines.push_back(
      ReadingText(facts) + ": " +
      (facts.ceilingLimited ? CeilingText(facts.ceilingDbtp) : "within 0.5 LU of " + target) + ".");
}

// Tags to write measure the loudness without a loudness normalization: where a peak
// normalization's gain takes it.
std::string MeasuredLine(const TrimPlan& plan, const ReportWording& w) {
  const LoudnessFacts& facts = plan.loudness;
  // As in the normalization lines, a loudness that can't be measured is explained in words and
  // never printed as a number.
  if (!facts.measurable) {
    return "No loudness: nothing of the audio reaches the loudness gates (silence, or less than "
           "0.4 s of sound).";
  }
  return (plan.normalization.due ? BeforeAndAfter(facts, w) : ReadingText(facts)) + ".";
}

// Describes the album in one of three ways: by loudness when that decided the gain, by highest
// peak when a normalization was requested without it, and otherwise by its loudness alone, with no
// word about a gain.
std::string AlbumLine(const TrimPlan& plan, const ReportWording& w) {
  const AlbumFacts& album = plan.album;
  std::string line =
      "Album of " + std::to_string(album.files) + (album.files == 1 ? " file: " : " files: ");
  // Built ahead of the branches because two of them may append it; it is dropped when the album
  // needs no gain.
  std::string gain = ", one gain of " + Decibels(album.gainDb, true) + "dB" + w.albumGainFor;
  if (album.byLoudness) {
    line += "loudness " + Lufs(album.lufs) + " together, highest true peak " + Dbtp(album.peakDb);
    // The bracket shows where the limited gain takes the whole album: -18.0 LUFS with a gain of
    // 1.5 dB gives -16.5 LUFS, followed by the ceiling that stopped it there.
    if (album.needed && plan.loudness.ceilingLimited) {
      gain += " (" + Lufs(album.lufs + album.gainDb) + ": " +
              CeilingText(plan.loudness.ceilingDbtp) + ")";
    }
    line += album.needed ? gain : ", already within 0.5 LU of the target";
  } else if (plan.normalization.requested) {
    line += "highest peak " + Decibels(album.peakDb, true) + " dBFS";
    line += album.needed ? gain : ", already at the level";
  } else {
    line += "loudness " + Lufs(album.lufs) + " together";
  }
  // Files that could not be measured are named apart, since album.files counts only those measured
  // together.
  if (album.leftOut > 0) {
    line += "; " + std::to_string(album.leftOut) +
            (album.leftOut == 1 ? " file left out" : " files left out");
  }
  return line + ".";
}

}  // namespace

std::string LoudnessTargetText(int32_t lufs) {
  std::string text = std::to_string(lufs) + " LUFS";
  // A value that matches no entry of kLoudnessTargets keeps its bare number, so the text is
  // complete for targets outside the list too.
  for (const LoudnessTargetChoice& choice : kLoudnessTargets) {
    if (choice.lufs == lufs) text += std::string(" (") + choice.standard + ")";
  }
  return text;
}

std::vector<std::string> LoudnessLines(const TrimPlan& plan, const ReportWording& w) {
  std::vector<std::string> lines;
  // A normalizing plan takes the first branch even if it is also marked as measured, so the
  // reading is not printed twice. The album line and the true-peak line are decided independently
  // and follow in this order.
  if (plan.loudness.normalizing) {
    AddNormalizationLines(plan, w, lines);
  } else if (plan.loudness.measured) {
    lines.push_back(MeasuredLine(plan, w));
  }
  if (plan.album.member) lines.push_back(AlbumLine(plan, w));
  // Over() holds only for a checked peak above 0 dBTP, which is why the "+" below can be written
  // as fixed text.
  if (plan.truePeakCheck.Over()) {
    // Two decimals: an over of a hundredth of a decibel is one still.
    lines.push_back(
        std::string(w.truePeakAfter) + "+" + FormatFixed(plan.truePeakCheck.truePeakAfter, 2) +
        " dBTP" + ": an MP3 or AAC encoder may clip it; choose a level of " +
        Decibels(plan.truePeakCheck.lowerLevelDb, false) + "dB or lower, or the loudness mode.");
  }
  return lines;
}

}  // namespace quorvel
