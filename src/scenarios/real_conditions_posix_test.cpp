// Runs under real conditions, without the fault-injection seam: a text file
// that can only be read, a log on a file system that fills up, a directory
// where a file is expected.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "base_maker.h"
#include "platform/error_numbers.h"
#include "programs/driver.h"
#include "testing/base_fixture.h"
#include "testing/child_process_posix.h"
#include "testing/log_entries.h"
#include "testing/scratch.h"
#include "testing/whole_run.h"

namespace pelko {
namespace {

using testing::FixtureMessage;
using testing::read_file;

using testing::kNul;

std::vector<FixtureMessage> squeezable(int count) {
  std::vector<FixtureMessage> base;
  for (int i = 1; i <= count; ++i)
    base.push_back({.number = i, .text = "Path: a!b!c\rSubject: s\r\rBody " + std::to_string(i) + "\r" + kNul});
  return base;
}

using Result = testing::FinishedProgram;

// The real program (pelko, or `program`) in `dir`, as the user nobody when
// run as root (root ignores file modes).
Result run_real(const std::string& dir, bool as_nobody, const char* program = PELKO_BINARY) {
  return testing::run_to_its_end(dir, program, {"PELKO.CFG"}, as_nobody);
}

// pelko-check's line a message goes to a file or a pipe in large pieces:
// all of it, and in order with its standard error when both go to one file
// (its warnings come last, as on a terminal).
TEST(RealConditions, PelkoCheckOutputToAFileIsWholeAndInOrder) {
  testing::ScratchDir dir;
  mkbase::BaseShape shape;
  shape.messages = 4000;  // some 230 KB of lines: several pieces
  mkbase::make_base(dir.path, shape);
  testing::write_file(dir / "PELKO.DAT", "Path:\r\nreceived:\r\n");  // a warning at the end
  const auto reference = testing::check_whole("PELKO.CFG", dir.path);
  ASSERT_GT(reference.streams.out.size(), 3 * 64 * 1024u);
  ASSERT_FALSE(reference.streams.err.empty());
  const std::string both = dir.path + ".both";
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.path.c_str()) != 0 || !freopen(both.c_str(), "w", stdout) || dup2(1, 2) != 2) _exit(127);
    execl(PELKO_CHECK_BINARY, PELKO_CHECK_BINARY, "PELKO.CFG", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), reference.exit_code);
  const std::string written = read_file(both);
  std::remove(both.c_str());
  // The real program sees no terminal: its lines are those of a captured run.
  EXPECT_EQ(written, reference.streams.out + reference.streams.err);
}

TEST(RealConditions, ATextFileThatCanOnlyBeReadStopsTheFirstRewrite) {
  testing::ScratchDir dir;
  testing::make_dir(dir / "base");
  const std::string base = dir / "base";
  testing::write_base(base, squeezable(3));
  const std::string before = read_file(base + "/MSG.BBS");
  chmod(dir.path.c_str(), 0777);
  chmod(base.c_str(), 0777);
  for (const char* name : {"MSGHDR.BBS", "PELKO.CFG", "PELKO.DAT"}) chmod((base + "/" + name).c_str(), 0666);
  chmod((base + "/MSG.BBS").c_str(), 0444);
  const bool as_root = geteuid() == 0;
  if (as_root && access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "needs setpriv to run as another user";
  const std::string warning = "pelko-check: .\\MSG.BBS (" + base +
                              "/MSG.BBS) can only be read: a run stops at its first rewrite, before it changes "
                              "anything\n";

  // pelko-check tells, and exits with the run's code.
  const Result check = run_real(base, as_root, PELKO_CHECK_BINARY);
  EXPECT_EQ(check.exit_code, kPathFileAccessError) << check.err;
  EXPECT_NE(check.err.find(warning), std::string::npos) << check.err;

  const Result run = run_real(base, as_root);
  EXPECT_EQ(run.exit_code, kPathFileAccessError) << run.out;
  EXPECT_EQ(run.out.rfind("\r\nPath/File access error in module PELKO    at address ", 0), 0u) << run.out;
  const std::string told = warning.substr(std::string("pelko-check").size());
  EXPECT_NE(run.err.find(told), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find(told), run.err.rfind(told)) << "told once: " << run.err;
  EXPECT_EQ(read_file(base + "/MSG.BBS"), before);
  EXPECT_FALSE(testing::file_exists(base + "/PELKO.JNL")) << "no journal for a group that cannot be written";
  EXPECT_EQ(read_file(base + "/PELKO.LOG"),
            "PELKO v1.10 run on " + read_file(base + "/PELKO.LOG").substr(19, 23) + "\r\n")
      << "the banner only";
}

// A small tmpfs, mounted for the test when run as root.
struct SmallFileSystem {
  std::string path;
  bool mounted = false;
  explicit SmallFileSystem(const std::string& where) : path(where) {
    testing::make_dir(path);
    mounted = geteuid() == 0 && mount("tmpfs", path.c_str(), "tmpfs", 0, "size=1m") == 0;
  }
  ~SmallFileSystem() {
    if (mounted) umount(path.c_str());
  }
  // Fills it up but for `free_pages` pages of 4 KiB.
  void fill(int free_pages) const {
    testing::write_file(path + "/spare", std::string(static_cast<std::size_t>(free_pages) * 4096, 's'));
    std::ofstream filler(path + "/filler", std::ios::binary);
    const std::string block(4096, 'f');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size()))) filler.flush();
    filler.close();
    std::remove((path + "/spare").c_str());
  }
};

TEST(RealConditions, ALogOnAFullFileSystemStopsTheRunAtTheEntryThatDoesNotFit) {
  testing::ScratchDir dir;
  SmallFileSystem logs(dir / "logs");
  if (!logs.mounted) GTEST_SKIP() << "needs root to mount a small tmpfs for the log";
  const std::vector<FixtureMessage> base = squeezable(100);
  testing::write_base(dir.path, base);
  testing::write_file(dir / "PELKO.CFG", read_file(dir / "PELKO.CFG") + "LOGFILE_PATH LOGS\r\n");
  const std::string before = read_file(dir / "MSG.BBS");
  logs.fill(2);  // a page for the journal, and one for the banner and some 40 entries

  auto run = testing::run_whole("pelko.cfg", dir.path);
  EXPECT_EQ(run.exit_code, kDiskFull) << run.streams.out;
  EXPECT_EQ(run.streams.out.rfind("\r\nDisk full in module PELKO", 0), 0u);

  const std::string log = read_file(dir / "logs/PELKO.LOG");
  const std::multiset<int> logged = testing::logged_numbers(log);
  EXPECT_GT(logged.size(), 10u);
  EXPECT_LT(logged.size(), 100u);
  EXPECT_EQ(log.size() % 2, 0u);
  EXPECT_EQ(log.substr(log.size() - 2), "\r\n") << "no part of an entry is left behind";
  // The message whose entry did not fit stays rewritten, its group in the
  // journal: it is not undone in place.
  EXPECT_TRUE(testing::file_exists(dir / "PELKO.JNL"));
  EXPECT_NE(run.streams.err.find("stays: the run stopped in the middle of a group"), std::string::npos)
      << run.streams.err;

  // With room again, the next run puts the group back and squeezes every
  // message, each logged once.
  std::remove((dir / "logs/filler").c_str());
  auto again = testing::run_whole("pelko.cfg", dir.path);
  EXPECT_EQ(again.exit_code, 0) << again.streams.out << again.streams.err;
  const std::string after = read_file(dir / "MSG.BBS");
  const std::vector<std::uint32_t> offsets = testing::text_offsets(base);
  const std::multiset<int> logged_at_last = testing::logged_numbers(read_file(dir / "logs/PELKO.LOG"));
  for (std::size_t i = 0; i < base.size(); ++i) {
    EXPECT_EQ(after.compare(offsets[i], 7, "\x01PELKO\r"), 0) << "message " << base[i].number;
    EXPECT_EQ(logged_at_last.count(base[i].number), 1u) << "message " << base[i].number;
  }
  EXPECT_EQ(after.size(), before.size());
  EXPECT_FALSE(testing::file_exists(dir / "PELKO.JNL"));
}

TEST(RealConditions, ADirectoryWhereTheTextFileShouldBe) {
  testing::ScratchDir dir;
  testing::write_base(dir.path, squeezable(1));
  std::remove((dir / "MSG.BBS").c_str());
  testing::make_dir(dir / "MSG.BBS");
  auto run = testing::run_whole("pelko.cfg", dir.path);
  EXPECT_EQ(run.exit_code, kPathFileAccessError);
  EXPECT_EQ(run.streams.out.rfind("\r\nPath/File access error in module PELKO", 0), 0u);
}

// Whether `text`, read as UTF-8, holds a C0 control (but the line end), DEL,
// a C1 control, or a byte that is not UTF-8.
std::string first_unsafe(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 4;
    if (lead >= 0x80 && ((lead & 0xC0) == 0x80 || i + length > text.size())) return "a byte that is not UTF-8";
    std::uint32_t code = length == 1 ? lead : lead & (0xFF >> (length + 1));
    for (std::size_t k = 1; k < length; ++k) code = code << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    if ((code < 0x20 && code != '\n' && code != '\r') || (code >= 0x7F && code <= 0x9F))
      return "U+" + std::to_string(code) + " at " + std::to_string(i);
    i += length;
  }
  return "";
}

// A base whose host path holds ESC and a raw 8-bit CSI (0x9B): every line
// that names it reaches the terminal as safe text.
TEST(RealConditions, EveryPathShownIsSafeText) {
  testing::ScratchDir dir;
  const std::string root = dir /
                           "A\x1b[2J\x9b"
                           "5nB";
  testing::make_dir(root);
  testing::write_base(root, squeezable(1));
  std::remove((root + "/PELKO.DAT").c_str());
  const testing::WholeRun run = testing::run_whole("PELKO.CFG", root);
  EXPECT_EQ(run.exit_code, kFileNotFound);
  EXPECT_NE(run.streams.err.find("PELKO.DAT"), std::string::npos) << run.streams.err;
  EXPECT_EQ(first_unsafe(run.streams.err), "") << run.streams.err;

  RunInput input;
  input.command_line = "PELKO.CFG";
  input.root_dir = input.work_dir = root;
  input.check_only = true;
  StandardStreams streams = captured_streams();
  EXPECT_EQ(run_program(input, streams), kFileNotFound);
  EXPECT_EQ(first_unsafe(streams.out), "") << streams.out;
  EXPECT_EQ(first_unsafe(streams.err), "") << streams.err;
}

}  // namespace
}  // namespace pelko
