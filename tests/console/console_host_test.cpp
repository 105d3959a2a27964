// SPDX-License-Identifier: MIT
#include "console/console_host.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "batch/log_echo.h"

namespace quorvel {
namespace {

// A stream in memory whose text can be read at any moment.
class MemoryStream {
 public:
  MemoryStream() : file_(open_memstream(&buffer_, &size_)) {}
  ~MemoryStream() {
    std::fclose(file_);
    std::free(buffer_);
  }
  MemoryStream(const MemoryStream&) = delete;
  MemoryStream& operator=(const MemoryStream&) = delete;

  std::FILE* File() const { return file_; }
  std::string Text() {
    std::fflush(file_);
    return std::string(buffer_, size_);
  }

 private:
  char* buffer_ = nullptr;
  size_t size_ = 0;
  std::FILE* file_;
};

// The line as drawn: what it is about, 20 places, `filled` of them marked, then the percentage.
std::string Bar(const std::string& label, size_t filled, const char* percent) {
  std::string bar = "\r" + label + " [";
  bar.append(filled, '#');
  bar.append(20 - filled, '.');
  bar += "] ";
  bar += percent;
  return bar;
}

FileReport FileNamed(const std::string& path) {
  FileReport report;
  report.path = path;
  return report;
}

// The report of a file cleaned by `plan` (one that changes the file).
FileReport Cleaned(FileReport report, TrimPlan plan = {}) {
  report.finished = true;
  report.outcome = FileOutcome::kCleaned;
  plan.nothingChanged = false;
  report.plan = plan;
  return report;
}

// A plan that cuts 2000 frames at 44100 Hz at the start.
TrimPlan StartCut() {
  TrimPlan plan;
  plan.frames = 441000;
  plan.startCut = 2000;
  plan.endPos = plan.frames;
  return plan;
}

// What wipes a bar off the line again.
std::string Wipe(const std::string& bar) {
  std::string wipe = "\r";
  wipe.append(bar.size() - 1, ' ');
  wipe += '\r';
  return wipe;
}

TEST(LogEcho, WritesEachEntryWhenItIsCompletedOrTheNextStarts) {
  MemoryStream out;
  LogEcho echo(out.File());
  echo.DetailAdded("before any entry");  // nowhere to go
  echo.EntryStarted("Batch processing *.wav");
  echo.DetailAdded("options: x");
  EXPECT_EQ(out.Text(), "");
  echo.EntryStarted("a.wav");
  EXPECT_EQ(out.Text(), "Batch processing *.wav\n  options: x\n");
  echo.DetailAdded("one");
  echo.TitleChanged("a.wav - Done.");
  echo.Flush();
  echo.Flush();  // nothing pending: writes nothing
  EXPECT_EQ(out.Text(), "Batch processing *.wav\n  options: x\na.wav - Done.\n  one\n");
}

TEST(ConsoleHost, EchoesTheLogWithFinalTitles) {
  MemoryStream out;
  MemoryStream err;
  const std::string batch =
      "Batch processing *.wav\n  options: trim begin - trim end -  no compact - truncate -  no "
      "normalize.\n";
  const std::string cleaned =
      "a.wav - Done.\n  0.05s (2000 samples) has been removed from the beginning.\n";
  {
    ConsoleHost host(out.File(), err.File(), ProgressBar::kHidden);
    BatchStart start;
    start.fileWords = {"*.wav"};
    host.BatchStarted(start);
    host.EntryStarted(FileNamed("dir/a.wav"));
    EXPECT_EQ(out.Text(), batch);
    host.FileFinished(Cleaned(FileNamed("dir/a.wav"), StartCut()));
    host.EntryComplete();  // written at once, not only when the next entry starts
    EXPECT_EQ(out.Text(), batch + cleaned);
    BatchEnd end;
    end.noFilesMatching = true;
    host.BatchEnded(end);
    host.Yield();
  }  // the end of the run writes the last entry
  EXPECT_EQ(out.Text(), batch + cleaned + "No files matching - batch processing aborted.\n");
  EXPECT_EQ(err.Text(), "");
}

// A file's object comes with its result, with every line of its entry: also the note of a file
// that was already being written when an error ended a parallel batch. The batch's own entry is
// no file.
TEST(ConsoleHost, TheJsonFormWritesAFilesObjectWithTheLinesOfItsEntry) {
  MemoryStream out;
  MemoryStream err;
  ConsoleHost host(out.File(), err.File(), ProgressBar::kHidden, ConsoleHost::Form::kJson);
  BatchStart start;
  start.fileWords = {"b.wav"};
  host.BatchStarted(start);
  host.EntryStarted(FileNamed("b.wav"));
  FileReport written = Cleaned(FileNamed("b.wav"), StartCut());
  written.writtenWhenErrorAt = "a.wav";
  host.FileFinished(written);
  host.EntryComplete();
  const std::string text = out.Text();
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.find("options"), std::string::npos) << text;
  EXPECT_NE(text.find("\"path\":\"b.wav\""), std::string::npos) << text;
  EXPECT_NE(text.find("\"lines\":[\"0.05s (2000 samples) has been removed from the beginning.\","
                      "\"This file was already being written when the error at a.wav ended the "
                      "batch, so its edit was not broken off.\"]"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(text.find('\n'), text.size() - 1) << "one object";
}

TEST(ConsoleHost, DrawsNoProgressBarUnlessAsked) {
  MemoryStream out;
  MemoryStream err;
  ConsoleHost host(out.File(), err.File(), ProgressBar::kHidden);
  host.SetProgressMax(64);
  for (int i = 0; i <= 64; ++i) host.SetProgressPos(i);
  EXPECT_EQ(host.ProgressMax(), 64);
  host.Finish();
  EXPECT_EQ(err.Text(), "");
}

TEST(ConsoleHost, ClearsTheProgressBarBeforeTheLogAndAtTheEnd) {
  // The log and the bar on one stream, as on a terminal.
  MemoryStream both;
  ConsoleHost host(both.File(), both.File(), ProgressBar::kShown);
  host.EntryStarted(FileNamed("a.wav"));
  host.SetProgressMax(4);
  host.SetProgressPos(1);
  host.SetProgressPos(1);  // unchanged: not drawn again
  host.SetProgressPos(2);
  host.FileFinished(Cleaned(FileNamed("a.wav")));
  host.EntryComplete();
  host.SetProgressPos(4);
  host.Finish();
  std::string expected = Bar("a.wav: scan", 5, "25%");
  expected += Bar("a.wav: scan", 10, "50%");
  expected += Wipe(Bar("a.wav: scan", 10, "50%"));
  expected += "a.wav - Done.\n";
  expected += Bar("a.wav: scan", 20, "100%");
  expected += Wipe(Bar("a.wav: scan", 20, "100%"));
  EXPECT_EQ(both.Text(), expected);
}

TEST(ConsoleHost, AnEmptyOrBrokenRangeDrawsNothingOdd) {
  MemoryStream err;
  MemoryStream out;
  ConsoleHost host(out.File(), err.File(), ProgressBar::kShown);
  host.SetProgressMax(0);
  host.SetProgressPos(5);
  host.SetProgressMax(10);
  host.SetProgressPos(20);  // beyond the maximum: a full bar
  host.SetProgressPos(0);   // nothing going on: cleared
  host.Finish();
  std::string expected = Bar("scan", 0, "0%");
  expected += Bar("scan", 10, "50%");  // the new maximum, the old position
  expected += Bar("scan", 20, "100%");
  expected += Wipe(Bar("scan", 20, "100%"));
  EXPECT_EQ(err.Text(), expected);
}

TEST(ConsoleHost, TheBarNamesTheFileItsPhaseAndItsPlaceInTheBatch) {
  MemoryStream both;
  ConsoleHost host(both.File(), both.File(), ProgressBar::kShown);
  // The last 29 bytes would start inside the "é".
  const std::string longName = std::string(40, 'x') + "\xc3\xa9" + std::string(24, 'y') + ".wav";
  host.BatchFileStarted(2, 3);
  host.EntryStarted(FileNamed("song.wav"));
  host.PhaseStarted(JobPhase::kScan);
  host.SetProgressMax(4);
  host.SetProgressPos(1);
  host.PhaseStarted(JobPhase::kRewrite);
  host.SetProgressPos(3);
  host.EntryComplete();
  host.BatchFileStarted(3, 3);
  host.EntryStarted(FileNamed(longName));
  host.SetProgressPos(2);
  host.Finish();
  // The long name keeps its end, cut where a character starts.
  const std::string shortName = "..." + std::string(24, 'y') + ".wav";
  std::string expected = Bar("file 2 of 3 song.wav: scan", 5, "25%");
  expected += Bar("file 2 of 3 song.wav: rewrite", 15, "75%");
  expected += Wipe(Bar("file 2 of 3 song.wav: rewrite", 15, "75%"));
  expected += "song.wav\n";
  expected += Bar("file 3 of 3 " + shortName + ": scan", 10, "50%");
  expected += Wipe(Bar("file 3 of 3 " + shortName + ": scan", 10, "50%"));
  expected += longName + "\n";
  EXPECT_EQ(both.Text(), expected);
}

// Several files at a time: the bar counts the files done, and the log's entries still come
// on lines of their own.
TEST(ConsoleHost, SeveralFilesAtATimeCountTheFilesDone) {
  MemoryStream both;
  ConsoleHost host(both.File(), both.File(), ProgressBar::kShown);
  host.BatchFilesDone(0, 4);
  host.BatchFilesDone(0, 4);  // nothing new: nothing drawn
  host.BatchFileStarted(1, 4);
  host.EntryStarted(FileNamed("a.wav"));
  host.EntryComplete();
  host.BatchFilesDone(2, 4);
  host.Finish();
  std::string expected = Bar("0 of 4 files done", 0, "0%");
  expected += Wipe(Bar("0 of 4 files done", 0, "0%"));
  expected += "a.wav\n";
  expected += Bar("2 of 4 files done", 10, "50%");
  expected += Wipe(Bar("2 of 4 files done", 10, "50%"));
  EXPECT_EQ(both.Text(), expected);
}

}  // namespace
}  // namespace quorvel
