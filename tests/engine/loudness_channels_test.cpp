// SPDX-License-Identifier: MIT
#include "engine/loudness_channels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quorvel {
namespace {

using C = LoudnessChannel;

// The speaker bits of a WAVE channel mask (WAVEFORMATEXTENSIBLE), spelled out.
constexpr uint32_t kFL = 0x1, kFR = 0x2, kFC = 0x4, kLFE = 0x8, kBL = 0x10, kBR = 0x20, kBC = 0x100,
                   kSL = 0x200, kSR = 0x400, kTFL = 0x1000, kTFR = 0x4000, kTBL = 0x8000,
                   kTBR = 0x20000;

// One row of the table. The name only labels failures; channels, mask and mono are the arguments
// of the call, and roles is the whole expected answer in channel order.
struct RoleCase {
  std::string name;
  // Also the length that roles must have: where the mask names too few speakers, the row spells
  // out the rest as kUnplaced.
  int32_t channels;
  // 0 stands for no mask, and the expected layout then follows from the channel count. Otherwise
  // the set bits go to the channels from the lowest up: kLFE | kFC is 0xC, so channel 0 is the
  // centre (0x4) and channel 1 the LFE (0x8).
  uint32_t mask;
  // Decides between kMono and kDualMono, so it matters only in the rows of one channel; the others
  // pass kSingleChannel.
  MonoMeasure mono;
  std::vector<LoudnessChannel> roles;
};

// The rows without a mask show that the layout is picked by count and isn't a prefix of 5.1: four
// channels end in a surround pair, not in centre and LFE. The rows with a mask show that a role
// can depend on the other bits: kBL and kBR are the surround pair on their own, but the back pair
// once kSL and kSR are set too.
TEST(LoudnessChannels, EachChannelGetsTheRoleOfItsPlace) {
  const MonoMeasure single = MonoMeasure::kSingleChannel;
  const RoleCase cases[] = {
      {.name = "mono", .channels = 1, .mask = 0, .mono = single, .roles = {C::kMono}},
      {.name = "mono as dual mono",
       .channels = 1,
       .mask = 0,
       .mono = MonoMeasure::kDualMono,
       .roles = {C::kDualMono}},
      // One channel is mono whatever its mask says, LFE included.
      {.name = "mono marked LFE", .channels = 1, .mask = kLFE, .mono = single, .roles = {C::kMono}},
      {.name = "stereo",
       .channels = 2,
       .mask = 0,
       .mono = single,
       .roles = {C::kFrontLeft, C::kFrontRight}},
      {.name = "three without a mask",
       .channels = 3,
       .mask = 0,
       .mono = single,
       .roles = {C::kFrontLeft, C::kFrontRight, C::kFrontCenter}},
      {.name = "quad without a mask",
       .channels = 4,
       .mask = 0,
       .mono = single,
       .roles = {C::kFrontLeft, C::kFrontRight, C::kSurroundLeft, C::kSurroundRight}},
      {.name = "5.0 without a mask",
       .channels = 5,
       .mask = 0,
       .mono = single,
       .roles = {C::kFrontLeft, C::kFrontRight, C::kFrontCenter, C::kSurroundLeft,
                 C::kSurroundRight}},
      {.name = "5.1 without a mask",
       .channels = 6,
       .mask = 0,
       .mono = single,
       .roles = {C::kFrontLeft, C::kFrontRight, C::kFrontCenter, C::kLowFrequency, C::kSurroundLeft,
                 C::kSurroundRight}},
      {.name = "5.1 with the back pair",
       .channels = 6,
       .mask = kFL | kFR | kFC | kLFE | kBL | kBR,
       .mono = single,
       .roles = {C::kFrontLeft, C::kFrontRight, C::kFrontCenter, C::kLowFrequency, C::kSurroundLeft,
                 C::kSurroundRight}},
      {.name = "5.1 with the side pair",
       .channels = 6,
       .mask = kFL | kFR | kFC | kLFE | kSL | kSR,
       .mono = single,
       .roles = {C::kFrontLeft, C::kFrontRight, C::kFrontCenter, C::kLowFrequency, C::kSideLeft,
                 C::kSideRight}},
      // With the side pair beside it, the back pair is the one behind (M+-135).
      {.name = "7.1",
       .channels = 8,
       .mask = kFL | kFR | kFC | kLFE | kBL | kBR | kSL | kSR,
       .mono = single,
       .roles = {C::kFrontLeft, C::kFrontRight, C::kFrontCenter, C::kLowFrequency, C::kBackLeft,
                 C::kBackRight, C::kSideLeft, C::kSideRight}},
      {.name = "7.1.4",
       .channels = 12,
       .mask = kFL | kFR | kFC | kLFE | kBL | kBR | kSL | kSR | kTFL | kTFR | kTBL | kTBR,
       .mono = single,
       .roles = {C::kFrontLeft, C::kFrontRight, C::kFrontCenter, C::kLowFrequency, C::kBackLeft,
                 C::kBackRight, C::kSideLeft, C::kSideRight, C::kTopFrontLeft, C::kTopFrontRight,
                 C::kTopBackLeft, C::kTopBackRight}},
      {.name = "4.0",
       .channels = 4,
       .mask = kFL | kFR | kFC | kBC,
       .mono = single,
       .roles = {C::kFrontLeft, C::kFrontRight, C::kFrontCenter, C::kBackCenter}},
      {.name = "eight without a mask: 5.1, then unplaced",
       .channels = 8,
       .mask = 0,
       .mono = single,
       .roles = {C::kFrontLeft, C::kFrontRight, C::kFrontCenter, C::kLowFrequency, C::kSurroundLeft,
                 C::kSurroundRight, C::kUnplaced, C::kUnplaced}},
      {.name = "fewer mask bits than channels",
       .channels = 3,
       .mask = kFL | kFR,
       .mono = single,
       .roles = {C::kFrontLeft, C::kFrontRight, C::kUnplaced}},
      {.name = "more mask bits than channels",
       .channels = 2,
       .mask = kFL | kFR | kFC | kLFE,
       .mono = single,
       .roles = {C::kFrontLeft, C::kFrontRight}},
      {.name = "bits past the defined speakers",
       .channels = 2,
       .mask = 0x40000 | 0x80000000,
       .mono = single,
       .roles = {C::kUnplaced, C::kUnplaced}},
      // The mask's order is its bits' order, not the order in which the writer thought of them.
      {.name = "centre and LFE only",
       .channels = 2,
       .mask = kLFE | kFC,
       .mono = single,
       .roles = {C::kFrontCenter, C::kLowFrequency}},
  };
  for (const RoleCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Comparing whole vectors checks length and order as well as the roles: two channels with four
    // mask bits must give exactly two roles. As an EXPECT, a failing row doesn't keep the later
    // ones from running.
    EXPECT_EQ(LoudnessChannelsOf(c.channels, c.mask, c.mono), c.roles);
  }
}

// The highest count taken. The first six channels are laid out as 5.1 and the other 26 get
// kUnplaced, so there is still one role per channel.
TEST(LoudnessChannels, ThirtyTwoChannelsWithoutAMaskAreAllRoled) {
  // Dual mono is asked for on purpose: with more than one channel it must not change the roles
  // checked below.
  const std::vector<LoudnessChannel> roles = LoudnessChannelsOf(32, 0, MonoMeasure::kDualMono);
  // An ASSERT, since the lines below index up to 31 and would read past the end of a shorter
  // vector.
  ASSERT_EQ(roles.size(), 32u);
  // Indices 5 and 6 are the two sides of the boundary: the last channel of 5.1 and the first one
  // past it.
  EXPECT_EQ(roles[5], C::kSurroundRight);
  EXPECT_EQ(roles[6], C::kUnplaced);
  EXPECT_EQ(roles[31], C::kUnplaced);
}

// 0 and 33 are the nearest counts outside 1 to 32, whose two ends the tests above cover.
// EXPECT_THROW also accepts a class derived from std::logic_error, such as std::invalid_argument.
TEST(LoudnessChannels, AChannelCountOutsideTheTakenOnesIsAProgrammingError) {
  EXPECT_THROW(LoudnessChannelsOf(0, 0, MonoMeasure::kSingleChannel), std::logic_error);
  EXPECT_THROW(LoudnessChannelsOf(33, 0, MonoMeasure::kSingleChannel), std::logic_error);
}

}  // namespace
}  // namespace quorvel
