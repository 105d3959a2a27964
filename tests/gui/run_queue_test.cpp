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
  void LogFileEntry(const std::string&) override {}
  void LogDetail(const std::string&) override {}
  void LogAppendToEntry(const std::string&) override {}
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
    run.Count(Outcome::kNone, Outcome::kCleaned, 1.5);
    QCOMPARE(run.Next()->paths, std::vector<std::string>({"c.wav"}));
    QVERIFY(!run.Next());
    QVERIFY(!run.End("Stopped"));
    QVERIFY(!run.Running());
    QVERIFY(run.HasSummary());
    QCOMPARE(run.Summary().cleaned, 1);

    QVERIFY(run.Add(Files({"d.wav"})));
    QVERIFY(!run.HasSummary());
    QCOMPARE(run.Summary().cleaned, 0);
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
    const std::optional<RunQueue::NotProcessedEntry> entry = run.End("Closing");
    QVERIFY(entry);
    QCOMPARE(entry->title, std::string("Closing - 3 files were not processed."));
    QCOMPARE(entry->details, std::vector<std::string>({"b.wav", "c.wav", "d.wav"}));
    QCOMPARE(run.Summary().notProcessed, 3);
    QVERIFY(!run.Stopping());
  }

  void AnErrorNamesTheRestOfItsRequestAtOnce() {
    RunQueue run;
    run.Add(Files({"a.wav", "b.wav", "c.wav"}));
    run.Next();
    const std::optional<RunQueue::NotProcessedEntry> entry =
        run.FilesSkipped({"b.wav", "c.wav"}, SkipReason::kError);
    QVERIFY(entry);
    QCOMPARE(entry->title, std::string("Stopped by the error - 2 files were not processed."));
    QCOMPARE(entry->details, std::vector<std::string>({"b.wav", "c.wav"}));
    QVERIFY(!run.End("Stopped"));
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
    const std::optional<RunQueue::NotProcessedEntry> entry = run.End("Stopped");
    QVERIFY(entry);
    QCOMPARE(entry->title, std::string("Stopped - 4 files were not processed."));
    QCOMPARE(entry->details,
             std::vector<std::string>({"the last 3 of the batch of the command line", "a.wav"}));

    RunQueue waiting;
    waiting.Add(Files({"a.wav"}));
    waiting.Add(Batch());
    waiting.Next();
    waiting.Stop();
    QCOMPARE(waiting.End("Stopped")->title,
             std::string("Stopped - the batch of the command line was not run."));
  }

  // The title counts the files named and the batch's files left, one or more; a batch that never
  // ran is named whether or not other files were left with it.
  void TheEntryOfFilesLeftAloneCountsThemAll_data() {
    QTest::addColumn<std::vector<std::string>>("paths");
    QTest::addColumn<int>("batchFiles");
    QTest::addColumn<bool>("batchNotRun");
    QTest::addColumn<std::string>("title");
    QTest::addColumn<std::vector<std::string>>("details");
    const std::string lastOne = "the last 1 of the batch of the command line";
    const std::string notRun = "the batch of the command line, which was not run";
    QTest::newRow("one file") << std::vector<std::string>{"a.wav"} << 0 << false
                              << std::string("Stopped - 1 file was not processed.")
                              << std::vector<std::string>{"a.wav"};
    QTest::newRow("one of the batch")
        << std::vector<std::string>{} << 1 << false
        << std::string("Stopped - 1 file was not processed.") << std::vector<std::string>{lastOne};
    QTest::newRow("one of the batch and a file")
        << std::vector<std::string>{"a.wav"} << 1 << false
        << std::string("Stopped - 2 files were not processed.")
        << std::vector<std::string>{lastOne, "a.wav"};
    QTest::newRow("the batch alone, not run")
        << std::vector<std::string>{} << 0 << true
        << std::string("Stopped - the batch of the command line was not run.")
        << std::vector<std::string>{};
    QTest::newRow("a file and the batch, not run")
        << std::vector<std::string>{"a.wav"} << 0 << true
        << std::string("Stopped - 1 file was not processed.")
        << std::vector<std::string>{"a.wav", notRun};
  }
  void TheEntryOfFilesLeftAloneCountsThemAll() {
    QFETCH(std::vector<std::string>, paths);
    QFETCH(int, batchFiles);
    QFETCH(bool, batchNotRun);
    QFETCH(std::string, title);
    QFETCH(std::vector<std::string>, details);
    const RunQueue::NotProcessedEntry entry =
        NotProcessed("Stopped", paths, static_cast<size_t>(batchFiles), batchNotRun);
    QCOMPARE(entry.title, title);
    QCOMPARE(entry.details, details);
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
    QCOMPARE(run.End("Stopped")->title, std::string("Stopped - 2 files were not processed."));
    QCOMPARE(run.Summary().notProcessed, 2);
    QVERIFY(run.Summary().Text().find(", 2 not processed - ") != std::string::npos);
  }

  void ABatchTakesTheWindowsSettingsOnlyOnceTheyAreSetAgain() {
    IdleView view;
    JobEvents events([](int, int) {});
    SharedSettings shared;
    TrimSettings window;
    window.normalize = false;
    shared.Set(window);
    const std::atomic<bool> stop = false;
    ForwardingHost host(view, events, shared, stop);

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
