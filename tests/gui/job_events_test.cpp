// SPDX-License-Identifier: MIT
// What the job posts on its thread reaches the window's thread in order, the progress first, and
// a backlog longer than a frame's budget is spread over several deliveries without losing order.

#include "gui/job_events.h"

#include <QCoreApplication>
#include <QTest>
#include <chrono>
#include <numeric>
#include <thread>
#include <vector>

#include "gui_test_support.h"

namespace quorvel {

class JobEventsTest : public QObject {
  Q_OBJECT

 private slots:
  void ABacklogIsSpreadOverDeliveriesInOrder() {
    constexpr int kEvents = 20;
    std::vector<int> seen;
    std::vector<size_t> seenAtProgress;
    std::vector<size_t> seenAtDelivery;
    JobEvents events([&](int maximum, int position) {
      QCOMPARE(maximum, 100);
      QCOMPARE(position, 7);
      seenAtProgress.push_back(seen.size());
    });
    events.SetDelivered([&] { seenAtDelivery.push_back(seen.size()); });
    // Each event takes 3 ms: far more than one delivery's budget all together.
    const auto post = [&](int from, int to) {
      for (int i = from; i < to; ++i) {
        events.Post([&seen, i] {
          std::this_thread::sleep_for(std::chrono::milliseconds(3));
          seen.push_back(i);
        });
      }
    };
    std::thread job([&] {
      events.SetProgress(100, 7);
      post(0, kEvents / 2);
    });
    job.join();
    QVERIFY(test::WaitFor([&] { return !seenAtDelivery.empty(); }));
    // Posted while the first ones still wait: they come after them.
    std::thread more([&] { post(kEvents / 2, kEvents); });
    more.join();
    QVERIFY(test::WaitFor([&] { return seen.size() == kEvents; }));

    std::vector<int> expected(kEvents);
    std::iota(expected.begin(), expected.end(), 0);
    QCOMPARE(seen, expected);
    QCOMPARE(seenAtProgress, std::vector<size_t>{0});  // once, before any event
    QVERIFY(seenAtDelivery.size() >= 2);
    QVERIFY(seenAtDelivery.front() < size_t{kEvents / 2});
    QCOMPARE(seenAtDelivery.back(), size_t{kEvents});
  }

  // Events of a job that began before its window wait, in order, until the window opens them;
  // the progress posted meanwhile comes first.
  void HeldEventsWaitUntilOpened() {
    std::vector<int> seen;
    std::vector<int> progress;
    JobEvents events(nullptr, nullptr, JobEvents::Start::kHeld);
    std::thread job([&] {
      events.Post([&seen] { seen.push_back(1); });
      events.SetProgress(64, 3);
      events.Post([&seen] { seen.push_back(2); }, JobEvents::Timing::kAtOnce);
    });
    job.join();
    QVERIFY(test::ProcessQueuedWork());
    QVERIFY(seen.empty());
    events.SetShowProgress([&](int maximum, int position) {
      progress = {maximum, position};
      QVERIFY(seen.empty());
    });
    events.Open();
    QVERIFY(test::WaitFor([&] { return seen.size() == 2; }));
    QCOMPARE(seen, std::vector<int>({1, 2}));
    QCOMPARE(progress, std::vector<int>({64, 3}));
  }

  // Right after a delivery, an event that ends a request does not wait for the next frame: it is
  // delivered with what is queued now (no timer with a wait is left for it).
  void AnEventPostedAtOnceDoesNotWaitForTheFrame() {
    int seen = 0;
    JobEvents events([](int, int) {});
    events.Post([&seen] { ++seen; });
    QVERIFY(test::WaitFor([&] { return seen == 1; }));
    events.Post([&seen] { ++seen; }, JobEvents::Timing::kAtOnce);
    QVERIFY(test::ProcessQueuedWork());
    QCOMPARE(seen, 2);
  }
};

}  // namespace quorvel

QTEST_GUILESS_MAIN(quorvel::JobEventsTest)
#include "job_events_test.moc"
