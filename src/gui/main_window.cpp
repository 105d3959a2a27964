#include "gui/main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>
#include <exception>

#include "batch/batch_run.h"
#include "batch/exit_status.h"
#include "gui/about_dialog.h"
#include "gui/app_icon.h"
#include "gui/app_identity.h"
#include "gui/error_box.h"
#include "gui/options_dialog.h"
#include "gui/qt_text.h"
#include "settings/trim_settings.h"
#include "ui_main_window.h"

namespace quorvel {
namespace {

// Limits of the window's outer size, its frame included.
constexpr int kMinOuterWidth = 400;
constexpr int kMaxOuterWidth = 600;
constexpr int kMinOuterHeight = 166;
// The log tree keeps these margins inside the area below the menu.
constexpr int kTreeLeft = 8;
constexpr int kTreeTop = 16;
constexpr int kTreeRightMargin = 8;
constexpr int kTreeBottomMargin = 7;

// Raised from Yield between two files of the batch when the window is to close: it ends the
// batch loop, which has no other way to stop.
struct BatchStopped {};

QStringList ChooseWavFiles(QWidget* parent) {
  return QFileDialog::getOpenFileNames(parent,
                                       QStringLiteral("Open WAV file(s) - one or more at once"),
                                       QString(), QStringLiteral("WAV file (*.wav);;Any file (*)"));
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

MainWindow::MainWindow(std::vector<std::string> words, std::FILE* logEcho, QWidget* parent)
    : QMainWindow(parent),
      ui_(std::make_unique<Ui::MainWindow>()),
      words_(std::move(words)),
      echo_(logEcho),
      job_(*this),
      chooseFiles_(ChooseWavFiles) {
  ui_->setupUi(this);
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                 Qt::WindowCloseButtonHint);
  setWindowIcon(AppIcon());
  ui_->logTree->installEventFilter(this);
  ui_->centralArea->installEventFilter(this);
  connect(ui_->startAction, &QAction::triggered, this, &MainWindow::ChooseAndProcessFiles);
  connect(ui_->optionsAction, &QAction::triggered, this, &MainWindow::ShowOptions);
  connect(ui_->aboutAction, &QAction::triggered, this, &MainWindow::ShowAbout);
  connect(ui_->exitAction, &QAction::triggered, this, &QWidget::close);
  SetCaptionAndIdleHandler();
}

MainWindow::~MainWindow() = default;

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
  ApplySizeLimits();
  if (!idleStarted_) {
    idleStarted_ = true;
    appIdleTimer_.start();
  }
}

void MainWindow::RunBatchOnFirstIdle() {
  if (firstIdleDone_) return;
  firstIdleDone_ = true;
  if (words_.empty()) return;
  // quorvel --open: the files are taken as a drop takes them, and the window stays open.
  if (std::optional<std::vector<std::string>> files = FilesToOpen(words_)) {
    QueueDroppedFiles(std::move(*files));
    return;
  }
  RunBatch();
}

void MainWindow::RunBatch() {
  running_ = true;
  batchRunning_ = true;
  BatchOutcome outcome;
  outcome.result = BatchOutcome::Kind::kNoFilesMatching;  // what an error leaves: the window stays
  try {
    outcome = quorvel::RunBatch(words_, job_, *this, settings_);
    exitStatus_ = ExitStatusOf(outcome);
  } catch (const BatchStopped&) {
    // The close that stopped it is pending already; the files after it were not processed.
    exitStatus_ = kExitFailed;
  } catch (const std::exception& error) {
    exitStatus_ = kExitFailed;
    batchRunning_ = false;
    echo_.Flush();
    ShowErrorBox(this, ToQString(error.what()));
  }
  batchRunning_ = false;
  echo_.Flush();
  if (outcome.result == BatchOutcome::Kind::kUsageError) {
    ShowCommandLineHelp(this, ToQString(outcome.helpText));
  } else if (outcome.result == BatchOutcome::Kind::kProcessed && !outcome.stayOpen) {
    closeRequested_ = true;
  }
  RunQueued();
}

void MainWindow::ChooseAndProcessFiles() {
  const QStringList chosen = chooseFiles_(this);
  JobRequest request;
  request.source = JobRequest::Kind::kDialog;
  for (const QString& path : chosen) request.paths.push_back(ToFilePath(path));
  Submit(std::move(request));
}

void MainWindow::ShowOptions() {
  if (optionsDialog_ != nullptr) optionsDialog_->exec();
}

void MainWindow::ShowAbout() {
  AboutDialog about(this);
  about.Prepare(windowTitle());
  about.exec();
}

void MainWindow::QueueDroppedFiles(std::vector<std::string> paths) {
  JobRequest request;
  request.source = JobRequest::Kind::kDrop;
  request.paths = std::move(paths);
  Submit(std::move(request));
}

// A request made while a job runs waits; otherwise it runs now, followed by whatever is asked
// for meanwhile.
void MainWindow::Submit(JobRequest request) {
  if (request.paths.empty() || closed_) return;  // a drop that came just before the close
  queue_.push_back(std::move(request));
  if (!running_) RunQueued();
}

void MainWindow::RunQueued() {
  running_ = true;
  while (!queue_.empty() && !closeRequested_) {
    JobRequest request = std::move(queue_.front());
    queue_.pop_front();
    RunRequest(request);
  }
  queue_.clear();
  running_ = false;
  if (closeRequested_) close();
}

// An error ends this request's loop at the file concerned; the program goes on.
void MainWindow::RunRequest(const JobRequest& request) {
  try {
    for (const std::string& path : request.paths) {
      if (closeRequested_) return;
      job_.ProcessFile(path, settings_);
      if (request.source == JobRequest::Kind::kDialog) Yield();
    }
  } catch (const std::exception& error) {
    ShowErrorBox(this, ToQString(error.what()));
    return;
  }
  if (request.source == JobRequest::Kind::kDialog) SetProgressPos(0);
}

// Closing while a job runs lets the current file finish, drops the rest, then closes.
void MainWindow::closeEvent(QCloseEvent* event) {
  if (running_) {
    closeRequested_ = true;
    queue_.clear();
    event->ignore();
    return;
  }
  QMainWindow::closeEvent(event);
  closed_ = event->isAccepted();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    close();
    return;
  }
  QMainWindow::keyPressEvent(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == ui_->logTree && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
    close();
    return true;
  }
  if (watched == ui_->centralArea && event->type() == QEvent::Resize) FitLogToWindow();
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  ApplySizeLimits();  // the frame around the window is known only once it is on screen
}

void MainWindow::FitLogToWindow() {
  ApplySizeLimits();
  const QWidget* area = ui_->centralArea;
  ui_->logTree->setGeometry(kTreeLeft, kTreeTop, area->width() - kTreeLeft - kTreeRightMargin,
                            area->height() - kTreeTop - kTreeBottomMargin);
}

void MainWindow::ApplySizeLimits() {
  const QSize frame = frameGeometry().size() - geometry().size();
  setMinimumSize(kMinOuterWidth - frame.width(), kMinOuterHeight - frame.height());
  setMaximumWidth(kMaxOuterWidth - frame.width());
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
  TakeAsCopy(event);
}

void MainWindow::dragMoveEvent(QDragMoveEvent* event) {
  TakeAsCopy(event);
}

// The files are processed once the drop is over, so that the file manager is not kept waiting.
void MainWindow::dropEvent(QDropEvent* event) {
  if (!TakeAsCopy(event)) return;
  std::vector<std::string> paths = DroppedFilePaths(event->mimeData());
  if (running_) {
    QueueDroppedFiles(std::move(paths));  // it only joins the queue
    return;
  }
  QTimer::singleShot(
      0, this, [this, paths = std::move(paths)]() mutable { QueueDroppedFiles(std::move(paths)); });
}

void MainWindow::LogFileEntry(const std::string& text) {
  currentLogEntry_ = new QTreeWidgetItem(ui_->logTree, QStringList(ToQString(text)));
  currentTitle_ = text;
  echo_.EntryStarted(text);
}

void MainWindow::LogDetail(const std::string& text) {
  if (currentLogEntry_ == nullptr) LogFileEntry(std::string());  // every job starts an entry
  new QTreeWidgetItem(currentLogEntry_, QStringList(ToQString(text)));
  echo_.DetailAdded(text);
}

void MainWindow::LogAppendToEntry(const std::string& text) {
  if (currentLogEntry_ == nullptr) LogFileEntry(std::string());
  currentTitle_ += " - " + text;
  currentLogEntry_->setText(0, ToQString(currentTitle_));
  echo_.TitleChanged(currentTitle_);
}

void MainWindow::EntryComplete() {
  echo_.Flush();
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

void MainWindow::Yield() {
  QCoreApplication::processEvents();
  if (batchRunning_ && closeRequested_ && !job_.Busy()) throw BatchStopped{};
}

}  // namespace quorvel
