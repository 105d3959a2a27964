// SPDX-License-Identifier: MIT
// The window's run without a window: requests wait their turn, a stop or an error names the
// files left alone, the counts start afresh with each run; and a running batch takes the
// window's settings between files only once the window has set them again.

#include "gui/run_queue.h"

#include <QTest>
#include <atomic>
#include <string>
#include <vector>

#include "gui/forwarding_host.h"
#include "gui/job_events.h"

namespace quorvel {
namespace {

JobRequest Files(std::vector<std::string> paths) {
  JobRequest request;
  request.source = JobRequest::Kind::kDrop;
  request.paths = std::move(paths);
  return request;
}

JobRequest Batch() {
  JobRequest request;
  request.source = JobRequest::Kind::kBatch;
  return request;
}

// A view that takes what the job's thread posts and does nothing with it.
class IdleView : public JobView {
 public:
  void SetProgressMax(int) override {}
  void SetProgressPos(int) override {}
  int ProgressMax() const override { return 100; }
  void Yield() override {}
  void FilesSkipped(const std::vector<std::string>&, SkipReason) override {}
  void BatchFinished(const BatchOutcome&) override {}
  void RequestDone() override {}
};

}  // namespace

class RunQueueTest : public QObject {
  Q_OBJECT

 private slots:
  void RequestsWaitTheirTurnAndEachRunCountsAfresh() {
    RunQueue run;
    QVERIFY(run.Add(Files({"a.wav", "b.wav"})));
    QVERIFY(!run.Add(Files({"c.wav"})));
    QVERIFY(run.Running());
    QCOMPARE(run.Position(), std::string());
    QCOMPARE(run.Next()->paths, std::vector<std::string>({"a.wav", "b.wav"}));
    run.FileStarted();
    QCOMPARE(run.Position(), std::string("File 1 of 3"));
    run.Count(std::nullopt, FileOutcome::kCleaned, 1.5);
    QCOMPARE(run.Next()->paths, std::vector<std::string>({"c.wav"}));
    QVERIFY(!run.Next());
    QVERIFY(!run.End(FilesLeft::Why::kStopped));
    QVERIFY(!run.Running());
    QVERIFY(run.HasSummary());
    QCOMPARE(run.Summary().Of(FileOutcome::kCleaned), 1);

    QVERIFY(run.Add(Files({"d.wav"})));
    QVERIFY(!run.HasSummary());
    QCOMPARE(run.Summary().Of(FileOutcome::kCleaned), 0);
  }

  // The request in progress names its own files first, then those that waited, then those asked
  // for while the stop was under way.
  void AStopNamesEveryFileLeftAloneWhenTheRunEnds() {
    RunQueue run;
    run.Add(Files({"a.wav", "b.wav"}));
    run.Add(Files({"c.wav"}));
    QVERIFY(run.Next());
    run.Stop();
    QVERIFY(run.Stopping());
    run.FilesSkipped({"b.wav"}, SkipReason::kStopped);
    QVERIFY(!run.Add(Files({"d.wav"})));
    QVERIFY(!run.Next());
    const std::optional<FilesLeft> left = run.End(FilesLeft::Why::kClosing);
    QVERIFY(left);
    QCOMPARE(left->why, FilesLeft::Why::kClosing);
    QCOMPARE(left->paths, std::vector<std::string>({"b.wav", "c.wav", "d.wav"}));
    QCOMPARE(left->batchFiles, size_t{0});
    QVERIFY(!left->batchNotRun);
    QCOMPARE(run.Summary().notProcessed, 3);
    QVERIFY(!run.Stopping());
  }

  void AnErrorNamesTheRestOfItsRequestAtOnce() {
    RunQueue run;
    run.Add(Files({"a.wav", "b.wav", "c.wav"}));
    run.Next();
    const std::optional<FilesLeft> left = run.FilesSkipped({"b.wav", "c.wav"}, SkipReason::kError);
    QVERIFY(left);
    QCOMPARE(left->why, FilesLeft::Why::kError);
    QCOMPARE(left->paths, std::vector<std::string>({"b.wav", "c.wav"}));
    QVERIFY(!run.End(FilesLeft::Why::kStopped));
    QCOMPARE(run.Summary().notProcessed, 2);
  }

  void ABatchIsCountedOnceItHasSaidHowManyFilesItHas() {
    RunQueue run;
    run.Add(Batch());
    run.Add(Files({"a.wav"}));
    run.Next();
    run.FileStarted();
    QCOMPARE(run.Position(), std::string("File 1"));
    run.BatchFileCount(4);
    QCOMPARE(run.Position(), std::string("File 1 of 5"));
    run.Stop();
    run.BatchFilesLeft(3);
    const std::optional<FilesLeft> left = run.End(FilesLeft::Why::kStopped);
    QVERIFY(left);
    QCOMPARE(left->paths, std::vector<std::string>({"a.wav"}));
    QCOMPARE(left->batchFiles, size_t{3});
    QVERIFY(!left->batchNotRun);

    RunQueue waiting;
    waiting.Add(Files({"a.wav"}));
    waiting.Add(Batch());
    waiting.Next();
    waiting.Stop();
    const std::optional<FilesLeft> notRun = waiting.End(FilesLeft::Why::kStopped);
    QVERIFY(notRun);
    QVERIFY(notRun->paths.empty());
    QCOMPARE(notRun->batchFiles, size_t{0});
    QVERIFY(notRun->batchNotRun);
  }

  // A stop during a batch counts the batch's files it left among the files not processed.
  void TheBatchsFilesLeftCountAsNotProcessed() {
    RunQueue run;
    run.Add(Batch());
    run.Next();
    run.FileStarted();
    run.BatchFileCount(3);
    run.Stop();
    run.BatchFilesLeft(2);
    QCOMPARE(run.End(FilesLeft::Why::kStopped)->batchFiles, size_t{2});
    QCOMPARE(run.Summary().notProcessed, 2);
  }

  void ABatchTakesTheWindowsSettingsOnlyOnceTheyAreSetAgain() {
    IdleView view;
    JobEvents events([](int, int) {});
    SharedSettings shared;
    TrimSettings window;
    window.normalize = false;
    shared.Set(window);
    const std::atomic<bool> stop = false;
    events.SetView(view);
    ForwardingHost host(events, shared, stop);

    TrimSettings batch;
    batch.normalize = true;  // a switch of the batch
    BatchStart start;
    start.settings = batch;
    host.BatchStarted(start);
    host.RefreshSettings(batch);
    QVERIFY(batch.normalize);  // the window's older settings don't undo the switches

    TrimSettings confirmed = window;
    confirmed.endSilenceLength = 10;
    shared.Set(confirmed);
    host.RefreshSettings(batch);
    QCOMPARE(batch, confirmed);
    batch.compactFile = true;
    host.RefreshSettings(batch);
    QVERIFY(batch.compactFile);  // taken once, not at every file
  }
};

}  // namespace quorvel

QTEST_GUILESS_MAIN(quorvel::RunQueueTest)
#include "run_queue_test.moc"
