// SPDX-License-Identifier: MIT
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/wav_types.h"
#include "job/ends_picture.h"
#include "job/paged_window.h"
#include "job/silence_search_window.h"

namespace quorvel {

// Columns of the envelope of a scan window: enough for a picture a few hundred pixels wide.
inline constexpr int32_t kEnvelopeColumns = 400;

// The envelope of frames in `columns` columns (fewer when there are fewer frames; none for none):
// each column the extremes of its frames on the 16-bit scale of the picture (integers shifted to
// 16 bits, floats clipped to full scale and a NaN taken as 0).
std::vector<EnvelopeColumn> WindowEnvelope(std::span<const StereoFrame> frames,
                                           int32_t columns = kEnvelopeColumns);
// The same for frames of any format, as the file holds them.
std::vector<EnvelopeColumn> WindowEnvelope(std::span<const unsigned char> bytes,
                                           const SampleFormat& format,
                                           int32_t columns = kEnvelopeColumns);

// The picture of a scan window that starts at audio frame firstFrame, with its cut point.
WindowPicture PictureOfWindow(std::span<const StereoFrame> window, int64_t firstFrame, int32_t cut);
WindowPicture PictureOfWindow(const MemoryWindow& window, int64_t firstFrame, int32_t cut);
WindowPicture PictureOfWindow(PagedWindow& window, int64_t firstFrame, int32_t cut);

}  // namespace quorvel
