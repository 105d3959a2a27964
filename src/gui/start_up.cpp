// SPDX-License-Identifier: MIT
#include "gui/start_up.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "batch/batch_run.h"
#include "batch/log_echo.h"
#include "gui/main_window.h"
#include "gui/options_dialog.h"
#include "gui/signal_closer.h"
#include "job/recovery.h"
#include "settings/settings_file.h"

namespace quorvel {
namespace {

QtMessageHandler toolkitMessages = nullptr;

// While the application object is made: a display that can't be reached makes the toolkit give
// up with a fatal message, which would abort the program. Say what happened and end it cleanly.
void StartUpMessage(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type != QtFatalMsg) {
    if (toolkitMessages != nullptr) toolkitMessages(type, context, text);
    return;
  }
  std::fprintf(stderr, "%s\nquorvel: the window can't be opened on this display\n",
               qPrintable(text));
  std::_Exit(1);
}

}  // namespace

StartUpWindows CreateMainWindows(CommandLine command, std::FILE* logEcho) {
  StartUpWindows windows;
  windows.mainWindow = std::make_unique<MainWindow>(std::move(command), logEcho);
  windows.mainWindow->Settings() = LoadSettingsFile();
  windows.optionsDialog =
      new OptionsDialog(windows.mainWindow->Settings(), windows.mainWindow.get());
  windows.mainWindow->SetOptionsDialog(windows.optionsDialog);
  return windows;
}

int RunWindowedProgram(int argc, char** argv, const CommandLine& command) {
  char programName[] = "quorvel";
  char* toolkitArgv[] = {argc > 0 && argv[0] != nullptr ? argv[0] : programName, nullptr};
  int toolkitArgc = 1;
  toolkitMessages = qInstallMessageHandler(StartUpMessage);
  QApplication application(toolkitArgc, toolkitArgv);
  qInstallMessageHandler(toolkitMessages);
  const bool preview = AsksForPreview(command);
  StartUpWindows windows = CreateMainWindows(command);
  SignalCloser signalCloser(*windows.mainWindow);
  // Edits that an earlier run could not finish come first, into the window's log (a preview
  // writes nothing, so it only names them). A signal meanwhile lets the one in progress finish
  // and ends the program, the other journals kept for the next start.
  if (MayProcessFiles(command, FrontEnd::kWindow)) {
    RecoverInterruptedEdits(*windows.mainWindow, !preview,
                            [&signalCloser] { return signalCloser.PollSignal() != 0; });
  }
  if (signalCloser.PollSignal() != 0) return 128 + signalCloser.Signal();
  windows.mainWindow->show();
  const int loopStatus = application.exec();
  if (loopStatus != 0) return loopStatus;
  if (signalCloser.Signal() != 0) return 128 + signalCloser.Signal();
  return StatusAfterLog(stdout, stderr, windows.mainWindow->ExitStatus());
}

}  // namespace quorvel
