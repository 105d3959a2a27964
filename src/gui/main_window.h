// SPDX-License-Identifier: MIT
#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch_verdict.h"
#include "batch/log_echo.h"
#include "gui/job_events.h"
#include "gui/job_request.h"
#include "gui/job_share.h"
#include "gui/job_view.h"
#include "gui/last_run_undo.h"
#include "gui/preview_ledger.h"
#include "gui/processing_log.h"
#include "gui/run_progress.h"
#include "gui/run_queue.h"
#include "gui/status_area.h"
#include "gui/window_placement.h"
#include "gui/window_state.h"
#include "job/files_left.h"
#include "job/log_sink.h"
#include "job/report_log.h"
#include "settings/trim_settings.h"

namespace Ui {
class MainWindow;
}

namespace quorvel {

class EarlyRun;
class JobWorker;
class OptionsDialog;

// The main window: menu, progress bar and processing log. Files chosen with "&Start" or dropped
// onto the window go to the job, which runs on its own thread, one request at a time; requests
// made while a job runs wait their turn. On its first idle moment the window runs the batch of
// the command line, if any; a run of the command line that began before the window (EarlyRun)
// is taken there as the request the job is busy with, its events shown from then on.
//
// The window is the JobView of the job: the job's log and progress arrive here through queued,
// coalesced events, so no dialog or menu of the window pauses the job.
class MainWindow : public QMainWindow, public JobView, private LogSink {
  Q_OBJECT

 public:
  // Shows the open dialog in `folder` for the mode ChoosingMode() says; the chosen files, or
  // nothing when cancelled.
  using FileChooser = std::function<QStringList(QWidget* parent, const QString& folder)>;
  // Asks whether to stop the job (Esc while it runs).
  using StopQuestion = std::function<bool(QWidget* parent)>;
  // Asks whether to close although `previews` previewed files were never cleaned.
  using CloseQuestion = std::function<bool(QWidget* parent, int previews)>;

  explicit MainWindow(CommandLine command, std::FILE* logEcho = stdout, QWidget* parent = nullptr,
                      EarlyRun* early = nullptr);
  ~MainWindow() override;

  void SetOptionsDialog(OptionsDialog* optionsDialog);
  void SetFileChooser(FileChooser chooser) { chooseFiles_ = std::move(chooser); }
  void SetStopQuestion(StopQuestion question) { askToStop_ = std::move(question); }
  void SetCloseQuestion(CloseQuestion question) { askToClose_ = std::move(question); }
  ProcessingLog& Log() { return *log_; }
  // Called on the job's thread at each new log entry and each change of phase (tests hold the
  // job there). Set it only while no job runs.
  void SetJobGate(std::function<void(const std::string& entry, const std::string& phase)> gate);
  // The settings each file is processed with (a file takes a copy when it starts). The Options
  // dialog edits them.
  TrimSettings& Settings() { return settings_; }
  // True while files are being processed (or the batch runs).
  bool JobRunning() const { return run_.Running(); }
  // What the open dialog being shown is for: cleaning or a preview.
  JobMode ChoosingMode() const { return choosingMode_; }
  // The program's exit status: that of the command-line batch, 0 when there was none.
  int ExitStatus() const { return exitStatus_; }
  // The files processed at a time (0, the default: as many as a batch of them takes without
  // -j); from the next request on.
  void SetWorkerCount(int workers);

  // Ends the queue after the file in progress; the log names the files left alone. Does
  // nothing while no job runs. A close() during a job does the same and closes afterwards.
  void RequestStop();

  // The progress bar, on the window's thread.
  void SetProgressMax(int maximum) override;
  void SetProgressPos(int position) override;
  int ProgressMax() const override;
  void Yield() override {}

  // What the job reports (JobView): the entries' reports, from which the processing log is
  // written, and the run's events.
  void EntryStarted(const FileReport& report) override;
  void EntryReported(const FileReport& report) override;
  void EntryComplete() override;
  void BatchFileStarted(int number, int count) override;
  void BatchFilesDone(int done, int count) override;
  void PhaseStarted(JobPhase phase) override;
  void FileFinished(const FileReport& result) override;
  void FilesSkipped(const std::vector<std::string>& paths, SkipReason reason) override;
  void BatchStarted(const BatchStart& start) override;
  void BatchEnded(const BatchEnd& end) override;
  void BatchFinished(const BatchOutcome& outcome) override;
  void RequestDone() override;
  void UndoStarted(const std::string& path) override;
  void UndoFinished(const RestoreResult& result) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetCaptionAndIdleHandler();
  void StartJobThread();
  void StopJobThread();
  void RunBatchOnFirstIdle();
  void TakeEarlyRun();
  void BeginRun(uint64_t undoRun);
  void ShowRunBusy();
  void RequestBegins();
  void ChooseAndProcessFiles();
  void ChooseFiles(JobMode mode);
  void SetUpPreview();
  void CleanNow();
  void EnableCleanNow();
  void ShowCleanNow(bool enabled, const QString& whyNot);
  void SetUpUndo();
  void UndoLastRun();
  void EnableUndo();
  void ShowOptions();
  void ShowAbout();
  void ShowEventsOf(JobEvents& events);
  void SetUpStatusBar();
  void AskToStop();
  void CloseByUser();
  bool MayClose(const QCloseEvent& event);
  void ShowClosing();
  void ShowStatus();
  void ShowRunProgress(const std::string& position);
  void Delivered();
  void QueueDroppedFiles(const std::vector<std::string>& paths);
  void PublishSettings();
  void SettingsSaved();
  void RememberPreviewDrops();
  void ShowFailure(const std::string& name, const std::string& error);

  void Submit(JobRequest request);
  void DispatchNext();
  void RunEnded();
  void LogFilesLeft(const FilesLeft& left);
  void ShowEnds(const FileReport& report);
  // The log's text, into the tree and the echo.
  void EntryAdded(const std::string& title, const std::string& path) override;
  void DetailAdded(const std::string& text) override;
  void TitleChanged(const std::string& title) override;

  std::unique_ptr<Ui::MainWindow> ui_;
  CommandLine command_;
  LogEcho echo_;
  ReportLog reportLog_{*this};
  TrimSettings settings_;
  EarlyRun* early_;
  JobShare ownShare_;
  JobShare& share_;  // the early run's, or the window's own
  SharedSettings& sharedSettings_ = share_.settings;
  std::atomic<bool>& stopRequested_ = share_.stop;
  JobEvents events_;
  QThread jobThread_;
  JobWorker* worker_ = nullptr;  // lives on jobThread_
  OptionsDialog* optionsDialog_ = nullptr;
  FileChooser chooseFiles_;
  StopQuestion askToStop_;
  CloseQuestion askToClose_;
  JobMode choosingMode_ = JobMode::kApply;
  TrimSettings savedSettings_;  // what the settings file holds, as far as the window knows
  ProcessingLog* log_;
  StatusArea* status_ = nullptr;
  RunProgress progress_;
  QElapsedTimer runClock_;
  bool rewriting_ = false;  // the file in progress is being rewritten
  WindowState state_;
  std::optional<WindowPlacement> restoredPlacement_;
  std::string currentFile_;     // the name of the file in progress
  bool picturesShown_ = false;  // the current entry's pictures of its ends
  std::string phase_;
  RunQueue run_;
  QTimer appIdleTimer_;
  bool idleStarted_ = false;
  bool firstIdleDone_ = false;
  bool closeRequested_ = false;
  bool closingByUser_ = false;
  bool closed_ = false;
  bool cleanNowStale_ = false;  // in the delivery being run: "Clean now" looks again
  PreviewLedger previews_;
  QString cleanNowToolTip_;
  LastRunUndo lastRun_;
  uint64_t undoRun_ = 0;         // the undo store's run of the run in progress
  int requestFirstFile_ = 0;     // the files taken in this run before the request in progress
  bool severalAtATime_ = false;  // the request in progress has several files under way
  int exitStatus_ = 0;
  BatchVerdict verdict_{stderr};  // of the command line's batch
};

}  // namespace quorvel
