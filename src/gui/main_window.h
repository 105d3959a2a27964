#pragma once

#include <QMainWindow>
#include <QStringList>
#include <QTimer>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "batch/log_echo.h"
#include "gui/job_request.h"
#include "job/job_host.h"
#include "job/trim_job.h"
#include "settings/trim_settings.h"

class QTreeWidgetItem;

namespace Ui {
class MainWindow;
}

namespace quorvel {

class OptionsDialog;

// The main window: menu, progress bar and processing log. Files chosen with "&Start" or dropped
// onto the window go to the job one at a time; requests made while a job runs wait their turn.
// On its first idle moment the window runs the batch of the command-line words, if any.
class MainWindow : public QMainWindow, public JobHost {
  Q_OBJECT

 public:
  // Shows the open dialog; the chosen files, or nothing when cancelled.
  using FileChooser = std::function<QStringList(QWidget* parent)>;

  explicit MainWindow(std::vector<std::string> words, std::FILE* logEcho = stdout,
                      QWidget* parent = nullptr);
  ~MainWindow() override;

  void SetOptionsDialog(OptionsDialog* optionsDialog) { optionsDialog_ = optionsDialog; }
  void SetFileChooser(FileChooser chooser) { chooseFiles_ = std::move(chooser); }
  // The settings each file is processed with (a file takes a copy when it starts). The Options
  // dialog edits them.
  TrimSettings& Settings() { return settings_; }
  // True while files are being processed (or the batch runs).
  bool JobRunning() const { return running_; }
  // The program's exit status: that of the command-line batch, 0 when there was none.
  int ExitStatus() const { return exitStatus_; }

  void LogFileEntry(const std::string& text) override;
  void LogDetail(const std::string& text) override;
  void LogAppendToEntry(const std::string& text) override;
  void SetProgressMax(int maximum) override;
  void SetProgressPos(int position) override;
  int ProgressMax() const override;
  void Yield() override;
  void EntryComplete() override;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetCaptionAndIdleHandler();
  void RunBatchOnFirstIdle();
  void RunBatch();
  void ChooseAndProcessFiles();
  void ShowOptions();
  void ShowAbout();
  void FitLogToWindow();
  void ApplySizeLimits();
  void QueueDroppedFiles(std::vector<std::string> paths);

  void Submit(JobRequest request);
  void RunQueued();
  void RunRequest(const JobRequest& request);

  std::unique_ptr<Ui::MainWindow> ui_;
  std::vector<std::string> words_;
  LogEcho echo_;
  TrimSettings settings_;
  TrimJob job_;
  OptionsDialog* optionsDialog_ = nullptr;
  FileChooser chooseFiles_;
  QTreeWidgetItem* currentLogEntry_ = nullptr;
  std::string currentTitle_;
  QTimer appIdleTimer_;
  bool idleStarted_ = false;
  bool firstIdleDone_ = false;
  bool running_ = false;
  bool batchRunning_ = false;
  bool closeRequested_ = false;
  bool closed_ = false;
  int exitStatus_ = 0;
  std::deque<JobRequest> queue_;
};

}  // namespace quorvel
