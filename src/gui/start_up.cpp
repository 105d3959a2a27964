#include "gui/start_up.h"

#include <QApplication>

#include "gui/form_options.h"
#include "gui/main_form.h"

namespace quorvel {

TMainWindows CreateMainWindows(std::vector<std::string> words, std::FILE* logEcho) {
  TMainWindows windows;
  windows.MainForm = std::make_unique<TMainForm>(std::move(words), logEcho);
  windows.FormOptions = new TFormOptions(LiveSettings, windows.MainForm.get());
  windows.MainForm->SetFormOptions(windows.FormOptions);
  return windows;
}

int RunWindowedProgram(int argc, char** argv) {
  std::vector<std::string> words;
  for (int i = 1; i < argc; ++i) words.emplace_back(argv[i]);
  char programName[] = "quorvel";
  char* toolkitArgv[] = {argc > 0 && argv[0] != nullptr ? argv[0] : programName, nullptr};
  int toolkitArgc = 1;
  QApplication application(toolkitArgc, toolkitArgv);
  TMainWindows windows = CreateMainWindows(std::move(words));
  windows.MainForm->show();
  return application.exec();
}

}  // namespace quorvel
