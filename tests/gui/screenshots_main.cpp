// SPDX-License-Identifier: MIT
// Takes the screenshots of docs/: the empty main window, the window after a small run and after
// previews, the Options dialog and the About dialog. Run by scripts/screenshots under Xvfb with a
// window manager at each scale factor, in the light and the dark palette;
// usage: gui_screenshots DIR SUFFIX [dark]

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gui/about_dialog.h"
#include "gui/app_identity.h"
#include "gui/main_window.h"
#include "gui/options_dialog.h"
#include "gui/start_up.h"
#include "gui_test_support.h"
#include "support/music_synth.h"
#include "support/wav_builder.h"

namespace {

// A dark palette as desktop themes make it (the toolkit's own has none).
QPalette DarkPalette() {
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(45, 45, 48));
  dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
  dark.setColor(QPalette::Base, QColor(30, 30, 32));
  dark.setColor(QPalette::AlternateBase, QColor(45, 45, 48));
  dark.setColor(QPalette::ToolTipBase, QColor(60, 60, 64));
  dark.setColor(QPalette::ToolTipText, QColor(230, 230, 230));
  dark.setColor(QPalette::Text, QColor(230, 230, 230));
  dark.setColor(QPalette::Button, QColor(53, 53, 56));
  dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
  dark.setColor(QPalette::BrightText, Qt::red);
  dark.setColor(QPalette::Highlight, QColor(42, 130, 218));
  dark.setColor(QPalette::HighlightedText, Qt::white);
  dark.setColor(QPalette::Link, QColor(42, 130, 218));
  dark.setColor(QPalette::LinkVisited, QColor(160, 110, 220));
  dark.setColor(QPalette::PlaceholderText, QColor(230, 230, 230, 110));
  dark.setColor(QPalette::Light, QColor(75, 75, 80));
  dark.setColor(QPalette::Midlight, QColor(60, 60, 64));
  dark.setColor(QPalette::Mid, QColor(40, 40, 42));
  dark.setColor(QPalette::Dark, QColor(25, 25, 27));
  dark.setColor(QPalette::Shadow, Qt::black);
  // setColor without a group writes the colour to the active, inactive and disabled groups alike,
  // so this loop has to follow the calls above. Run earlier, its grey for disabled texts would be
  // overwritten by the light 230 grey.
  for (const QPalette::ColorRole role :
       {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    dark.setColor(QPalette::Disabled, role, QColor(130, 130, 135));
  }
  return dark;
}

bool Save(QWidget* widget, const QString& path) {
  // The wait keeps the event loop running for 200 ms, so that queued layouts and repaints are done
  // before the picture is taken. grab renders the widget itself, so the picture has no window
  // frame.
  QTest::qWait(200);
  const bool saved = widget->grab().save(path, "PNG");
  std::printf("%s %s\n", saved ? "wrote" : "FAILED to write", qPrintable(path));
  return saved;
}

// A "cue " chunk of cue points at the given frames, for the trailing bytes of a WavBuilder.
std::vector<uint8_t> CueChunk(const std::vector<uint32_t>& positions) {
  std::vector<uint8_t> chunk;
  const auto put32 = [&chunk](uint32_t value) {
    for (int i = 0; i < 4; ++i) chunk.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  const auto text = [&chunk](const char* four) { chunk.insert(chunk.end(), four, four + 4); };
  text("cue ");
  put32(static_cast<uint32_t>(4 + 24 * positions.size()));
  put32(static_cast<uint32_t>(positions.size()));
  uint32_t id = 1;
  for (const uint32_t position : positions) {
    put32(id++);
    put32(position);
    text("data");
    put32(0);
    put32(0);
    put32(position);
  }
  return chunk;
}

// Tracks as a CD rip or a tape transfer leaves them: silence, the tail of the track before and a
// gap at the start (with a cue point on that tail, which the cut clamps, and one where the track
// begins); a fade into silence at the end; one with a hiss instead of digital silence.
void WritePreviewTracks(const quorvel::test::WorkDir& dir, std::vector<std::string>& digital,
                        std::vector<std::string>& analog) {
  using namespace quorvel;
  constexpr size_t kRate = 44100;
  test::WavBuilder first;
  first.frames = test::ZeroFrames(kRate / 4);
  std::vector<StereoFrame> remnant = test::MusicFrames(kRate * 3 / 10, 5);
  test::Fade(remnant, remnant.size() / 2, remnant.size(), true);
  test::Append(first.frames, remnant);
  test::Append(first.frames, test::ZeroFrames(kRate / 10));
  std::vector<StereoFrame> music = test::MusicFrames(kRate * 12, 1);
  test::Fade(music, 0, kRate / 20, false);
  test::Fade(music, music.size() - kRate * 2, music.size(), true);
  test::Append(first.frames, music);
  test::Append(first.frames, test::ZeroFrames(kRate * 3 / 2));
  first.trailing = CueChunk({kRate * 3 / 10, kRate * 13 / 20, kRate * 3});
  digital.push_back(dir.File("05 Harbour lights.wav"));
  test::WriteFileBytes(digital.back(), first.Bytes());

  test::WavBuilder second;
  second.frames = test::ZeroFrames(kRate * 3 / 4);
  std::vector<StereoFrame> song = test::MusicFrames(kRate * 11, 3);
  test::Fade(song, song.size() - kRate, song.size(), true);
  test::Append(second.frames, song);
  test::Append(second.frames, test::ZeroFrames(kRate / 2));
  digital.push_back(dir.File("06 Northbound.wav"));
  test::WriteFileBytes(digital.back(), second.Bytes());

  test::WavBuilder third;
  third.frames = test::HissFrames(kRate * 6 / 5, 12);
  std::vector<StereoFrame> take = test::MusicFrames(kRate * 11, 2);
  test::Fade(take, 0, kRate / 2, false);
  test::Fade(take, take.size() - kRate * 3 / 2, take.size(), true);
  const std::vector<StereoFrame> hiss = test::HissFrames(take.size(), 12, 9);
  for (size_t i = 0; i < take.size(); ++i) {
    take[i].left = static_cast<int16_t>(take[i].left + hiss[i].left);
    take[i].right = static_cast<int16_t>(take[i].right + hiss[i].right);
  }
  test::Append(third.frames, take);
  test::Append(third.frames, test::HissFrames(kRate, 12, 11));
  analog.push_back(dir.File("07 Live at the hall.wav"));
  test::WriteFileBytes(analog.back(), third.Bytes());
}

// The window after "Preview files...": three previewed entries open on the pictures of their
// ends, the last one trimmed as analog silence.
bool SavePreview(quorvel::MainWindow& main, const QString& path) {
  using namespace quorvel;
  test::WorkDir dir;
  std::vector<std::string> digital;
  std::vector<std::string> analog;
  WritePreviewTracks(dir, digital, analog);
  QTreeWidget* log = main.findChild<QTreeWidget*>("logTree");
  // The entries of the earlier run go first, because the picture should hold only previews and the
  // code below takes item 0 to be the first of them.
  log->clear();
  main.resize(620, 720);
  const auto preview = [&](const std::vector<std::string>& paths) {
    // The window keeps this chooser after the lambda has returned, so it holds its own copy of the
    // paths; a reference would dangle.
    main.SetFileChooser([paths](QWidget*, const QString&) {
      QStringList files;
      for (const std::string& file : paths) files << QString::fromStdString(file);
      return files;
    });
    main.findChild<QAction*>("previewAction")->trigger();
    // The wait looks at JobRunning alone, so the job must already count as running when trigger
    // returns.
    return test::WaitFor([&] { return !main.JobRunning(); });
  };
  TrimSettings settings = test::ShortScans();
  // Four seconds cover the longest stretch at either end: 1.2 s of hiss before the third track's
  // take, and the first track's 2 s fade plus 1.5 s of silence, 3.5 s together.
  settings.trimBeginLengthScan = 4;
  settings.trimEndLengthScan = 4;
  settings.normalize = true;
  main.Settings() = settings;
  if (!preview(digital)) return false;
  // The hissing track needs other settings than the first two, hence a second run, started only
  // once the first has ended.
  settings.silenceIsDigital = false;
  settings.silenceLevel = 3;  // -48 dB
  main.Settings() = settings;
  if (!preview(analog)) return false;
  for (int i = 0; i < log->topLevelItemCount(); ++i) log->topLevelItem(i)->setExpanded(true);
  log->setCurrentItem(log->topLevelItem(0));
  // Making an item current can scroll the view, so the scroll to the top comes last.
  log->scrollToTop();
  return Save(&main, path);
}

// The window after "Undo last run" of the run above, the last file changed since its edit: the
// undo's entries open, the run's closed.
bool SaveUndo(quorvel::MainWindow& main, const std::string& changed, const QString& path) {
  using namespace quorvel;
  std::ofstream(changed, std::ios::binary | std::ios::app) << "tag";
  QTreeWidget* log = main.findChild<QTreeWidget*>("logTree");
  const int before = log->topLevelItemCount();
  main.findChild<QAction*>("undoLastRunAction")->trigger();
  if (!test::WaitFor([&] { return !main.JobRunning(); })) return false;
  for (int i = 0; i < log->topLevelItemCount(); ++i) log->topLevelItem(i)->setExpanded(i >= before);
  log->setCurrentItem(log->topLevelItem(before));
  log->scrollToBottom();
  return Save(&main, path);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc != 3 && !(argc == 4 && std::string(argv[3]) == "dark")) {
    std::fprintf(stderr, "usage: gui_screenshots DIR SUFFIX [dark]\n");
    return 2;
  }
  QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  if (argc == 4) QApplication::setPalette(DarkPalette());
  const QString out = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
  const QString suffix = QString::fromLocal8Bit(argv[2]);
  using namespace quorvel;
  test::WorkDir dir;
  const std::string opening = test::WriteSong(dir.File("01 Opening.wav"));
  const std::string interlude = test::WriteTone(dir.File("02 Interlude.wav"));
  const std::string live = test::WriteSong(dir.File("03 Live take.wav"));
  std::filesystem::permissions(live, std::filesystem::perms::owner_read);
  const std::string finale = test::WriteSong(
      dir.File("04 Finale, with a rather long name that runs on and on until the outcome would be "
               "pushed out of sight.wav"));

  StartUpWindows windows = CreateMainWindows({}, nullptr);
  MainWindow& main = *windows.mainWindow;
  main.Settings() = test::ShortScans();
  main.resize(560, 360);  // the window's default size
  main.show();
  if (!QTest::qWaitForWindowExposed(&main)) return 1;
  bool ok = Save(&main, out + "/empty-window-" + suffix + ".png");
  const auto choose = [&main](const std::vector<std::string>& paths) {
    main.SetFileChooser([paths](QWidget*, const QString&) {
      QStringList files;
      for (const std::string& path : paths) files << QString::fromStdString(path);
      return files;
    });
  };
  // A preview of the first file, which the run after it cleans: the preview says so.
  choose({opening});
  main.findChild<QAction*>("previewAction")->trigger();
  if (!test::WaitFor([&] { return !main.JobRunning(); })) return 1;
  choose({opening, interlude, live, finale});
  main.findChild<QAction*>("startAction")->trigger();
  if (!test::WaitFor([&] { return !main.JobRunning(); })) return 1;
  QTreeWidget* log = main.findChild<QTreeWidget*>("logTree");
  log->topLevelItem(1)->setExpanded(true);
  log->topLevelItem(3)->setExpanded(true);  // a refusal and what would make it work
  log->setCurrentItem(log->topLevelItem(4));
  ok = Save(&main, out + "/main-window-" + suffix + ".png") && ok;
  ok = SaveUndo(main, finale, out + "/undo-" + suffix + ".png") && ok;
  ok = SavePreview(main, out + "/preview-" + suffix + ".png") && ok;

  windows.optionsDialog->show();
  if (!QTest::qWaitForWindowExposed(windows.optionsDialog)) return 1;
  ok = Save(windows.optionsDialog, out + "/options-" + suffix + ".png") && ok;
  windows.optionsDialog->findChild<QTabWidget*>("pageTabs")->setCurrentIndex(2);
  ok = Save(windows.optionsDialog, out + "/options-normalization-" + suffix + ".png") && ok;
  windows.optionsDialog->findChild<QTabWidget*>("pageTabs")->setCurrentIndex(4);
  ok = Save(windows.optionsDialog, out + "/options-analog-" + suffix + ".png") && ok;
  windows.optionsDialog->findChild<QTabWidget*>("pageTabs")->setCurrentIndex(5);
  ok = Save(windows.optionsDialog, out + "/options-files-" + suffix + ".png") && ok;
  windows.optionsDialog->hide();
  AboutDialog about(&main);
  about.Prepare(QString::fromUtf8(kMainCaption));
  about.show();
  if (!QTest::qWaitForWindowExposed(&about)) return 1;
  ok = Save(&about, out + "/about-" + suffix + ".png") && ok;
  about.hide();
  main.close();
  return ok ? 0 : 1;
}
