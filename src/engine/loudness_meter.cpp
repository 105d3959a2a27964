// SPDX-License-Identifier: MIT
#include "engine/loudness_meter.h"

#include <ebur128.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace quorvel {
namespace {

// Frames fed before each block of a peak pass: many times the memory of the library's
// interpolator (13 frames at 4x, 25 at 2x), so that its output for the block's own frames is
// what one pass over the whole stream gives.
constexpr size_t kPrimeFrames = 256;
// Caps the peak passes as well as DefaultThreads, so a MeterSetup asking for more threads still
// gets at most this many passes.
constexpr int32_t kMaxThreads = 8;
constexpr uint64_t kMaxSamplesPerSecond = uint64_t{768000} * 32;
// What the library states of one measurement may take together; a state holds about 12 bytes
// for every sample of a second (0.4 s in double, the interpolator's buffers in float).
constexpr uint64_t kStateBudgetBytes = uint64_t{256} << 20;
constexpr uint64_t kStateBytesPerSample = 12;

struct StateDeleter {
  void operator()(ebur128_state* state) const { ebur128_destroy(&state); }
};
using State = std::unique_ptr<ebur128_state, StateDeleter>;

void Check(int code) {
  if (code == EBUR128_SUCCESS) return;
  if (code == EBUR128_ERROR_NOMEM) throw std::bad_alloc();
  throw std::logic_error("libebur128 refused a call (error " + std::to_string(code) + ")");
}

State NewState(int32_t channels, uint32_t sampleRate, int mode) {
  ebur128_state* state = ebur128_init(static_cast<unsigned>(channels), sampleRate, mode);
  if (state == nullptr) throw std::bad_alloc();  // the layout was checked: Measures
  return State(state);
}

// The place decides the weight a channel's power gets in the loudness: 1.41 (about +1.5 dB) for
// the surrounds and sides at 90 to 110 degrees, 2 for dual mono, none for a channel marked unused,
// 1.0 for the rest.
int LibraryChannel(LoudnessChannel role) {
  switch (role) {
    // One channel played from two loudspeakers counts double, which reads about 3 LU higher than
    // the same signal as kMono.
    case LoudnessChannel::kDualMono:
      return EBUR128_DUAL_MONO;
    case LoudnessChannel::kFrontLeft:
      return EBUR128_LEFT;
    case LoudnessChannel::kFrontRight:
      return EBUR128_RIGHT;
    case LoudnessChannel::kLowFrequency:
      return EBUR128_UNUSED;
    case LoudnessChannel::kSurroundLeft:
      return EBUR128_LEFT_SURROUND;
    case LoudnessChannel::kSurroundRight:
      return EBUR128_RIGHT_SURROUND;
    case LoudnessChannel::kFrontLeftOfCenter:
      return EBUR128_MpSC;
    case LoudnessChannel::kFrontRightOfCenter:
      return EBUR128_MmSC;
    case LoudnessChannel::kBackCenter:
      return EBUR128_Mp180;
    case LoudnessChannel::kSideLeft:
      return EBUR128_Mp090;
    case LoudnessChannel::kSideRight:
      return EBUR128_Mm090;
    case LoudnessChannel::kBackLeft:
      return EBUR128_Mp135;
    case LoudnessChannel::kBackRight:
      return EBUR128_Mm135;
    case LoudnessChannel::kTopCenter:
      return EBUR128_Tp000;
    case LoudnessChannel::kTopFrontLeft:
      return EBUR128_Up030;
    case LoudnessChannel::kTopFrontCenter:
      return EBUR128_Up000;
    case LoudnessChannel::kTopFrontRight:
      return EBUR128_Um030;
    case LoudnessChannel::kTopBackLeft:
      return EBUR128_Up135;
    case LoudnessChannel::kTopBackCenter:
      return EBUR128_Up180;
    case LoudnessChannel::kTopBackRight:
      return EBUR128_Um135;
    case LoudnessChannel::kMono:
    case LoudnessChannel::kFrontCenter:
    case LoudnessChannel::kUnplaced:
      break;
  }
  // One loudspeaker in front: the weight 1.0, as for every place outside the side band.
  return EBUR128_CENTER;
}

void AddSomeFrames(ebur128_state* state, const int16_t* samples, size_t frames) {
  Check(ebur128_add_frames_short(state, samples, frames));
}
void AddSomeFrames(ebur128_state* state, const int32_t* samples, size_t frames) {
  Check(ebur128_add_frames_int(state, samples, frames));
}
void AddSomeFrames(ebur128_state* state, const float* samples, size_t frames) {
  Check(ebur128_add_frames_float(state, samples, frames));
}
void AddSomeFrames(ebur128_state* state, const double* samples, size_t frames) {
  Check(ebur128_add_frames_double(state, samples, frames));
}

void AddFrames(ebur128_state* state, const MeterSamples& samples) {
  std::visit(
      [state](const auto& typed) {
        AddSomeFrames(state, typed.data(), typed.size() / state->channels);
      },
      samples);
}

// The loudness of windows every 100 ms: the frames go to the library 100 ms at a time, from the
// first frame on, so that each call ends where the library's window ends, and the largest
// momentary and short-term loudness are read after each.
class WindowMaxima {
 public:
  // Rounds to the nearest frame: 44100 Hz gives 4410 and 11025 Hz gives 1103. The library rounds
  // its own 100 ms the same way; another rounding would let the reads drift away from its windows.
  // At 16 Hz, the lowest rate Measures accepts, the step is 2, so it is not 0.
  explicit WindowMaxima(uint32_t sampleRate) : step_((size_t{sampleRate} + 5) / 10) {}

  // intoStep_ carries the unfinished step from one block to the next, so where the caller cuts the
  // stream does not move the windows. With a step of 4410 and 4000 frames already in, a block of
  // 1000 goes in as 410, a reading, then 590.
  void Add(ebur128_state* state, const MeterSamples& samples, LoudnessReading& reading) {
    std::visit(
        [&](const auto& typed) {
          const size_t channels = state->channels;
          const size_t frames = typed.size() / channels;
          for (size_t done = 0; done < frames;) {
            const size_t n = std::min(frames - done, step_ - intoStep_);
            AddSomeFrames(state, typed.data() + done * channels, n);
            done += n;
            intoStep_ += n;
            if (intoStep_ == step_) {
              intoStep_ = 0;
              ReadWindows(state, reading);
            }
          }
        },
        samples);
  }

 private:
  static void ReadWindows(ebur128_state* state, LoudnessReading& reading) {
    double momentary = 0.0;
    double shortTerm = 0.0;
    Check(ebur128_loudness_momentary(state, &momentary));
    Check(ebur128_loudness_shortterm(state, &shortTerm));
    reading.maxMomentaryLufs = std::max(reading.maxMomentaryLufs, momentary);
    reading.maxShortTermLufs = std::max(reading.maxShortTermLufs, shortTerm);
  }

  size_t step_;
  size_t intoStep_ = 0;
};

size_t SampleCount(const MeterSamples& samples) {
  return std::visit([](const auto& typed) { return typed.size(); }, samples);
}

// The last kPrimeFrames frames of `tail` followed by `block` (tail holds that many frames).
MeterSamples NextTail(const MeterSamples& tail, const MeterSamples& block, size_t channels) {
  return std::visit(
      [&](const auto& typedTail) -> MeterSamples {
        using Vector = std::decay_t<decltype(typedTail)>;
        const auto& typedBlock = std::get<Vector>(block);
        const size_t keep = kPrimeFrames * channels;
        if (typedBlock.size() >= keep) return Vector(typedBlock.end() - keep, typedBlock.end());
        // A short block pushes out only as much of the old tail as it fills: in stereo 512 samples
        // are kept, so a block of 200 samples follows the last 312 of the tail. The tail thus
        // stays full however short the blocks are.
        Vector next(typedTail.end() - static_cast<ptrdiff_t>(keep - typedBlock.size()),
                    typedTail.end());
        next.insert(next.end(), typedBlock.begin(), typedBlock.end());
        return next;
      },
      tail);
}

// Silent frames of the type of `like`: a fresh interpolator holds zeros.
MeterSamples SilentTail(const MeterSamples& like, size_t channels) {
  return std::visit(
      [channels](const auto& typed) -> MeterSamples {
        return std::decay_t<decltype(typed)>(kPrimeFrames * channels);
      },
      like);
}

// A block of the stream with the frames just before it.
struct Block {
  MeterSamples prime;
  MeterSamples frames;
  std::atomic<int> users{0};
};

// One pass of the true and sample peaks, block by block; its channels are all left out of the
// loudness, so the library runs only its peak code.
class PeakPass {
 public:
  PeakPass(int32_t channels, uint32_t sampleRate)
      : state_(NewState(channels, sampleRate, EBUR128_MODE_TRUE_PEAK)),
        truePeaks_(static_cast<size_t>(channels)),
        samplePeaks_(static_cast<size_t>(channels)) {
    for (int32_t c = 0; c < channels; ++c) {
      Check(ebur128_set_channel(state_.get(), static_cast<unsigned>(c), EBUR128_UNUSED));
    }
  }

  // The previous-call readings cover the block's own frames only.
  void Measure(const Block& block) {
    // The priming frames flush whatever block this pass measured before out of the interpolator,
    // so a pass may take blocks in any order. The block then has to go in as one call: the
    // library's previous-call peaks start afresh with each call, which also drops those of the
    // priming frames.
    AddFrames(state_.get(), block.prime);
    AddFrames(state_.get(), block.frames);
    for (size_t c = 0; c < truePeaks_.size(); ++c) {
      double truePeak = 0.0;
      double samplePeak = 0.0;
      Check(ebur128_prev_true_peak(state_.get(), static_cast<unsigned>(c), &truePeak));
      Check(ebur128_prev_sample_peak(state_.get(), static_cast<unsigned>(c), &samplePeak));
      truePeaks_[c] = std::max(truePeaks_[c], truePeak);
      samplePeaks_[c] = std::max(samplePeaks_[c], samplePeak);
    }
  }

  void AddTo(LoudnessReading& reading) const {
    for (size_t c = 0; c < truePeaks_.size(); ++c) {
      reading.truePeak = std::max(reading.truePeak, truePeaks_[c]);
      reading.samplePeak = std::max(reading.samplePeak, samplePeaks_[c]);
    }
  }

 private:
  State state_;
  std::vector<double> truePeaks_;
  std::vector<double> samplePeaks_;
};

}  // namespace

double LevelDb(double linear) {
  return linear > 0.0 ? 20.0 * std::log10(linear) : -std::numeric_limits<double>::infinity();
}

// Does the measuring for LoudnessMeter, either on the caller's thread or through two queues that
// worker threads empty. It sits behind a pointer because the threads hold its address: moving the
// meter moves the pointer and leaves the Work where it is.
class LoudnessMeter::Work {
 public:
  explicit Work(const MeterSetup& setup);
  // A meter dropped before Finish may still have running threads, and destroying a joinable
  // std::thread ends the program, so they are joined here; blocks still queued go unmeasured.
  ~Work() { Stop(); }

  void Add(MeterSamples frames);
  const LoudnessReading& Finish();
  const LoudnessReading& Reading() const { return reading_; }
  ebur128_state* LoudnessState() const { return loudness_.get(); }

 private:
  using Queue = std::deque<std::shared_ptr<Block>>;

  void Measure(const Block& block);
  void MeasureLoudness(const Block& block);
  void Start();
  // What a thread of the work measures: the loudness of blocks (and their peaks meanwhile, with
  // a pass), or their peaks only.
  enum class Duty { kLoudness, kPeaks };

  void Run(Duty duty, PeakPass* pass);
  void Release(Block& block);
  void Stop();
  void RethrowFailure();

  MeterSetup setup_;
  State loudness_;
  std::optional<WindowMaxima> windows_;  // with the ranges
  LoudnessReading windowReading_;        // the largest windows so far
  std::vector<std::unique_ptr<PeakPass>> peakPasses_;
  MeterSamples tail_;
  bool started_ = false;
  bool finished_ = false;
  LoudnessReading reading_;

  // The threads, when there are any: the loudness takes the blocks of its queue in order, the
  // peak passes take the blocks of theirs as they come.
  std::vector<std::thread> threads_;
  // Guards the queues, pending_, the closing and stopping flags and failure_ while threads run;
  // the measuring itself happens outside it.
  std::mutex mutex_;
  std::condition_variable blockReady_;
  std::condition_variable blockDone_;
  Queue loudnessQueue_;
  Queue peakQueue_;
  size_t pending_ = 0;  // blocks that some thread has still to measure
  size_t maxPending_ = 0;
  bool closing_ = false;  // no more blocks come
  bool stopping_ = false;
  std::exception_ptr failure_;
};

LoudnessMeter::Work::Work(const MeterSetup& setup) : setup_(setup) {
  if (!Measures(setup.channels, setup.sampleRate) ||
      setup.roles.size() != static_cast<size_t>(setup.channels) || setup.threads < 1 ||
      !(setup.integrated || setup.truePeak)) {
    throw std::logic_error("LoudnessMeter: a layout it does not measure");
  }
  if (setup.integrated) {
    // The range mode brings the short-term window that WindowMaxima reads. Without the integrated
    // loudness, `ranges` has no effect.
    loudness_ = NewState(setup.channels, setup.sampleRate,
                         setup.ranges ? EBUR128_MODE_I | EBUR128_MODE_LRA : EBUR128_MODE_I);
    if (setup.ranges) windows_.emplace(setup.sampleRate);
    for (int32_t c = 0; c < setup.channels; ++c) {
      Check(ebur128_set_channel(loudness_.get(), static_cast<unsigned>(c),
                                LibraryChannel(setup.roles[static_cast<size_t>(c)])));
    }
  }
  if (setup.truePeak) {
    const uint64_t stateBytes =
        kStateBytesPerSample * setup.sampleRate * static_cast<uint64_t>(setup.channels);
    // At 44100 Hz stereo a state counts as 1,058,400 bytes, so the budget would hold 253 and the
    // cap of 8 applies; 32 channels at 192 kHz take 73,728,000, so 3 passes fit. At the largest
    // layout one state exceeds the budget, and the lower bound still grants one pass.
    const auto affordable =
        static_cast<int32_t>(std::clamp<uint64_t>(kStateBudgetBytes / stateBytes, 1, kMaxThreads));
    for (int32_t i = 0; i < std::min(setup.threads, affordable); ++i) {
      peakPasses_.push_back(std::make_unique<PeakPass>(setup.channels, setup.sampleRate));
    }
  }
  if (setup.threads > 1) Start();
}

// The loudness thread measures the peaks of blocks too while no block waits for its loudness
// (the loudness takes a third or so of the work); every other thread measures peaks only.
void LoudnessMeter::Work::Start() {
  // Bounds the memory of blocks in flight: 4 threads allow 10 blocks before Add waits.
  maxPending_ = 2 * static_cast<size_t>(setup_.threads) + 2;
  try {
    size_t next = 0;
    if (loudness_) {
      // The loudness thread takes the first pass as its helper and the loop below starts after it,
      // so 4 threads with 4 passes make one loudness thread and three for peaks.
      PeakPass* helper = peakPasses_.empty() ? nullptr : peakPasses_[next++].get();
      threads_.emplace_back([this, helper] { Run(Duty::kLoudness, helper); });
    }
    for (; next < peakPasses_.size(); ++next) {
      threads_.emplace_back([this, p = peakPasses_[next].get()] { Run(Duty::kPeaks, p); });
    }
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so threads already
    // started have to be joined here.
    Stop();
    throw;
  }
}

// Takes one block at a time until told to end. closing_ lets the thread finish what is queued,
// while stopping_ makes it leave after its current block.
void LoudnessMeter::Work::Run(Duty duty, PeakPass* pass) {
  const bool takesLoudness = duty == Duty::kLoudness;
  for (;;) {
    std::shared_ptr<Block> block;
    bool forLoudness = false;
    {
      std::unique_lock lock(mutex_);
      blockReady_.wait(lock, [&] {
        return stopping_ || closing_ || (takesLoudness && !loudnessQueue_.empty()) ||
               (pass != nullptr && !peakQueue_.empty());
      });
      if (stopping_) return;
      // Loudness goes first because one thread alone can do it, whereas a waiting peak block can
      // be taken by any thread with a pass.
      forLoudness = takesLoudness && !loudnessQueue_.empty();
      Queue& queue = forLoudness ? loudnessQueue_ : peakQueue_;
      if (queue.empty() || (!forLoudness && pass == nullptr)) return;  // closing: all done
      block = std::move(queue.front());
      queue.pop_front();
    }
    // Measured with the mutex released, so that the other threads and Add go on meanwhile. An
    // exception must not leave a thread function, as that would end the program.
    try {
      if (forLoudness) {
        MeasureLoudness(*block);
      } else {
        pass->Measure(*block);
      }
    } catch (...) {
      std::lock_guard lock(mutex_);
      // The first failure is the one kept. Both notifications matter: the other workers stop, and
      // an Add waiting for room wakes to raise it.
      if (!failure_) failure_ = std::current_exception();
      stopping_ = true;
      blockReady_.notify_all();
      blockDone_.notify_all();
      return;
    }
    Release(*block);
  }
}

void LoudnessMeter::Work::Release(Block& block) {
  // fetch_sub returns the count before the subtraction, so 1 marks the last user. A block with
  // loudness and peaks starts at 2: the first thread sees 2 and leaves, the second sees 1 and
  // frees the place.
  if (block.users.fetch_sub(1) != 1) return;
  std::lock_guard lock(mutex_);
  --pending_;
  blockDone_.notify_all();
}

void LoudnessMeter::Work::Stop() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex: a worker that has just found nothing to do but does not sleep yet would
    // otherwise miss the notification.
    stopping_ = true;
  }
  blockReady_.notify_all();
  blockDone_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  threads_.clear();
}

void LoudnessMeter::Work::RethrowFailure() {
  if (failure_) std::rethrow_exception(failure_);
}

void LoudnessMeter::Work::MeasureLoudness(const Block& block) {
  if (windows_) {
    // Only the block's own frames go in; the priming frames were part of earlier blocks and would
    // count twice.
    windows_->Add(loudness_.get(), block.frames, windowReading_);
  } else {
    AddFrames(loudness_.get(), block.frames);
  }
}

void LoudnessMeter::Work::Measure(const Block& block) {
  if (loudness_) MeasureLoudness(block);
  if (!peakPasses_.empty()) peakPasses_.front()->Measure(block);
}

void LoudnessMeter::Work::Add(MeterSamples frames) {
  if (finished_) throw std::logic_error("LoudnessMeter::Add after Finish");
  const auto channels = static_cast<size_t>(setup_.channels);
  if (SampleCount(frames) % channels != 0) {
    throw std::logic_error("LoudnessMeter::Add: not whole frames");
  }
  if (!started_) {
    tail_ = SilentTail(frames, channels);
    started_ = true;
  } else if (tail_.index() != frames.index()) {
    throw std::logic_error("LoudnessMeter::Add: another sample type");
  }
  if (SampleCount(frames) == 0) return;
  auto block = std::make_shared<Block>();
  block->prime = std::move(tail_);
  // Must precede the move of `frames` below, and reads the old tail from block->prime, where it
  // has just gone.
  tail_ = NextTail(block->prime, frames, channels);
  block->frames = std::move(frames);
  if (threads_.empty()) {
    Measure(*block);
    return;
  }
  // Set before the block is queued, since a thread may finish with it right after.
  block->users = (loudness_ ? 1 : 0) + (peakPasses_.empty() ? 0 : 1);
  std::unique_lock lock(mutex_);
  // Holds the caller back while the threads are behind. A wake through stopping_ means a failure,
  // which the next line raises instead of queueing more.
  blockDone_.wait(lock, [&] { return stopping_ || pending_ < maxPending_; });
  RethrowFailure();
  ++pending_;
  if (loudness_) loudnessQueue_.push_back(block);
  if (!peakPasses_.empty()) peakQueue_.push_back(std::move(block));
  // Wakes all, because the waiting threads look for different work and a single wake could reach
  // one that cannot use this block.
  blockReady_.notify_all();
}

const LoudnessReading& LoudnessMeter::Work::Finish() {
  if (finished_) return reading_;
  if (!threads_.empty()) {
    {
      std::lock_guard lock(mutex_);
      // closing_, not stopping_: the threads empty both queues before they return.
      closing_ = true;
    }
    blockReady_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    threads_.clear();
  }
  RethrowFailure();
  finished_ = true;
  // Starts from the defaults, so that what was not measured keeps them: integratedLufs stays 0.0
  // without the integrated loudness, and the peaks stay 0.0 without a pass.
  reading_ = {};
  if (loudness_) Check(ebur128_loudness_global(loudness_.get(), &reading_.integratedLufs));
  if (windows_) {
    Check(ebur128_loudness_range(loudness_.get(), &reading_.loudnessRange));
    reading_.maxMomentaryLufs = windowReading_.maxMomentaryLufs;
    reading_.maxShortTermLufs = windowReading_.maxShortTermLufs;
  }
  for (const auto& pass : peakPasses_) pass->AddTo(reading_);
  return reading_;
}

// The product is formed in 64 bits, so it cannot wrap for any rate; 32 channels at 768000 Hz land
// exactly on the limit and pass.
bool LoudnessMeter::Measures(int32_t channels, uint32_t sampleRate) {
  return channels >= 1 && channels <= 32 && sampleRate >= 16 &&
         uint64_t{sampleRate} * static_cast<uint64_t>(channels) <= kMaxSamplesPerSecond;
}

int32_t LoudnessMeter::DefaultThreads() {
  // hardware_concurrency may return 0 when it cannot tell; the clamp makes that 1.
  return std::clamp(static_cast<int32_t>(std::thread::hardware_concurrency()), 1, kMaxThreads);
}

LoudnessMeter::LoudnessMeter(const MeterSetup& setup) : work_(std::make_unique<Work>(setup)) {}
// Defined here, where Work is complete, as unique_ptr needs for deleting it. A meter moved from
// holds no Work, so it can only be assigned to or destroyed.
LoudnessMeter::~LoudnessMeter() = default;
LoudnessMeter::LoudnessMeter(LoudnessMeter&&) noexcept = default;
LoudnessMeter& LoudnessMeter::operator=(LoudnessMeter&&) noexcept = default;

void LoudnessMeter::Add(MeterSamples frames) {
  work_->Add(std::move(frames));
}

const LoudnessReading& LoudnessMeter::Finish() {
  return work_->Finish();
}

const LoudnessReading& LoudnessMeter::Reading() const {
  return work_->Reading();
}

double TruePeakOfStretch(int32_t channels, uint32_t sampleRate, const MeterSamples& before,
                         const MeterSamples& frames) {
  if (!LoudnessMeter::Measures(channels, sampleRate) || before.index() != frames.index()) {
    throw std::logic_error("TruePeakOfStretch: a layout it does not measure");
  }
  PeakPass pass(channels, sampleRate);
  Block block;
  block.prime = before;
  block.frames = frames;
  pass.Measure(block);
  LoudnessReading reading;
  pass.AddTo(reading);
  return reading.truePeak;
}

// Hands the library the states themselves rather than the finished numbers, because gating works
// on all blocks together and averaging the readings would give another value. The meters must
// outlive the call; no meters at all gives minus infinity.
double AlbumLoudness(std::span<const LoudnessMeter* const> meters) {
  std::vector<ebur128_state*> states;
  for (const LoudnessMeter* meter : meters) {
    if (meter->work_->LoudnessState() == nullptr) {
      throw std::logic_error("AlbumLoudness: a meter that did not measure the loudness");
    }
    states.push_back(meter->work_->LoudnessState());
  }
  double loudness = -std::numeric_limits<double>::infinity();
  if (!states.empty()) {
    Check(ebur128_loudness_global_multiple(states.data(), states.size(), &loudness));
  }
  return loudness;
}

}  // namespace quorvel
