// SPDX-License-Identifier: MIT
// The markers in the picture of a file's ends: those that lie in a scan window, each with what
// the edit does to it.

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "job/trim_job.h"
#include "support/recording_host.h"
#include "support/settings_modes.h"
#include "support/temp_dir.h"
#include "support/wav_builder.h"

namespace quorvel {
namespace {

using Bytes = std::vector<uint8_t>;
using Kind = PictureMarker::Kind;
using Fate = PictureMarker::Fate;

}  // namespace

void PrintTo(const PictureMarker& marker, std::ostream* out) {
  *out << "{kind " << int(marker.kind) << ", fate " << int(marker.fate) << ", " << marker.start
       << ".." << marker.end << "}";
}

namespace {

void Put32(Bytes& bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

void PutText(Bytes& bytes, const char* text) {
  bytes.insert(bytes.end(), text, text + 4);
}

struct Point {
  uint32_t id;
  uint32_t position;
};

Bytes CuePayload(const std::vector<Point>& points) {
  Bytes cue;
  Put32(cue, static_cast<uint32_t>(points.size()));
  for (const Point& point : points) {
    Put32(cue, point.id);
    Put32(cue, point.position);
    PutText(cue, "data");
    Put32(cue, 0);
    Put32(cue, 0);
    Put32(cue, point.position);
  }
  return cue;
}

// One loop from `start` to `end` (both played).
Bytes SmplPayload(uint32_t start, uint32_t end) {
  Bytes smpl(28, 0);
  Put32(smpl, 1);  // loops
  Put32(smpl, 0);  // sampler data
  Put32(smpl, 7);  // the loop's identifier
  Put32(smpl, 0);  // type
  Put32(smpl, start);
  Put32(smpl, end);
  Put32(smpl, 0);
  Put32(smpl, 0);
  return smpl;
}

// A region of `length` frames from the cue point `id`.
Bytes AdtlPayload(uint32_t id, uint32_t length) {
  Bytes list;
  PutText(list, "adtl");
  PutText(list, "ltxt");
  Put32(list, 20);
  Put32(list, id);
  Put32(list, length);
  PutText(list, "rgn ");
  Put32(list, 0);
  Put32(list, 0);
  return list;
}

void AppendChunk(Bytes& to, const char* id, const Bytes& payload) {
  PutText(to, id);
  Put32(to, static_cast<uint32_t>(payload.size()));
  to.insert(to.end(), payload.begin(), payload.end());
}

constexpr int32_t kLead = 3000;  // zero frames the start cut takes
constexpr int32_t kTone = 180000;
constexpr int32_t kTrail = 2000;    // zero frames the end cut takes
constexpr int32_t kWindow = 88192;  // a 2-second scan window, whole slices
constexpr int32_t kFrames = kLead + kTone + kTrail;

// With 2-second scan windows: a cue point in each part of each window and one between them, a
// loop over the start cut, a region inside the start cut.
TEST(PictureMarkers, TheMarkersInTheWindowsWithWhatTheEditDoesToThem) {
  test::WavBuilder wav;
  wav.frames = test::ZeroFrames(kLead);
  test::Append(wav.frames, test::ToneFrames(kTone));
  test::Append(wav.frames, test::ZeroFrames(kTrail));
  AppendChunk(wav.trailing, "cue ",
              CuePayload({{1, 1000},                // in the start cut: to the start
                          {2, kLead},               // at the cut: moved
                          {3, 50000},               // in the start window, kept: moved
                          {4, 92000},               // between the windows
                          {5, kLead + kTone - 10},  // in the end window, kept
                          {6, kFrames - 5},         // in the end cut: to the end
                          {8, 200}}));              // a region's start, all in the cut
  AppendChunk(wav.trailing, "smpl", SmplPayload(2000, 5999));
  AppendChunk(wav.trailing, "LIST", AdtlPayload(8, 300));
  test::TempDir dir;
  const std::string path = dir.Write("markers.wav", wav.Bytes());
  TrimSettings settings = test::ShortWindowSettings();
  settings.keepMetadata = true;
  test::RecordingHost host;
  TrimJob job(host);
  ASSERT_TRUE(job.PreviewFile(path, settings));
  ASSERT_EQ(host.pictures.size(), 1u);
  const EndsPicture& picture = host.pictures[0];
  ASSERT_EQ(picture.start->length, kWindow);
  ASSERT_EQ(picture.end->firstFrame, kFrames - kWindow);
  EXPECT_EQ(picture.markers,
            (std::vector<PictureMarker>{
                {Kind::kCuePoint, Fate::kClamped, 1000, 1000},
                {Kind::kCuePoint, Fate::kKept, kLead, kLead},
                {Kind::kCuePoint, Fate::kKept, 50000, 50000},
                {Kind::kCuePoint, Fate::kKept, kLead + kTone - 10, kLead + kTone - 10},
                {Kind::kCuePoint, Fate::kClamped, kFrames - 5, kFrames - 5},
                {Kind::kCuePoint, Fate::kRemoved, 200, 200},  // with its region
                {Kind::kLoop, Fate::kClamped, 2000, 6000},
                {Kind::kRegion, Fate::kRemoved, 200, 500},
            }));

  // Without the tags kept, no marker is moved with the audio, and none is drawn.
  settings.keepMetadata = false;
  test::RecordingHost plain;
  TrimJob plainJob(plain);
  ASSERT_TRUE(plainJob.PreviewFile(path, settings));
  ASSERT_EQ(plain.pictures.size(), 1u);
  EXPECT_TRUE(plain.pictures[0].markers.empty());
}

}  // namespace
}  // namespace quorvel
