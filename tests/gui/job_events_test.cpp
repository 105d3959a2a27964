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
};

}  // namespace quorvel

QTEST_GUILESS_MAIN(quorvel::JobEventsTest)
#include "job_events_test.moc"
