// The real program under a pseudo-terminal (tmux): what the terminal shows
// must be the status screen model, glyph by glyph.
//
// A terminal takes its output in its own time, so every wait here polls for
// what it waits for (a row on the pane, a file, a pending signal) with a
// bound far beyond any machine's speed; the bound only stops a hung test.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "base_maker.h"
#include "platform/error_numbers.h"
#include "platform/terminal.h"
#include "testing/base_fixture.h"
#include "testing/scratch.h"
#include "testing/whole_run.h"

namespace pelko {
namespace {

using testing::ScratchDir;

using testing::kNul;

// How many polls of 50 ms a wait may take before the test counts as hung.
constexpr int kPolls = 4000;

void pause_a_poll() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

std::string command_output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    std::size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

bool have_tmux() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

// A tmux server of its own, with one window (100 x 30 unless told) running `command`.
struct TmuxSession {
  std::string socket;
  explicit TmuxSession(const std::string& dir, const std::string& command, int columns = 100, int rows = 30) {
    socket = dir + "/tmux.sock";
    std::system(("tmux -u -S " + socket + " new-session -d -s t -x " + std::to_string(columns) + " -y " +
                 std::to_string(rows) + " " + quoted(command))
                    .c_str());
  }
  ~TmuxSession() { std::system(("tmux -S " + socket + " kill-server >/dev/null 2>&1").c_str()); }
  static std::string quoted(const std::string& s) { return "'" + s + "'"; }
  std::vector<std::string> rows() const {
    std::string text = command_output("tmux -S " + socket + " capture-pane -p -t t");
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
      std::size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  }
  bool wait_for(const std::string& what) const {
    for (int i = 0; i < kPolls; ++i) {
      for (const std::string& row : rows())
        if (row.find(what) != std::string::npos) return true;
      pause_a_poll();
    }
    return false;
  }
  void send_key(const std::string& key = "x") const {
    std::system(("tmux -S " + socket + " send-keys -t t " + key).c_str());
  }
};

// A model row as the terminal shows it: glyphs, trailing blanks cut.
std::string shown_row(const Console& model, int row, int from = 1, int to = kScreenColumns) {
  std::string text;
  for (int c = from; c <= to; ++c) text += cp437_glyph(cell_at(model, row, c).byte);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Row `row` of the pane from column `from` to `to` (counted in glyphs).
std::string pane_row(const std::vector<std::string>& rows, int row, int from = 1, int to = kScreenColumns) {
  if (row > static_cast<int>(rows.size())) return "";
  const std::string& line = rows[static_cast<std::size_t>(row - 1)];
  std::string text;
  int column = 0;
  for (std::size_t i = 0; i < line.size();) {
    unsigned char c = static_cast<unsigned char>(line[i]);
    std::size_t len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    ++column;
    if (column >= from && column <= to) text += line.substr(i, len);
    i += len;
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The program's process id lands in `pid` and its exit code in `rc`, each
// whole (written aside, then renamed), so that a test that sees the file
// never reads it half written. The program is exec'd by a script of its own,
// so the process id is the program's.
std::string run_in_tmux_command(const std::string& dir) {
  testing::write_file(dir + "/run.sh", "cd " + dir + " && echo $$ > pid.part && mv pid.part pid && " +
                                           "exec env LANG=C.UTF-8 LC_ALL=C.UTF-8 TERM=xterm NO_COLOR= " PELKO_BINARY
                                           " pelko.cfg\n");
  return "sh " + dir + "/run.sh; echo $? > " + dir + "/rc.part && mv " + dir + "/rc.part " + dir + "/rc; sleep 60";
}

// Waits for file `path` to be there.
bool wait_for_file(const std::string& path) {
  for (int i = 0; i < kPolls && !testing::file_exists(path); ++i) pause_a_poll();
  return testing::file_exists(path);
}

// The pane as the model shows it: the date and time of rows 1 and 2 aside.
bool pane_matches(const std::vector<std::string>& pane, const Console& model) {
  for (int r = 1; r <= 2; ++r)
    if (pane_row(pane, r, 1, 60) != shown_row(model, r, 1, 60)) return false;
  for (int r = 3; r <= kScreenRows; ++r)
    if (pane_row(pane, r) != shown_row(model, r)) return false;
  return true;
}

void expect_pane_matches(const std::vector<std::string>& pane, const Console& model) {
  // Rows 1 and 2 hold the real date and time in columns 69..79.
  for (int r = 1; r <= 2; ++r) EXPECT_EQ(pane_row(pane, r, 1, 60), shown_row(model, r, 1, 60)) << "row " << r;
  for (int r = 3; r <= kScreenRows; ++r) EXPECT_EQ(pane_row(pane, r), shown_row(model, r)) << "row " << r;
}

// A terminal takes its output in its own time: waits for the pane to show
// the model before comparing row by row.
void expect_pane_matches(const TmuxSession& tmux, const Console& model) {
  for (int i = 0; i < kPolls && !pane_matches(tmux.rows(), model); ++i) pause_a_poll();
  expect_pane_matches(tmux.rows(), model);
}

TEST(RealTerminal, ThePaneShowsTheModelEvenWithControlBytesInASubject) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed (apt-get install tmux)";
  ScratchDir dir;
  const std::string hostile =
      "\x1b]0;owned\x07\x1b[2J\x1b[31mRed\r\n\x0c\x1b[?1049h\x1b"
      "c\x0e\x7f";
  const std::vector<testing::FixtureMessage> base = {
      {.number = 5, .subject = "First", .text = "Path: a\rB: c\r\rbody" + kNul},
      {.number = 9, .subject = hostile, .text = "Path: a\rX-Mailer: y\rB: c\r\rbody" + kNul}};
  testing::make_dir(dir / "model");
  testing::write_base(dir / "model", base);
  auto model = testing::run_whole("pelko.cfg", dir / "model");
  ASSERT_EQ(model.exit_code, 0);

  testing::make_dir(dir / "real");
  testing::write_base(dir / "real", base);
  TmuxSession tmux(dir.path, run_in_tmux_command(dir / "real"));
  ASSERT_TRUE(tmux.wait_for("Processed 2 Messages"));
  ASSERT_TRUE(wait_for_file(dir / "real/rc"));
  EXPECT_EQ(testing::read_file(dir / "real/rc"), "0\n");
  expect_pane_matches(tmux, model.screen);
  EXPECT_EQ(pane_row(tmux.rows(), 26), "") << "the cursor was left below the screen";
  EXPECT_EQ(testing::read_file(dir / "real/MSG.BBS"), testing::read_file(dir / "model/MSG.BBS"));
}

TEST(RealTerminal, TheReportAndTheKeyPromptStandOverTheScreen) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed (apt-get install tmux)";
  ScratchDir dir;
  testing::make_dir(dir / "model");
  testing::write_base(dir / "model", {});
  std::remove((dir / "model/PELKO.DAT").c_str());
  auto model = testing::run_whole("pelko.cfg", dir / "model", "", captured_streams(true, true));
  ASSERT_EQ(model.exit_code, kFileNotFound);

  testing::make_dir(dir / "real");
  testing::write_base(dir / "real", {});
  std::remove((dir / "real/PELKO.DAT").c_str());
  TmuxSession tmux(dir.path, run_in_tmux_command(dir / "real"));
  ASSERT_TRUE(tmux.wait_for("Hit any key to return to system"));
  // A program that did not wait would be gone by now on any machine; a slow
  // one can only hide that fault, never fail a program that waits.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(testing::file_exists(dir / "real/rc")) << "the program waits for a key";
  expect_pane_matches(tmux, model.screen);
  tmux.send_key();
  ASSERT_TRUE(wait_for_file(dir / "real/rc"));
  EXPECT_EQ(testing::read_file(dir / "real/rc"), "53\n");
}

// Waits for the program in the pane to end; returns its exit code as text.
std::string wait_for_rc(const std::string& dir) {
  return wait_for_file(dir + "/rc") ? testing::read_file(dir + "/rc") : "";
}

// A line of /proc/PID/status ("State:", "ShdPnd:"), without its name.
std::string process_status(pid_t pid, const std::string& name) {
  const std::string status = testing::read_file("/proc/" + std::to_string(pid) + "/status");
  const std::size_t at = status.find("\n" + name);
  if (at == std::string::npos) return "";
  const std::size_t from = status.find_first_not_of(" \t", at + 1 + name.size());
  return status.substr(from, status.find('\n', from) - from);
}

// Whether signal `signal_number` waits, unhandled yet, for process `pid`.
bool signal_pending(pid_t pid, int signal_number) {
  for (const char* mask : {"ShdPnd:", "SigPnd:"}) {
    const std::string hex = process_status(pid, mask);
    if (!hex.empty() && (std::stoull(hex, nullptr, 16) >> (signal_number - 1) & 1)) return true;
  }
  return false;
}

TEST(RealTerminal, CtrlCStopsTheRunOnARowOfItsOwnWithoutAKeyWait) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed (apt-get install tmux)";
  ScratchDir dir;
  testing::make_dir(dir / "real");
  mkbase::BaseShape shape;
  shape.messages = 30000;
  mkbase::make_base(dir / "real", shape);
  TmuxSession tmux(dir.path, run_in_tmux_command(dir / "real"));
  ASSERT_TRUE(tmux.wait_for("Old:"));
  ASSERT_TRUE(wait_for_file(dir / "real/pid"));
  const pid_t pid = std::stoi(testing::read_file(dir / "real/pid"));
  // Once the pass has logged some messages, the program is held still
  // (SIGSTOP) while Ctrl-C is typed and its signal reaches it, and then let
  // go: so the signal lands in the pass on any machine, however fast.
  for (int i = 0; i < kPolls && testing::read_file(dir / "real/PELKO.LOG").size() < 2000; ++i) pause_a_poll();
  kill(pid, SIGSTOP);
  for (int i = 0; i < kPolls && process_status(pid, "State:").rfind("T", 0) != 0; ++i) pause_a_poll();
  ASSERT_EQ(testing::read_file(dir / "real/PELKO.LOG").find("Processed"), std::string::npos)
      << "the run ended before it could be stopped";
  tmux.send_key("C-c");
  for (int i = 0; i < kPolls && !signal_pending(pid, SIGINT); ++i) pause_a_poll();
  kill(pid, SIGCONT);
  ASSERT_EQ(wait_for_rc(dir / "real"), "130\n") << "ended by the signal, with no key pressed";
  int signal_rows = 0;
  for (const std::string& row : tmux.rows()) {
    if (row.rfind("Stopped by signal 2", 0) == 0) ++signal_rows;
    EXPECT_EQ(row.find("Hit any key"), std::string::npos);
  }
  EXPECT_EQ(signal_rows, 1) << "the line starts a row of its own";
}

TEST(RealTerminal, ASmallTerminalStillShowsTheResult) {
  if (!have_tmux()) GTEST_SKIP() << "tmux is not installed (apt-get install tmux)";
  ScratchDir dir;
  testing::make_dir(dir / "real");
  testing::write_base(dir / "real", {{.number = 5, .text = "Path: a\rB: c\r\rbody" + kNul}});
  TmuxSession tmux(dir.path, run_in_tmux_command(dir / "real"), 70, 20);
  ASSERT_EQ(wait_for_rc(dir / "real"), "0\n");
  EXPECT_TRUE(tmux.wait_for("Processed 1 Messages, 1 bytes removed"));
}

}  // namespace
}  // namespace pelko
