// The real program ended from outside: stop signals end it between two
// messages; SIGKILL at any moment leaves every message wholly old or wholly
// squeezed, and the log with at most the entries of squeezed messages.
//
// A run is ended at a point of its own progress (its log grown to a size
// drawn at random), not after a time, so that a slow machine ends it as far
// into the pass as a fast one.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <random>
#include <set>
#include <thread>

#include "base_maker.h"
#include "platform/error_numbers.h"
#include "squeeze/header_record.h"
#include "squeeze/rewrite_journal.h"
#include "testing/child_process_posix.h"
#include "testing/log_entries.h"
#include "testing/scratch.h"

namespace pelko {
namespace {

using testing::read_file;

// A base large enough that a run takes a while, its squeezed form, and the
// extents of its texts.
struct Base {
  testing::ScratchDir dir;
  std::string headers, before, after;
  std::vector<std::pair<std::size_t, std::size_t>> extents;  // offset, size, by record
  Base() {
    testing::make_dir(dir / "base");
    mkbase::BaseShape shape;
    shape.messages = 20000;
    shape.seed = 42;
    mkbase::make_base(dir / "base", shape);
    headers = read_file(dir / "base/MSGHDR.BBS");
    before = read_file(dir / "base/MSG.BBS");
    for (std::size_t at = 0; at + kHeaderRecordSize <= headers.size(); at += kHeaderRecordSize) {
      HeaderRecord r;
      std::copy(headers.begin() + static_cast<long>(at), headers.begin() + static_cast<long>(at + kHeaderRecordSize),
                r.begin());
      MessageHeader h;
      if (!decode_header(r, &h)) continue;
      const std::size_t nul = before.find('\0', h.text_offset);
      extents.emplace_back(h.text_offset, (nul == std::string::npos ? before.size() : nul + 1) - h.text_offset);
    }
    copy_to("reference");
    run_to_end("reference");
    after = read_file(dir / "reference/MSG.BBS");
  }
  void copy_to(const std::string& name) const {
    std::system(("rm -rf " + dir / name + " && cp -r " + dir / "base " + dir / name).c_str());
  }
  testing::Child start(const std::string& name) const { return testing::start_program(dir / name); }
  int run_to_end(const std::string& name) const {
    testing::Child child = start(name);
    return testing::wait_for_end(child);
  }
  // Checks that every message of run `name` is wholly old or wholly squeezed;
  // returns the numbers of the squeezed ones.
  std::multiset<int> check_messages(const std::string& name) const {
    EXPECT_EQ(read_file(dir / (name + "/MSGHDR.BBS")), headers);
    const std::string now = read_file(dir / (name + "/MSG.BBS"));
    EXPECT_EQ(now.size(), before.size());
    std::multiset<int> squeezed;
    for (std::size_t i = 0; i < extents.size(); ++i) {
      const auto [at, size] = extents[i];
      const bool old = now.compare(at, size, before, at, size) == 0;
      const bool done = now.compare(at, size, after, at, size) == 0;
      EXPECT_TRUE(old || done) << "the message of record " << i + 1 << " is half done";
      if (done && !old) squeezed.insert(static_cast<int>((i + 1) & 0xFFFF));
    }
    return squeezed;
  }
};

// Made once for the tests of a process, and removed with it (its forked
// children end by exec or _exit, so they never remove it).
const Base& base() {
  static const Base b;
  return b;
}

TEST(ProcessEnd, StopSignalsEndTheRunBetweenTwoMessages) {
  const Base& b = base();
  std::mt19937 rng(7);
  const std::string log_path = b.dir / "signalled/PELKO.LOG";
  const std::uintmax_t full_log = testing::size_of(b.dir / "reference/PELKO.LOG");
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    // Once the log has grown past its banner the pass is under way (and the
    // signal handlers long in place). The run is held still while the signal
    // is sent, so that it cannot end on its own in between; a run that got
    // to its end first is tried again.
    testing::Child run;
    for (int attempt = 0;; ++attempt) {
      ASSERT_LT(attempt, 10) << "every run ended before the signal could be sent";
      b.copy_to("signalled");
      run = b.start("signalled");
      if (!testing::wait_for_size(run, log_path, 200 + rng() % (full_log / 3)) || !testing::pause_child(run)) {
        testing::wait_for_end(run);
        continue;
      }
      if (read_file(log_path).find("Processed") == std::string::npos) break;
      testing::signal_and_resume(run, SIGCONT);
      testing::wait_for_end(run);
    }
    testing::signal_and_resume(run, signal_number);
    const int status = testing::wait_for_end(run);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal_number);
    const std::multiset<int> squeezed = b.check_messages("signalled");
    const std::string log = read_file(log_path);
    EXPECT_EQ(testing::logged_numbers(log), squeezed) << "every squeezed message has its entry, and only those";
    EXPECT_EQ(log.find("Processed"), std::string::npos);
    // The helper's last flushes were made before the end: no group is open.
    EXPECT_FALSE(testing::file_exists(b.dir / "signalled/PELKO.JNL"));
  }
}

TEST(ProcessEnd, KilledAtAnyMomentTheNextRunPutsEverythingRight) {
  const Base& b = base();
  std::mt19937 rng(1998);
  int cut_short = 0, journals = 0;
  const char* rounds_setting = std::getenv("PELKO_KILL_ROUNDS");  // more, for a longer hunt
  const int rounds = rounds_setting ? std::atoi(rounds_setting) : 20;
  const std::multiset<int> all_squeezed = testing::logged_numbers(read_file(b.dir / "reference/PELKO.LOG"));
  const std::uintmax_t full_log = testing::size_of(b.dir / "reference/PELKO.LOG");
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("kill " + std::to_string(round));
    b.copy_to("killed");
    testing::Child run = b.start("killed");
    // One kill in eight before the run has written anything, the others
    // once its log has grown to a size drawn at random, and a moment after.
    if (rng() % 8 != 0) {
      testing::wait_for_size(run, b.dir / "killed/PELKO.LOG", rng() % (full_log * 9 / 10));
      std::this_thread::sleep_for(std::chrono::microseconds(rng() % 2000));
    }
    kill(run.pid, SIGKILL);
    const int status = testing::wait_for_end(run);
    cut_short += WIFSIGNALED(status);
    journals += testing::file_exists(b.dir / "killed/PELKO.JNL");
    // One more run puts right what the kill left, and squeezes the rest.
    ASSERT_EQ(b.run_to_end("killed"), 0);
    EXPECT_FALSE(testing::file_exists(b.dir / "killed/PELKO.JNL"));
    const std::multiset<int> squeezed = b.check_messages("killed");
    EXPECT_EQ(squeezed, all_squeezed);
    EXPECT_EQ(testing::logged_numbers(read_file(b.dir / "killed/PELKO.LOG")), squeezed)
        << "exactly one entry for each squeezed message";
  }
  EXPECT_GT(cut_short, rounds / 2) << "most kills land inside the run";
  std::printf("[ %d kills inside the run, %d left a journal ]\n", cut_short, journals);
}

// An undo killed at any moment leaves every text wholly as the run left it
// or wholly put back; the next undo puts back the rest, and the log holds
// one undo entry for each message put back. (The archive is bound to the
// base it was written beside, so each round squeezes where it undoes.)
TEST(ProcessEnd, AnUndoKilledAtAnyMomentIsPutRightByTheNextUndo) {
  const Base& b = base();
  std::mt19937 rng(2026);
  const std::uintmax_t run_log = testing::size_of(b.dir / "reference/PELKO.LOG");
  const std::multiset<int> squeezed = testing::logged_numbers(read_file(b.dir / "reference/PELKO.LOG"));
  std::multiset<int> run_and_undo = squeezed;
  run_and_undo.insert(squeezed.begin(), squeezed.end());
  const std::string log_path = b.dir / "undone/PELKO.LOG";
  b.copy_to("undone");
  int cut_short = 0;
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE("kill " + std::to_string(round));
    const std::uintmax_t log_before = testing::size_of(log_path);
    ASSERT_EQ(b.run_to_end("undone"), 0);
    testing::Child undo = testing::start_program(b.dir / "undone", {"--undo", "PELKO.CFG"});
    if (rng() % 8 != 0) {
      testing::wait_for_size(undo, log_path, log_before + run_log + rng() % run_log);
      std::this_thread::sleep_for(std::chrono::microseconds(rng() % 2000));
    }
    kill(undo.pid, SIGKILL);
    cut_short += WIFSIGNALED(testing::wait_for_end(undo));
    b.check_messages("undone");
    testing::Child again = testing::start_program(b.dir / "undone", {"--undo", "PELKO.CFG"});
    const int status = testing::wait_for_end(again);
    ASSERT_TRUE(WIFEXITED(status));
    // The killed undo may have ended first: then there is no run left to undo.
    EXPECT_TRUE(WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == kFileNotFound) << WEXITSTATUS(status);
    ASSERT_EQ(read_file(b.dir / "undone/MSG.BBS"), b.before);
    EXPECT_FALSE(testing::file_exists(b.dir / "undone/PELKO.JNL"));
    EXPECT_EQ(testing::logged_numbers(read_file(log_path).substr(log_before)), run_and_undo);
  }
  EXPECT_GT(cut_short, 4) << "most kills land inside the undo";
  std::printf("[ %d kills inside the undo ]\n", cut_short);
}

TEST(ProcessEnd, RunsStartedTogetherOnOneBaseTakeTurnsOrStop) {
  const Base& b = base();
  std::mt19937 rng(64);
  const char* pairs_setting = std::getenv("PELKO_OVERLAP_PAIRS");
  const int pairs = pairs_setting ? std::atoi(pairs_setting) : 8;
  int both_ran = 0;
  for (int pair = 0; pair < pairs; ++pair) {
    SCOPED_TRACE("pair " + std::to_string(pair));
    b.copy_to("overlap");
    testing::Child first = b.start("overlap");
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 20000));
    testing::Child second = b.start("overlap");
    const int status[2] = {testing::wait_for_end(first), testing::wait_for_end(second)};
    int normal = 0;
    for (int s : status) {
      ASSERT_TRUE(WIFEXITED(s));
      EXPECT_TRUE(WEXITSTATUS(s) == 0 || WEXITSTATUS(s) == 70) << WEXITSTATUS(s);
      normal += WEXITSTATUS(s) == 0;
    }
    EXPECT_GE(normal, 1);
    both_ran += normal == 2;
    EXPECT_EQ(read_file(b.dir / "overlap/MSG.BBS"), b.after) << "as one run leaves it";
    EXPECT_EQ(testing::logged_numbers(read_file(b.dir / "overlap/PELKO.LOG")),
              testing::logged_numbers(read_file(b.dir / "reference/PELKO.LOG")))
        << "one entry per squeezed message, none twice";
    EXPECT_FALSE(testing::file_exists(b.dir / "overlap/PELKO.JNL"));
  }
  std::printf("[ %d pairs, %d of them ran one after the other ]\n", pairs, both_ran);
}

TEST(ProcessEnd, ABaseKilledBesideAnotherOnOneLogDirectoryIsPutRightByItsNextRun) {
  const Base& b = base();
  // Two copies of the base, each with its own configuration, one log directory.
  std::system(("rm -rf " + b.dir / "shared" + " && mkdir -p " + b.dir / "shared/logs").c_str());
  for (const char* name : {"a", "b"}) {
    std::system(("cp -r " + b.dir / "base " + b.dir / "shared/" + name).c_str());
    testing::write_file(b.dir / "shared/" + name + "/PELKO.CFG",
                        "MSGHDR_PATH .\r\nMSGTXT_PATH .\r\nKEYWORD_PATH .\r\nLOGFILE_PATH ../logs\r\n"
                        "INTERNET_BOARD_NUM 12\r\n");
  }
  std::mt19937 rng(3);
  const std::uintmax_t full_log = testing::size_of(b.dir / "reference/PELKO.LOG");
  bool left_half = false;
  for (int round = 0; round < 40 && !left_half; ++round) {
    std::system(("rm -f " + b.dir / "shared/logs/PELKO.LOG" + " && cp " + b.dir / "base/MSG.BBS " +
                 b.dir / "shared/a/MSG.BBS && rm -f " + b.dir / "shared/a/PELKO.JNL")
                    .c_str());
    testing::Child a = b.start("shared/a");
    // Once its first group is being committed, a little way into the pass.
    if (testing::wait_for_size(a, b.dir / "shared/a/PELKO.JNL", 0))
      testing::wait_for_size(a, b.dir / "shared/logs/PELKO.LOG", rng() % (full_log / 2));
    kill(a.pid, SIGKILL);
    testing::wait_for_end(a);
    left_half = testing::file_exists(b.dir / "shared/a/PELKO.JNL");
  }
  ASSERT_TRUE(left_half) << "no kill left a journal";
  // Base B runs, as often as it likes, and never touches A's journal.
  const std::string journal_a = read_file(b.dir / "shared/a/PELKO.JNL");
  for (int i = 0; i < 2; ++i) {
    std::system(("cp " + b.dir / "base/MSG.BBS " + b.dir / "shared/b/MSG.BBS").c_str());
    EXPECT_EQ(b.run_to_end("shared/b"), 0);
  }
  EXPECT_EQ(read_file(b.dir / "shared/a/PELKO.JNL"), journal_a);
  EXPECT_EQ(b.run_to_end("shared/a"), 0);
  EXPECT_EQ(read_file(b.dir / "shared/a/MSG.BBS"), b.after);
  EXPECT_FALSE(testing::file_exists(b.dir / "shared/a/PELKO.JNL"));
}

// Two bases whose configurations name one log directory, on a share without
// locks, started together; one of them killed at a moment drawn at random,
// while the other runs or waits. Their next runs put everything right: each
// base is as one run leaves it, and the log holds each base's entries once,
// in whole lines.
TEST(ProcessEnd, TwoBasesOnOneLogWithoutLocksLoseNoEntryWhenEitherIsKilled) {
  const Base& b = base();
  std::mt19937 rng(1210);
  const char* rounds_setting = std::getenv("PELKO_KILL_ROUNDS");
  const int rounds = rounds_setting ? std::max(2, std::atoi(rounds_setting) / 2) : 8;
  const std::multiset<int> one = testing::logged_numbers(read_file(b.dir / "reference/PELKO.LOG"));
  std::multiset<int> both = one;
  both.insert(one.begin(), one.end());
  const std::uintmax_t full_log = testing::size_of(b.dir / "reference/PELKO.LOG");
  const std::string log = b.dir / "onelog/logs/PELKO.LOG";
  const char* names[] = {"onelog/a", "onelog/b"};
  const auto start = [&](int which) {
    return testing::start_program(b.dir / names[which], {"PELKO.CFG"}, testing::without_locks());
  };
  int refused = 0;
  for (int round = 0; round < rounds; ++round) {
    const int victim = round % 2;
    SCOPED_TRACE("round " + std::to_string(round) + ", base " + names[victim] + " killed");
    std::system(("rm -rf " + b.dir / "onelog" + " && mkdir -p " + b.dir / "onelog/logs").c_str());
    for (const char* name : names) {
      b.copy_to(name);
      testing::write_file(b.dir / name + "/PELKO.CFG",
                          "MSGHDR_PATH .\r\nMSGTXT_PATH .\r\nKEYWORD_PATH .\r\nLOGFILE_PATH ../logs\r\n"
                          "INTERNET_BOARD_NUM 12\r\n");
    }
    testing::Child runs[2] = {start(0), start(1)};
    testing::wait_for_size(runs[victim], log, rng() % (full_log * 3 / 2));
    kill(runs[victim].pid, SIGKILL);
    testing::wait_for_end(runs[victim]);
    const int survivor = testing::wait_for_end(runs[1 - victim]);
    ASSERT_TRUE(WIFEXITED(survivor));
    EXPECT_TRUE(WEXITSTATUS(survivor) == 0 || WEXITSTATUS(survivor) == kPermissionDenied) << WEXITSTATUS(survivor);
    refused += WEXITSTATUS(survivor) == kPermissionDenied;
    for (int which = 0; which < 2; ++which) {
      testing::Child again = start(which);
      ASSERT_EQ(testing::wait_for_end(again), 0) << names[which];
      EXPECT_EQ(read_file(b.dir / names[which] + "/MSG.BBS"), b.after) << names[which];
      EXPECT_FALSE(testing::file_exists(b.dir / names[which] + "/PELKO.JNL"));
    }
    const std::string lines = read_file(log);
    EXPECT_EQ(testing::logged_numbers(lines), both) << "each base's entries once";
    EXPECT_EQ(testing::line_no_run_writes(lines), "");
    if (HasFailure()) return;
  }
  std::printf("[ %d rounds, %d of them refused the other base while the killed one held the log ]\n", rounds, refused);
}

}  // namespace
}  // namespace pelko
