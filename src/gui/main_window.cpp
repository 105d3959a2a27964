// SPDX-License-Identifier: MIT
#include "gui/main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>
#include <exception>
#include <optional>

#include "batch/batch_run.h"
#include "batch/exit_status.h"
#include "gui/about_dialog.h"
#include "gui/app_icon.h"
#include "gui/app_identity.h"
#include "gui/command_line_request.h"
#include "gui/drop_request.h"
#include "gui/early_run.h"
#include "gui/ends_picture_delegate.h"
#include "gui/error_box.h"
#include "gui/job_worker.h"
#include "gui/log_item_delegate.h"
#include "gui/log_placeholder.h"
#include "gui/open_dialog.h"
#include "gui/options_dialog.h"
#include "gui/preview_entries.h"
#include "gui/qt_text.h"
#include "gui/settings_summary.h"
#include "gui/status_texts.h"
#include "gui/tool_tips.h"
#include "job/undo_store.h"
#include "job/undo_text.h"
#include "settings/trim_settings.h"
#include "ui_main_window.h"

namespace quorvel {
namespace {

// The smallest size that still shows a few entries and the status bar; the window is never
// narrower than its menu bar either, so that no command hides behind the bar's overflow button.
constexpr QSize kMinimumSize(360, 200);

bool AskWhetherToClose(QWidget* parent, int previews) {
  return QMessageBox::question(parent, QString::fromUtf8(kApplicationTitle),
                               UncleanedPreviewsQuestion(previews)) == QMessageBox::Yes;
}

bool AskWhetherToStop(QWidget* parent) {
  return QMessageBox::question(parent, QString::fromUtf8(kApplicationTitle),
                               QStringLiteral("Stop after the file in progress?")) ==
         QMessageBox::Yes;
}

// The local files of a drop, in the order the drop lists them; anything else is left out.
std::vector<std::string> DroppedFilePaths(const QMimeData* data) {
  std::vector<std::string> paths;
  if (data == nullptr || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) paths.push_back(ToFilePath(url.toLocalFile()));
  }
  return paths;
}

// Takes a drag of local files as a copy (or a link), never as a move: the source must not
// remove what it dragged. A drag that can only be moved is refused.
bool TakeAsCopy(QDropEvent* event) {
  if (DroppedFilePaths(event->mimeData()).empty()) return false;
  const Qt::DropActions offered = event->possibleActions();
  if (offered & Qt::CopyAction) {
    event->setDropAction(Qt::CopyAction);
  } else if (offered & Qt::LinkAction) {
    event->setDropAction(Qt::LinkAction);
  } else {
    return false;
  }
  event->accept();
  return true;
}

}  // namespace

MainWindow::MainWindow(CommandLine command, std::FILE* logEcho, QWidget* parent, EarlyRun* early)
    : QMainWindow(parent),
      ui_(std::make_unique<Ui::MainWindow>()),
      command_(std::move(command)),
      echo_(logEcho),
      early_(early != nullptr && early->HasRequest() ? early : nullptr),
      share_(early != nullptr ? early->Share() : ownShare_),
      events_(nullptr),
      chooseFiles_([this](QWidget* owner, const QString& folder) {
        return ChooseWavFiles(owner, folder, choosingMode_);
      }),
      askToStop_(AskWhetherToStop),
      askToClose_(AskWhetherToClose) {
  ui_->setupUi(this);
  log_ = new ProcessingLog(ui_->logTree);
  ShowEventsOf(events_);
  if (early_ != nullptr) ShowEventsOf(*early_->Events());
  setMinimumSize(kMinimumSize.expandedTo(QSize(menuBar()->sizeHint().width(), 0)));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint |
                 Qt::WindowCloseButtonHint);
  restoredPlacement_ = RestorePlacement(*this, state_);
  setWindowIcon(AppIcon());
  ui_->logTree->installEventFilter(this);
  new LogPlaceholder(ui_->logTree,
                     QStringLiteral("Drop WAV files here, or choose Start (Ctrl+O) or Preview "
                                    "files (Ctrl+P)."));
  ui_->previewDropsAction->setChecked(state_.PreviewDrops());
  SetUpStatusBar();
  connect(ui_->startAction, &QAction::triggered, this, &MainWindow::ChooseAndProcessFiles);
  connect(ui_->stopAction, &QAction::triggered, this, &MainWindow::RequestStop);
  connect(ui_->optionsAction, &QAction::triggered, this, &MainWindow::ShowOptions);
  connect(ui_->aboutAction, &QAction::triggered, this, &MainWindow::ShowAbout);
  connect(ui_->exitAction, &QAction::triggered, this, &MainWindow::CloseByUser);
  SetUpPreview();
  SetUpUndo();
  WrapToolTips(this);
  ShowMenuBarToolTips(menuBar());
  SetCaptionAndIdleHandler();
  StartJobThread();
}

MainWindow::~MainWindow() {
  StopJobThread();
}

// The window's own job and the command line's run that began before it report alike.
void MainWindow::ShowEventsOf(JobEvents& events) {
  events.SetView(*this);
  events.SetShowProgress([this](int maximum, int position) {
    SetProgressMax(maximum);
    SetProgressPos(position);
  });
  events.SetDelivered([this] { Delivered(); });
}

void MainWindow::SetUpStatusBar() {
  status_ = new StatusArea(ui_->statusBar, ui_->stopAction, ui_->previewDropsAction);
}

void MainWindow::StartJobThread() {
  worker_ = new JobWorker(events_, sharedSettings_, stopRequested_);
  worker_->moveToThread(&jobThread_);
  jobThread_.setObjectName(QStringLiteral("job"));
  jobThread_.start();
}

// The file in progress is finished first; what it still reports is not shown any more.
void MainWindow::StopJobThread() {
  stopRequested_ = true;
  jobThread_.quit();
  jobThread_.wait();
  delete worker_;
  worker_ = nullptr;
}

void MainWindow::SetOptionsDialog(OptionsDialog* optionsDialog) {
  optionsDialog_ = optionsDialog;
  connect(optionsDialog_, &OptionsDialog::SettingsCommitted, this, &MainWindow::PublishSettings);
  connect(optionsDialog_, &OptionsDialog::SettingsSaved, this, &MainWindow::SettingsSaved);
  savedSettings_ = settings_;  // loaded from the settings file before the dialog is made
  ShowStatus();
}

void MainWindow::SetJobGate(std::function<void(const std::string&, const std::string&)> gate) {
  worker_->Host().SetGate(std::move(gate));
}

void MainWindow::SetWorkerCount(int workers) {
  worker_->SetWorkerCount(workers);
}

// The caption, the application's title, and the idle handler that starts the batch.
void MainWindow::SetCaptionAndIdleHandler() {
  setWindowTitle(QString::fromUtf8(kMainCaption));
  // Not the display name: that one would be appended to every window caption.
  QCoreApplication::setApplicationName(QString::fromUtf8(kApplicationTitle));
  QGuiApplication::setDesktopFileName(QString::fromUtf8(kDesktopFileName));
  appIdleTimer_.setSingleShot(true);
  appIdleTimer_.setInterval(0);
  connect(&appIdleTimer_, &QTimer::timeout, this, &MainWindow::RunBatchOnFirstIdle);
}

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!idleStarted_) {
    idleStarted_ = true;
    appIdleTimer_.start();
  }
}

void MainWindow::RunBatchOnFirstIdle() {
  if (firstIdleDone_) return;
  firstIdleDone_ = true;
  if (early_ != nullptr) return TakeEarlyRun();
  // quorvel --open: the files are taken as a drop takes them, and the window stays open.
  if (std::optional<JobRequest> request =
          CommandLineRequest(command_, ui_->previewDropsAction->isChecked())) {
    Submit(std::move(*request));
  }
}

void MainWindow::ChooseAndProcessFiles() {
  ChooseFiles(JobMode::kApply);
}

void MainWindow::ChooseFiles(JobMode mode) {
  choosingMode_ = mode;
  const QStringList chosen = chooseFiles_(this, state_.LastFolder());
  if (!chosen.isEmpty()) state_.SetLastFolder(QFileInfo(chosen.front()).path());
  JobRequest request;
  request.source = JobRequest::Kind::kDialog;
  request.mode = mode;
  for (const QString& path : chosen) request.paths.push_back(ToFilePath(path));
  Submit(std::move(request));
}

// The Preview menu, the pictures of the files' ends under their entries, and "Clean now" on
// previewed entries (menu, context menu, Ctrl+Return), for every selected one.
void MainWindow::SetUpPreview() {
  QTreeWidget* log = ui_->logTree;
  log->setItemDelegate(new LogItemDelegate(log));
  connect(ui_->previewAction, &QAction::triggered, this,
          [this] { ChooseFiles(JobMode::kPreview); });
  connect(ui_->cleanNowAction, &QAction::triggered, this, &MainWindow::CleanNow);
  connect(ui_->previewDropsAction, &QAction::toggled, this, &MainWindow::RememberPreviewDrops);
  connect(log, &QTreeWidget::itemSelectionChanged, this, &MainWindow::EnableCleanNow);
  QMenu* menu = log_->ContextMenu();
  QAction* first = menu->actions().value(0);
  menu->insertAction(first, ui_->cleanNowAction);
  menu->insertSeparator(first);
  connect(menu, &QMenu::aboutToShow, this, &MainWindow::EnableCleanNow);
  connect(log_, &ProcessingLog::Cleared, this, [this] { previews_.Forget(); });
  cleanNowToolTip_ = ui_->cleanNowAction->toolTip();
  menu->setToolTipsVisible(true);
  ui_->previewMenu->setToolTipsVisible(true);
  EnableCleanNow();
}

// Disabled, "Clean now" says why in its tooltip (the menus show their actions' tooltips).
void MainWindow::EnableCleanNow() {
  const QString why = WhyNothingToClean(ui_->logTree->selectedItems());
  ShowCleanNow(why.isEmpty(), why);
}

void MainWindow::ShowCleanNow(bool enabled, const QString& whyNot) {
  ui_->cleanNowAction->setEnabled(enabled);
  ui_->cleanNowAction->setToolTip(WrappedToolTip(enabled ? cleanNowToolTip_ : whyNot));
}

// Each file is queued as its own request, with the settings its preview was made with.
void MainWindow::CleanNow() {
  for (QTreeWidgetItem* entry : CleanableEntries(ui_->logTree->selectedItems())) {
    const std::optional<PreviewedFile> file = PreviewOf(entry);
    JobRequest request;
    request.source = JobRequest::Kind::kDialog;
    request.paths = {file->path};
    request.settings = file->settings;
    MarkQueuedForCleaning(entry);
    Submit(std::move(request));
  }
  EnableCleanNow();
}

// "Undo last run" beside "S&top" in the menu bar, and beside "Clean now" in the log's context
// menu; disabled, its tooltip says why.
void MainWindow::SetUpUndo() {
  connect(ui_->undoLastRunAction, &QAction::triggered, this, &MainWindow::UndoLastRun);
  QMenu* menu = log_->ContextMenu();
  menu->insertAction(menu->actions().value(1), ui_->undoLastRunAction);
  EnableUndo();
}

void MainWindow::EnableUndo() {
  QString why;
  if (closeRequested_) {
    why = QStringLiteral("Not while the window closes.");
  } else if (run_.Running()) {
    why = QStringLiteral(
        "Not while files are being processed; the run can be undone once it is "
        "over.");
  }
  const bool enabled = why.isEmpty() && lastRun_.Now() == LastRunUndo::State::kReady;
  ui_->undoLastRunAction->setEnabled(enabled);
  ui_->undoLastRunAction->setToolTip(
      WrappedToolTip(why.isEmpty() ? UndoLastRunToolTip(lastRun_) : why));
}

// The undo is a run like any other: Stop ends it before its next file, and closing waits for the
// file in progress.
void MainWindow::UndoLastRun() {
  if (run_.Running() || lastRun_.Now() != LastRunUndo::State::kReady) return;
  JobRequest request;
  request.source = JobRequest::Kind::kUndo;
  request.runToUndo = lastRun_.Run();
  request.filesToUndo = lastRun_.FilesToUndo();
  for (const FileOfRun& file : request.filesToUndo) request.paths.push_back(file.path);
  Submit(std::move(request));
}

void MainWindow::ShowOptions() {
  if (optionsDialog_ != nullptr) optionsDialog_->exec();
}

void MainWindow::ShowAbout() {
  AboutDialog about(this);
  about.Prepare(QString::fromUtf8(kMainCaption));  // the title shows the run's progress
  about.exec();
}

// Previewed when "Preview drops" is on.
void MainWindow::QueueDroppedFiles(const std::vector<std::string>& paths) {
  Submit(DropRequest(paths, ui_->previewDropsAction->isChecked()));
}

void MainWindow::SettingsSaved() {
  savedSettings_ = settings_;
  if (!run_.Running()) ShowStatus();
}

// "Preview drops" stays as it was left, start after start.
void MainWindow::RememberPreviewDrops() {
  state_.SetPreviewDrops(ui_->previewDropsAction->isChecked());
}

// The next file the job takes is processed with these.
void MainWindow::PublishSettings() {
  sharedSettings_.Set(settings_);
  if (!run_.Running() && status_ != nullptr) ShowStatus();
}

// A request made while a job runs waits; otherwise it goes to the job now.
void MainWindow::Submit(JobRequest request) {
  if (closed_ || closeRequested_) return;  // a drop that came just before the close
  if (request.source != JobRequest::Kind::kBatch && request.paths.empty()) return;
  // While a run goes on, the settings are published as they are confirmed (and as a batch sets
  // them), so a request made meanwhile does not put back what a batch has just set.
  if (!run_.Running()) {
    PublishSettings();
    BeginRun(UndoRun::Next().id);
  }
  request.undoRun = undoRun_;
  progress_.AddFiles(request.paths);
  if (!run_.Add(std::move(request))) {
    ShowStatus();
    return;
  }
  stopRequested_ = false;
  ShowRunBusy();
  DispatchNext();
}

// While a run lasts it can be stopped, and the log neither cleared nor its last run undone.
void MainWindow::ShowRunBusy() {
  ui_->stopAction->setEnabled(true);
  log_->SetClearAllowed(false);
  EnableUndo();
}

// The files the job reports from now on are the request's.
void MainWindow::RequestBegins() {
  requestFirstFile_ = progress_.FileNumber();
  severalAtATime_ = false;
}

// Every request of the run keeps its edits as one run of the undo store.
void MainWindow::BeginRun(uint64_t undoRun) {
  progress_.Reset();
  runClock_.start();
  undoRun_ = undoRun;
  lastRun_.RunBegan(undoRun_);
}

// The command line's request is already with the early run's job: it begins the window's run
// as the request in progress, with the settings and the undo run it began with, and its events
// come from now on. A stop asked before the window came (a signal) holds.
void MainWindow::TakeEarlyRun() {
  JobRequest request = early_->Request();
  BeginRun(request.undoRun);
  progress_.AddFiles(request.paths);
  run_.Add(std::move(request));
  run_.Next();
  ShowRunBusy();
  RequestBegins();
  if (stopRequested_) RequestStop();
  early_->Events()->Open();
}

void MainWindow::DispatchNext() {
  if (closeRequested_ || stopRequested_) run_.Stop();
  std::optional<JobRequest> next = run_.Next();
  if (!next) {
    RunEnded();
    return;
  }
  RequestBegins();
  JobWorker* worker = worker_;
  QMetaObject::invokeMethod(
      worker, [worker, request = std::move(*next)] { worker->Process(request); },
      Qt::QueuedConnection);
}

void MainWindow::RequestDone() {
  DispatchNext();
}

void MainWindow::RunEnded() {
  if (const std::optional<FilesLeft> left =
          run_.End(closeRequested_ ? FilesLeft::Why::kClosing : FilesLeft::Why::kStopped)) {
    LogFilesLeft(*left);
  }
  echo_.Flush();
  ui_->stopAction->setEnabled(false);
  log_->SetClearAllowed(true);
  SetProgressPos(0);
  phase_.clear();
  lastRun_.RunEnded();
  EnableUndo();
  ShowStatus();
  log_->Follow();
  if (closeRequested_) close();
}

void MainWindow::RequestStop() {
  if (!run_.Running()) return;
  stopRequested_ = true;
  ui_->stopAction->setEnabled(false);
  run_.Stop();
  ShowStatus();
}

void MainWindow::ShowClosing() {
  menuBar()->setEnabled(false);
  ShowCleanNow(false, QStringLiteral("Not while the window closes."));
  EnableUndo();
  setAcceptDrops(false);
  ShowStatus();
}

void MainWindow::AskToStop() {
  if (askToStop_(this)) RequestStop();
}

// "E&xit!" and Esc; a close of the window manager comes as a spontaneous event.
void MainWindow::CloseByUser() {
  closingByUser_ = true;
  close();
  closingByUser_ = false;
}

// A user's close asks first when previews were never cleaned; the batch's own close and a
// signal's don't.
bool MainWindow::MayClose(const QCloseEvent& event) {
  if (closeRequested_ || !(event.spontaneous() || closingByUser_)) return true;
  const int previews = previews_.UncleanedFiles();
  return previews == 0 || askToClose_(this, previews);
}

// Closing while a job runs lets the current file finish, drops the rest, then closes; the
// window stays, its controls disabled, and says what it is finishing.
void MainWindow::closeEvent(QCloseEvent* event) {
  if (!MayClose(*event)) {
    event->ignore();
    return;
  }
  // A close before the first idle moment (a signal) finds the early run under way: the window
  // takes it first, so that its files are finished and logged before the window closes.
  if (early_ != nullptr) RunBatchOnFirstIdle();
  if (run_.Running()) {
    closeRequested_ = true;
    RequestStop();
    ShowClosing();
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
  closed_ = event->isAccepted();
  if (closed_) SavePlacement(*this, state_, restoredPlacement_);
}

// Esc closes the idle window; while a job runs it asks whether to stop.
void MainWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    if (run_.Running()) {
      AskToStop();
    } else {
      CloseByUser();
    }
    return;
  }
  QMainWindow::keyPressEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui_->logTree && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    keyPressEvent(static_cast<QKeyEvent*>(event));
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  TakeAsCopy(event);
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
  TakeAsCopy(event);
}

// The files are queued once the drop is over, so that a close that follows at once still
// finds the window idle.
void MainWindow::dropEvent(QDropEvent* event) {
  if (!TakeAsCopy(event)) return;
  std::vector<std::string> paths = DroppedFilePaths(event->mimeData());
  QTimer::singleShot(0, this, [this, paths = std::move(paths)] { QueueDroppedFiles(paths); });
}

// An entry without a file (a recovery's, the batch's) names itself in its tooltip.
void MainWindow::EntryAdded(const std::string& title, const std::string& path) {
  log_->AddEntry(ToQString(title), ToQString(path.empty() ? title : path));
  echo_.EntryStarted(title);
}

void MainWindow::DetailAdded(const std::string& text) {
  log_->AddDetail(ToQString(text));
  echo_.DetailAdded(text);
}

void MainWindow::TitleChanged(const std::string& title) {
  log_->SetTitle(ToQString(title));
  echo_.TitleChanged(title);
}

// A file's entry (a dropped folder's too) counts in the run's progress.
void MainWindow::EntryStarted(const FileReport& report) {
  if (report.kind == EntryKind::kFile || report.kind == EntryKind::kFolder) {
    currentFile_ = EntryNameOf(report);
    progress_.FileStarted();
    run_.FileStarted();
  }
  picturesShown_ = false;
  reportLog_.EntryStarted(report);
  ShowEnds(report);
}

void MainWindow::EntryReported(const FileReport& report) {
  reportLog_.EntryReported(report);
  ShowEnds(report);
}

void MainWindow::EntryComplete() {
  echo_.Flush();
  phase_.clear();
  rewriting_ = false;
  if (!run_.Running()) ShowStatus();  // a recovery at start-up, before any run
}

void MainWindow::SetProgressMax(int maximum) {
  ui_->progressBar->setMaximum(maximum);
}

void MainWindow::SetProgressPos(int position) {
  ui_->progressBar->setValue(position);
}

int MainWindow::ProgressMax() const {
  return ui_->progressBar->maximum();
}

// Its entry comes with EntryStarted; this only tells how many the batch has.
void MainWindow::BatchFileStarted(int, int count) {
  run_.BatchFileCount(count);
  progress_.SetBatchFiles(run_.RequestedFiles() + count);
}

// Several files at a time: those of the request done beyond the ones the log has shown count
// as done in the run's progress.
void MainWindow::BatchFilesDone(int done, int) {
  severalAtATime_ = true;
  progress_.SetFilesAhead(done - (progress_.FileNumber() - requestFirstFile_));
}

// The finishing stage (the truncation and the header) comes once the audio is in place: the
// file's share counts as done from then on.
void MainWindow::PhaseStarted(JobPhase phase) {
  phase_ = PhaseTitle(phase);
  rewriting_ = phase == JobPhase::kRewrite;
  if (phase == JobPhase::kCommit) progress_.SetFileFraction(1.0);
}

// The entry's icon, the run's summary, a preview to clean later, the error box and the batch's
// verdict all come from the file's result.
void MainWindow::FileFinished(const FileReport& result) {
  reportLog_.EntryReported(result);
  ShowEnds(result);
  verdict_.FileFinished(result);
  QTreeWidgetItem* entry = log_->CurrentEntry();
  if (entry == nullptr) return;
  const FileOutcome outcome = result.outcome;
  const QVariant before = entry->data(0, kOutcomeRole);
  const double seconds = result.plan && result.plan->sampleRate > 0
                             ? static_cast<double>(result.FramesRemoved()) / result.plan->sampleRate
                             : 0.0;
  run_.Count(
      before.isValid() ? std::optional(static_cast<FileOutcome>(before.toInt())) : std::nullopt,
      outcome, seconds, result.TakesRemnant());
  progress_.FileFinished();
  log_->SetOutcome(outcome);
  if (result.outcome == FileOutcome::kPreviewed) {
    RememberPreview(entry, {result.path, result.settings});
  } else if (result.outcome == FileOutcome::kFailed) {
    ShowFailure(result.path, result.errorText);
  }
  previews_.EntryFinished(entry, result.path, outcome);
  lastRun_.FileFinished(result);
  // "Clean now" looks again: a preview has come, or a run has overtaken one.
  cleanNowStale_ = true;
}

// An undo's file counts in the run's progress as a file the job takes.
void MainWindow::UndoStarted(const std::string& path) {
  currentFile_ = LogNameOfPath(path);
  progress_.FileStarted();
  run_.FileStarted();
  phase_ = "Giving the file back";
}

void MainWindow::UndoFinished(const RestoreResult& result) {
  reportLog_.Add(UndoEntryTextOf(result), result.path);
  log_->SetUndoOutcome(result.outcome);
  run_.CountUndo(result.outcome);
  lastRun_.Undone(result);
  progress_.FileFinished();
  echo_.Flush();
}

// Once per delivery of the job's events: the log follows, the status bar tells where the run is,
// and "Clean now" looks at the selection once for all the previews that came.
void MainWindow::Delivered() {
  log_->Follow();
  ShowStatus();
  if (cleanNowStale_) {
    cleanNowStale_ = false;
    EnableCleanNow();
  }
}

// "File 3 of 10 - Searching for silence" while a run goes on, its summary at its end.
void MainWindow::ShowStatus() {
  if (!run_.Running()) {
    std::string text;
    if (run_.HasSummary()) {
      text = RunSummaryText(run_.Summary());
    }
    status_->SetText(ToQString(text));
    status_->ShowSettings(ToQString(SettingsSummary(settings_, savedSettings_)));
    status_->HideRunProgress();
    setWindowTitle(QString::fromUtf8(kMainCaption));
    return;
  }
  const std::string position = run_.Position();
  ShowRunProgress(position);
  const std::string text =
      closeRequested_
          ? ClosingText(currentFile_, severalAtATime_)
          : RunStatusText({.position = position,
                           .progress = RunProgressText(progress_, runClock_.elapsed() / 1000.0),
                           .phase = phase_,
                           .stopping = stopRequested_});
  status_->SetText(ToQString(text));
  status_->HideSettings();
}

// The run's share beside the file's bar, and in the window's title. Only the rewrite of a file
// takes long enough to count within it; its bar is the file's share done.
void MainWindow::ShowRunProgress(const std::string& position) {
  const int maximum = ui_->progressBar->maximum();
  progress_.SetFileFraction(rewriting_ && maximum > 0 ? double(ui_->progressBar->value()) / maximum
                                                      : 0.0);
  const std::string share = RunShareText(position, static_cast<int>(progress_.Fraction() * 100));
  status_->ShowRunProgress(progress_.Fraction(), ToQString(share));
  setWindowTitle(RunCaption(share));
}

// The box comes once the events of this delivery are shown; the job goes on meanwhile.
void MainWindow::ShowFailure(const std::string& name, const std::string& error) {
  const QString text = ToQString(name) + QStringLiteral(": ") + ToQString(error);
  QTimer::singleShot(0, this, [this, text] { ShowErrorBox(this, text); });
}

// Those of a stop are gathered and logged when the run ends, as one entry: an entry of the
// window's own must not come between the job's entry and its details.
void MainWindow::FilesSkipped(const std::vector<std::string>& paths, SkipReason reason) {
  if (const std::optional<FilesLeft> left = run_.FilesSkipped(paths, reason)) LogFilesLeft(*left);
}

void MainWindow::LogFilesLeft(const FilesLeft& left) {
  reportLog_.Add(FilesLeftText(left));
  echo_.Flush();
}

// The pictures of the ends come with the plan, under the entry's lines, once. Only a window that
// is or will be drawn gets a row; the entry keeps nothing else of it.
void MainWindow::ShowEnds(const FileReport& report) {
  if (picturesShown_ || !report.plan || !reportLog_.IsCurrent(report)) return;
  const EndsPicture& picture = report.plan->ends;
  if (log_->CurrentEntry() == nullptr || (!picture.start && !picture.end)) return;
  AttachEndsPicture(log_->CurrentEntry(), picture);
  picturesShown_ = true;
}

// The batch has set its switches: they are the window's settings from now on, for the batch's
// later files and for what comes after it.
void MainWindow::BatchStarted(const BatchStart& start) {
  reportLog_.BatchStarted(start);
  verdict_.BatchStarted(start);
  settings_ = start.settings;
  PublishSettings();
}

void MainWindow::BatchEnded(const BatchEnd& end) {
  reportLog_.BatchEnded(end);
  verdict_.BatchEnded(end);
  exitStatus_ = verdict_.ExitStatus();
}

// A batch that a stop ended leaves the window open; one that a close ended lets it close.
void MainWindow::BatchFinished(const BatchOutcome& outcome) {
  exitStatus_ = ExitStatusOf(outcome, verdict_);
  if (outcome.notProcessed > 0) {
    run_.BatchFilesLeft(outcome.notProcessed);
    exitStatus_ = kExitFailed;
    return;
  }
  if (outcome.result == BatchOutcome::Kind::kUsageError) {
    const QString help = ToQString(outcome.helpText);
    QTimer::singleShot(0, this, [this, help] { ShowCommandLineHelp(this, help); });
  } else if (outcome.result == BatchOutcome::Kind::kProcessed && !outcome.stayOpen) {
    closeRequested_ = true;
  }
}

}  // namespace quorvel
