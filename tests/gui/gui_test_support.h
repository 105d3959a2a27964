// SPDX-License-Identifier: MIT
#pragma once

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "job/file_report.h"
#include "settings/trim_settings.h"
#include "support/report_fixtures.h"
#include "support/temp_dir.h"

class QAction;
class QTreeWidget;
class QTreeWidgetItem;

namespace quorvel {
class MainWindow;
}

namespace quorvel::test {

// A fresh temp directory that is the working directory while the object lives, with the user's
// configuration folder in it, so that the settings file of a test lands there.
class WorkDir {
 public:
  WorkDir();
  ~WorkDir();
  WorkDir(const WorkDir&) = delete;
  WorkDir& operator=(const WorkDir&) = delete;

  const std::string& Path() const { return dir_.Path(); }
  std::string File(const std::string& name) const { return dir_.File(name); }

 private:
  TempDir dir_;
  std::string previous_;
};

// A WAV file of about 4.6 s: 1000 zero frames, a tone, 500 zero frames. With scan lengths of
// 2 s it is long enough to be processed. Returns its path.
std::string WriteSong(const std::string& path);
// A WAV of about 4.5 s without silence at either end: a run has nothing to do with it. Returns
// its path.
std::string WriteTone(const std::string& path);
// What the log shows for a song of WriteSong after a trim with the default settings.
std::string SongEntryText(const std::string& name);
// The settings the window tests run with: the defaults, but 2-second scan windows.
TrimSettings ShortScans();

// Watches for modal message boxes while a test drives the window, records them and answers
// "OK". With a handler, every other modal dialog goes to the handler, which is to close it.
class ModalCatcher : public QObject {
  Q_OBJECT

 public:
  struct Box {
    QString title;
    QString text;
    QMessageBox::Icon icon;
    QString buttons;  // the buttons' texts, joined by "|"
  };

  explicit ModalCatcher(std::function<void(QWidget*)> otherDialogs = {});
  std::vector<Box> boxes;

 private:
  void Poll();
  QTimer timer_;
  std::function<void(QWidget*)> otherDialogs_;
};

// A main window for one test: a working directory of its own, the log echo in a temp file,
// 2-second scan windows, one file at a time, and every message box answered (and counted).
class TestWindow {
 public:
  TestWindow();
  ~TestWindow();
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  // Shows the window; false when it never appears.
  bool Show();
  MainWindow& Window() { return *main_; }
  const WorkDir& Dir() const { return dir_; }
  std::FILE* Echo() const { return echo_; }
  // The message boxes shown so far (a test takes those it expects from here).
  std::vector<ModalCatcher::Box>& Boxes() { return boxes_->boxes; }

 private:
  WorkDir dir_;
  std::FILE* echo_;
  std::unique_ptr<ModalCatcher> boxes_;
  std::unique_ptr<MainWindow> main_;
};

// What the main-window test classes share; mix it in beside QObject and call SetUpWindow from
// init() and TearDownWindow from cleanup(): a fresh TestWindow for each test.
class WindowFixture {
 protected:
  bool SetUpWindow();
  // Returns how many message boxes the test left untaken (each one is a failure).
  size_t TearDownWindow();

  QTreeWidget* Tree() const;
  QAction* Action(const char* name) const;
  bool WaitIdle(int milliseconds = 10000) const;
  // What "&Start" (or a preview) chooses next.
  void SetChosenFiles(const std::vector<std::string>& paths);

  std::unique_ptr<TestWindow> window_;
  MainWindow* main_ = nullptr;
  const WorkDir* dir_ = nullptr;
};

// Records the addresses that QDesktopServices::openUrl is asked to open, for the schemes
// https, http and mailto, while the object lives.
class UrlRecorder : public QObject {
  Q_OBJECT

 public:
  UrlRecorder();
  ~UrlRecorder() override;
  std::vector<QUrl> opened;

 public slots:
  void Open(const QUrl& url);
};

// Holds the window's job on its own thread when it starts the entry `entry` (and, with a phase,
// when that entry reaches the phase), until Release or the end of the object. Hand Function()
// to MainWindow::SetJobGate. `atGate` runs on the job's thread when the gate is reached.
class JobGate {
 public:
  explicit JobGate(std::string entry, std::string phase = {}, std::function<void()> atGate = {});
  ~JobGate() { Release(); }
  JobGate(const JobGate&) = delete;
  JobGate& operator=(const JobGate&) = delete;

  std::function<void(const std::string&, const std::string&)> Function() const;
  // Processes events until the job waits at the gate.
  bool WaitReached() const;
  void Release();

 private:
  struct State;
  std::shared_ptr<State> state_;
};

// Tells the window a whole entry as the job would: begun, finished with `finished`, complete.
void TellEntry(MainWindow& window, const FileReport& finished);

// The titles of the log's entries, in order.
QStringList EntryTitles(const QTreeWidget* tree);
// The entry as the log echo writes it: title, then the details indented by two blanks (a
// picture of the file's ends is no text).
std::string EntryText(const QTreeWidgetItem* entry);

// A drag that enters the window and is dropped there. Returns whether the window took the drag.
bool SendDrop(QWidget* target, const QList<QUrl>& urls,
              Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction);
QList<QUrl> FileUrls(const std::vector<std::string>& paths);

// The text a stdio stream holds (a tmpfile() used as the log echo).
std::string StreamText(std::FILE* stream);

// Processes events until `done` holds or the time runs out; returns whether it held.
bool WaitFor(const std::function<bool()>& done, int milliseconds = 10000);
// Processes events until everything queued before the call has run (zero-time timers, queued
// calls, posted events, and what those queued in turn): a positive sign that nothing more is on
// its way, where a fixed wait would only guess. Returns false when that never happened.
bool ProcessQueuedWork();

}  // namespace quorvel::test
