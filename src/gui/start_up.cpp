// SPDX-License-Identifier: MIT
#include "gui/start_up.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "batch/batch_run.h"
#include "batch/log_echo.h"
#include "gui/early_run.h"
#include "gui/main_window.h"
#include "gui/options_dialog.h"
#include "gui/signal_closer.h"
#include "gui/window_state.h"
#include "settings/settings_file.h"

namespace quorvel {
namespace {

QtMessageHandler toolkitMessages = nullptr;
EarlyRun* startingRun = nullptr;  // the command line's run while the application object is made

// While the application object is made: a display that can't be reached makes the toolkit give
// up with a fatal message, which would abort the program. Say what happened and end it cleanly:
// the command line's run, already under way, finishes its files in progress and writes their log.
void StartUpMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type != QtFatalMsg) {
    if (toolkitMessages != nullptr) toolkitMessages(type, context, text);
    return;
  }
  if (startingRun != nullptr) {
    try {
      startingRun->EndWithoutWindow(stdout);
    } catch (const std::exception& error) {
      std::fprintf(stderr, "quorvel: %s\n", error.what());
    }
    std::fflush(stdout);
  }
  std::fprintf(stderr, "%s\nquorvel: the window can't be opened on this display\n",
               qPrintable(text));
  std::_Exit(1);
}

// Ends the command line's run before the application object goes: its events belong to the
// window's thread.
struct EarlyRunEnd {
  std::unique_ptr<EarlyRun>& run;
  ~EarlyRunEnd() { run.reset(); }
};

}  // namespace

StartUpWindows CreateMainWindows(CommandLine command, std::FILE* logEcho, EarlyRun* early) {
  StartUpWindows windows;
  windows.mainWindow = std::make_unique<MainWindow>(std::move(command), logEcho, nullptr, early);
  windows.mainWindow->Settings() = early != nullptr ? early->Settings() : LoadSettingsFile();
  windows.optionsDialog =
      new OptionsDialog(windows.mainWindow->Settings(), windows.mainWindow.get());
  windows.mainWindow->SetOptionsDialog(windows.optionsDialog);
  return windows;
}

// The command line's work does not wait for the toolkit and the window: it begins first, and the
// window shows it once it is there.
int RunWindowedProgram(int argc, char** argv, const CommandLine& command) {
  auto early =
      std::make_unique<EarlyRun>(command, LoadSettingsFile(), WindowState().PreviewDrops());
  SignalCloser::CatchSignals(&early->Share().stop);
  // Edits that an earlier run could not finish come first (a preview writes nothing, so it only
  // names them). A signal meanwhile lets the one in progress finish and ends the program, the
  // other journals kept for the next start.
  early->Start(MayProcessFiles(command, FrontEnd::kWindow));
  char programName[] = "quorvel";
  char* toolkitArgv[] = {argc > 0 && argv[0] != nullptr ? argv[0] : programName, nullptr};
  int toolkitArgc = 1;
  startingRun = early.get();
  toolkitMessages = qInstallMessageHandler(StartUpMessage);
  QApplication application(toolkitArgc, toolkitArgv);
  qInstallMessageHandler(toolkitMessages);
  startingRun = nullptr;
  const EarlyRunEnd earlyRunEnd{early};
  StartUpWindows windows = CreateMainWindows(command, stdout, early.get());
  SignalCloser signalCloser(*windows.mainWindow);
  // The recovery's entries come first in the window's log, before the window is shown. Once the
  // command line's run has begun, a signal closes the window as it does later on.
  if (!early->TellRecovery(*windows.mainWindow) && signalCloser.PollSignal() != 0) {
    return 128 + signalCloser.Signal();
  }
  windows.mainWindow->show();
  const int loopStatus = application.exec();
  if (loopStatus != 0) return loopStatus;
  if (signalCloser.Signal() != 0) return 128 + signalCloser.Signal();
  return StatusAfterLog(stdout, stderr, windows.mainWindow->ExitStatus());
}

}  // namespace quorvel
