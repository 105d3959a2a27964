// SPDX-License-Identifier: MIT
#include "gui/job_events.h"

#include <algorithm>
#include <iterator>

namespace quorvel {

// Moves closures and progress from the posting thread to the thread that owns this object. Posting
// fills the shared state under the mutex and queues one StartTimer, which times Deliver to the
// frame. Deliver empties that state under the lock, then runs the closures without it, so an event
// may itself post.
JobEvents::JobEvents(std::function<void(int, int)> showProgress, QObject* parent)
    : QObject(parent), showProgress_(std::move(showProgress)) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &JobEvents::Deliver);
  sinceDelivery_.start();
}

void JobEvents::Post(std::function<void()> event) {
  const std::lock_guard lock(mutex_);
  waiting_.push_back(std::move(event));
  ScheduleLocked();
}

void JobEvents::SetProgress(int maximum, int position) {
  const std::lock_guard lock(mutex_);
  maximum_ = maximum;
  position_ = position;
  progressChanged_ = true;
  ScheduleLocked();
}

// One wake-up of the window's thread per delivery, however many events come meanwhile.
void JobEvents::ScheduleLocked() {
  if (scheduled_) return;
  scheduled_ = true;
  // Queued because the caller may be on another thread, while the timer must be started on its
  // own.
  QMetaObject::invokeMethod(this, &JobEvents::StartTimer, Qt::QueuedConnection);
}

void JobEvents::StartTimer() {
  if (timer_.isActive()) return;
  const qint64 waited = sinceDelivery_.elapsed();
  // With 5 ms gone since the last delivery it waits 11; after 40 ms the difference is negative and
  // becomes 0.
  timer_.start(static_cast<int>(std::max<qint64>(0, kFrameMilliseconds - waited)));
}

// The progress goes first: an event of this delivery (the end of a run) may reset the bar.
void JobEvents::Deliver() {
  bool progressChanged;
  int maximum;
  int position;
  {
    const std::lock_guard lock(mutex_);
    // New events go behind those left over from the last delivery, which keeps the order.
    std::move(waiting_.begin(), waiting_.end(), std::back_inserter(taken_));
    waiting_.clear();
    progressChanged = progressChanged_;
    progressChanged_ = false;
    maximum = maximum_;
    position = position_;
    // Cleared under the same lock that empties the queue, so a later post schedules a new wake-up
    // and is not stranded.
    scheduled_ = false;
  }
  timer_.stop();
  sinceDelivery_.restart();
  if (progressChanged) showProgress_(maximum, position);
  // The budget is checked between events only, so one slow event can overrun it.
  while (!taken_.empty() && sinceDelivery_.elapsed() < kBudgetMilliseconds) {
    const std::function<void()> event = std::move(taken_.front());
    taken_.pop_front();
    event();
  }
  if (delivered_) delivered_();
  if (!taken_.empty()) StartTimer();
}

}  // namespace quorvel
