// SPDX-License-Identifier: MIT
#include "gui_test_support.h"

#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QStringList>
#include <QTest>
#include <QTreeWidget>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "gui/ends_picture_delegate.h"
#include "gui/main_window.h"
#include "settings/trim_settings.h"
#include "support/wav_builder.h"

namespace quorvel::test {

// The settings file and the window's own state go there too, never to the user's.
WorkDir::WorkDir() : previous_(std::filesystem::current_path().string()) {
  // Relative paths in a test resolve inside the temporary directory from here on. previous_ was
  // filled in the initializer list, before this change, so it still names the directory to go back
  // to.
  std::filesystem::current_path(dir_.Path());
  ::setenv("XDG_CONFIG_HOME", dir_.File(".config").c_str(), 1);
  qputenv("XDG_STATE_HOME", QByteArray::fromStdString(dir_.File("state")));
}

WorkDir::~WorkDir() {
  // The overload that takes an error_code reports failure there instead of throwing; an exception
  // leaving a destructor would end the whole test run.
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
  ::setenv("XDG_CONFIG_HOME", TestConfigHome().c_str(), 1);
}

// A tone between two stretches of silence: 1000 zero frames in front, 500 behind. SongEntryText
// spells out the same two counts, so change both together.
std::string WriteSong(const std::string& path) {
  WavBuilder wav;
  wav.frames = ZeroFrames(1000);
  Append(wav.frames, ToneFrames(200000));
  Append(wav.frames, ZeroFrames(500));
  WriteFileBytes(path, wav.Bytes());
  return path;
}

std::string WriteTone(const std::string& path) {
  WavBuilder wav;
  wav.frames = ToneFrames(200000);
  WriteFileBytes(path, wav.Bytes());
  return path;
}

// Laid out as EntryText returns an entry: the title line, then each detail indented by two spaces
// and ended by a newline.
std::string SongEntryText(const std::string& name) {
  return name +
         " - Done.\n"
         "  0.02s (1000 samples) has been removed from the beginning.\n"
         "  0.01s (500 samples) has been removed from the end.\n"
         "  WAV has been truncated (2.0Kb recovered).\n";
}

TrimSettings ShortScans() {
  TrimSettings settings = DefaultSettings();
  settings.trimBeginLengthScan = 2;
  settings.trimEndLengthScan = 2;
  return settings;
}

// A modal dialog's exec() blocks its caller but runs an event loop of its own, in which this timer
// keeps firing. That is how Poll can reach a dialog while the code that opened it is still
// waiting.
ModalCatcher::ModalCatcher(std::function<void(QWidget*)> otherDialogs)
    : otherDialogs_(std::move(otherDialogs)) {
  timer_.setInterval(5);
  connect(&timer_, &QTimer::timeout, this, &ModalCatcher::Poll);
  timer_.start();
}

void ModalCatcher::Poll() {
  QWidget* modal = QApplication::activeModalWidget();
  // A dialog that is active but not yet shown is left for a later tick.
  if (modal == nullptr || !modal->isVisible()) return;
  if (auto* box = qobject_cast<QMessageBox*>(modal)) {
    QStringList buttons;
    for (QAbstractButton* button : box->buttons()) buttons << button->text();
    // Recorded before done(), since closing the box lets its opener go on and perhaps destroy it.
    boxes.push_back({box->windowTitle(), box->text(), box->icon(), buttons.join('|')});
    box->done(QMessageBox::Ok);
    return;
  }
  // Called again on every tick for as long as the dialog stays open, so the callback must cope
  // with seeing the same dialog more than once.
  if (otherDialogs_) otherDialogs_(modal);
}

UrlRecorder::UrlRecorder() {
  for (const char* scheme : {"https", "http", "mailto"}) {
    // Qt calls the handler by its name, so this string must match the Open slot; renaming the
    // method alone still compiles.
    QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "Open");
  }
}

UrlRecorder::~UrlRecorder() {
  for (const char* scheme : {"https", "http", "mailto"}) {
    QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
  }
}

void UrlRecorder::Open(const QUrl& url) {
  opened.push_back(url);
}

// main_ and dir_ point into the object window_ owns, so they are valid only until TearDownWindow.
bool WindowFixture::SetUpWindow() {
  window_ = std::make_unique<TestWindow>();
  main_ = &window_->Window();
  dir_ = &window_->Dir();
  return window_->Show();
}

size_t WindowFixture::TearDownWindow() {
  // Counted before the reset, which destroys the catcher's list along with the window.
  const size_t unexpectedBoxes = window_->Boxes().size();
  window_.reset();
  main_ = nullptr;
  dir_ = nullptr;
  return unexpectedBoxes;
}

QTreeWidget* WindowFixture::Tree() const {
  return main_->findChild<QTreeWidget*>("logTree");
}

QAction* WindowFixture::Action(const char* name) const {
  return main_->findChild<QAction*>(name);
}

bool WindowFixture::WaitIdle(int milliseconds) const {
  return WaitFor([&] { return !main_->JobRunning(); }, milliseconds);
}

void WindowFixture::SetChosenFiles(const std::vector<std::string>& paths) {
  QStringList chosen;
  for (const std::string& path : paths) chosen << QString::fromStdString(path);
  // The list is captured by value because the chooser is called after this function has returned.
  main_->SetFileChooser([chosen](QWidget*, const QString&) { return chosen; });
}

// Shared between the gate and each function it hands out, so a job still waiting keeps the mutex
// and condition alive even if the JobGate is gone.
struct JobGate::State {
  std::string entry;
  std::string phase;
  std::function<void()> atGate;
  std::mutex mutex;
  std::condition_variable released;
  bool open = false;
  std::atomic<bool> reached = false;
};

JobGate::JobGate(std::string entry, std::string phase, std::function<void()> atGate)
    : state_(std::make_shared<State>()) {
  state_->entry = std::move(entry);
  state_->phase = std::move(phase);
  state_->atGate = std::move(atGate);
}

std::function<void(const std::string&, const std::string&)> JobGate::Function() const {
  return [state = state_](const std::string& entry, const std::string& phase) {
    // Only the first matching call stops; once reached is set, later calls for the same entry and
    // phase pass straight through.
    if (entry != state->entry || phase != state->phase || state->reached) return;
    if (state->atGate) state->atGate();
    // Set after atGate has returned, so a test that sees WaitReached succeed knows the callback's
    // effects are complete.
    state->reached = true;
    std::unique_lock lock(state->mutex);
    // A test that fails before it releases the job must not hang the run.
    state->released.wait_for(lock, std::chrono::seconds(20), [&] { return state->open; });
  };
}

bool JobGate::WaitReached() const {
  return WaitFor([&] { return state_->reached.load(); });
}

// May come before the job arrives: open stays true, and the wait's predicate then lets the job
// through at once.
void JobGate::Release() {
  const std::lock_guard lock(state_->mutex);
  state_->open = true;
  state_->released.notify_all();
}

// Plays one entry's life into the window without running a job: the same report first as
// unfinished, then as finished, then the completion call.
void TellEntry(MainWindow& window, const FileReport& finished) {
  FileReport begun = finished;
  begun.finished = false;
  window.EntryStarted(begun);
  window.FileFinished(finished);
  window.EntryComplete();
}

QStringList EntryTitles(const QTreeWidget* tree) {
  QStringList titles;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) titles << tree->topLevelItem(i)->text(0);
  return titles;
}

std::string EntryText(const QTreeWidgetItem* entry) {
  std::string text = entry->text(0).toStdString() + "\n";
  for (int i = 0; i < entry->childCount(); ++i) {
    if (entry->child(i)->data(0, kEndsPictureRole).isValid()) continue;  // no text
    text += "  " + entry->child(i)->text(0).toStdString() + "\n";
  }
  return text;
}

bool SendDrop(QWidget* target, const QList<QUrl>& urls, Qt::DropActions offered) {
  QMimeData data;
  data.setUrls(urls);
  QDragEnterEvent enter(QPoint(50, 50), offered, &data, Qt::LeftButton, Qt::NoModifier);
  // Starts out refused, so that an accepted event below can only be the target's own doing.
  enter.ignore();
  QCoreApplication::sendEvent(target, &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(QPointF(50, 50), offered, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &drop);
  // An accepted drop counts only if it ends as a copy; one taken as a move returns false.
  return drop.isAccepted() && drop.dropAction() == Qt::CopyAction;
}

QList<QUrl> FileUrls(const std::vector<std::string>& paths) {
  QList<QUrl> urls;
  for (const std::string& path : paths) urls << QUrl::fromLocalFile(QString::fromStdString(path));
  return urls;
}

std::string StreamText(std::FILE* stream) {
  // Buffered output is pushed out before reading from the start. Reading stops at the end of the
  // file, and each call returns the whole text so far, not just what is new.
  std::fflush(stream);
  std::rewind(stream);
  std::string text;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, stream)) > 0) text.append(buffer, got);
  return text;
}

// The condition is tested before the clock, so one that already holds returns true without running
// any events. Otherwise qWait processes events between tests, which lets queued calls and timers
// bring the condition about.
bool WaitFor(const std::function<bool()>& done, int milliseconds) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > milliseconds) return false;
    QTest::qWait(5);
  }
  return true;
}

bool ProcessQueuedWork() {
  // A timer and a queued call made now come after those made before (each kind keeps its
  // order); the second round comes after what the first let run queued.
  for (int round = 0; round < 2; ++round) {
    bool timerRan = false;
    const auto callRan = std::make_shared<bool>(false);  // the call may outlive a failed wait
    QTimer timer;
    timer.setSingleShot(true);
    // Capturing by reference works here, unlike for the queued call: the timer is destroyed before
    // timerRan when the round ends, so it cannot fire later.
    QObject::connect(&timer, &QTimer::timeout, [&] { timerRan = true; });
    timer.start(0);
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [callRan] { *callRan = true; }, Qt::QueuedConnection);
    if (!WaitFor([&] { return timerRan && *callRan; })) return false;
  }
  return true;
}

TestWindow::TestWindow()
    : echo_(std::tmpfile()),
      boxes_(std::make_unique<ModalCatcher>()),
      main_(std::make_unique<MainWindow>(CommandLine{}, echo_)) {
  main_->Settings() = ShortScans();
  // One file at a time, whatever the machine: the tests hold the job at a file's phases.
  main_->SetWorkerCount(1);
}

// The catcher stops polling before the window goes, and the stream is closed last because the
// window was given it to write to.
TestWindow::~TestWindow() {
  boxes_.reset();
  main_.reset();
  std::fclose(echo_);
}

bool TestWindow::Show() {
  main_->show();
  return QTest::qWaitForWindowExposed(main_.get());
}

}  // namespace quorvel::test
