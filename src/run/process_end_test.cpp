// The real program ended from outside: stop signals end it between two
// messages; SIGKILL at any moment leaves every message wholly old or wholly
// squeezed, and the log with at most the entries of squeezed messages.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <random>
#include <set>
#include <thread>

#include "base_maker.h"
#include "squeeze/header_record.h"
#include "squeeze/rewrite_journal.h"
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
  pid_t start(const std::string& name) const {
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir((dir / name).c_str()) != 0) _exit(127);
      freopen("/dev/null", "w", stdout);
      freopen("/dev/null", "w", stderr);
      execl(PELKO_BINARY, PELKO_BINARY, "PELKO.CFG", static_cast<char*>(nullptr));
      _exit(127);
    }
    return pid;
  }
  int run_to_end(const std::string& name) const {
    int status = 0;
    waitpid(start(name), &status, 0);
    return status;
  }
  // The numbers of the messages that a log holds entries for.
  static std::multiset<int> logged(const std::string& log) {
    std::multiset<int> numbers;
    for (std::size_t at = log.find("Msg: "); at != std::string::npos; at = log.find("Msg: ", at + 1))
      numbers.insert(std::stoi(log.substr(at + 5, 5)));
    return numbers;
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

const Base& base() {
  static const Base* b = new Base;
  return *b;
}

TEST(ProcessEnd, StopSignalsEndTheRunBetweenTwoMessages) {
  const Base& b = base();
  std::mt19937 rng(7);
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal_number);
    b.copy_to("signalled");
    pid_t pid = b.start("signalled");
    // Once the banner is in the log the run is under way (and its signal
    // handlers long in place); then a moment into the pass.
    for (int i = 0; i < 2000 && !testing::file_exists(b.dir / "signalled/PELKO.LOG"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(rng() % 40));
    kill(pid, signal_number);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 128 + signal_number);
    const std::multiset<int> squeezed = b.check_messages("signalled");
    const std::string log = read_file(b.dir / "signalled/PELKO.LOG");
    EXPECT_EQ(Base::logged(log), squeezed) << "every squeezed message has its entry, and only those";
    EXPECT_EQ(log.find("Processed"), std::string::npos);
  }
}

TEST(ProcessEnd, KilledAtAnyMomentNoMessageIsHalfDone) {
  const Base& b = base();
  std::mt19937 rng(1998);
  int cut_short = 0, put_back = 0;
  const char* rounds_setting = std::getenv("PELKO_KILL_ROUNDS");  // more, for a longer hunt
  const int rounds = rounds_setting ? std::atoi(rounds_setting) : 20;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("kill " + std::to_string(round));
    b.copy_to("killed");
    pid_t pid = b.start("killed");
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 150000));
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    cut_short += WIFSIGNALED(status);
    // What the next run finds, once it has put back a message that the kill
    // left half written.
    Recovery recovery = Recovery::kNothing;
    if (testing::file_exists(b.dir / "killed/PELKO.JNL")) {
      FileSystemView view = make_file_system_view(b.dir / "killed", b.dir / "killed");
      File journal, text;
      TextWindow window;
      ASSERT_EQ(open_for_update(view, "PELKO.JNL", &journal), 0);
      ASSERT_EQ(open_for_update(view, "MSG.BBS", &text), 0);
      ASSERT_EQ(recover_rewrite(journal, text, window, &recovery), 0);
      EXPECT_NE(recovery, Recovery::kUnrecognised);
    }
    put_back += recovery == Recovery::kPutBack;
    const std::multiset<int> squeezed = b.check_messages("killed");
    const std::multiset<int> logged = Base::logged(read_file(b.dir / "killed/PELKO.LOG"));
    EXPECT_TRUE(std::includes(squeezed.begin(), squeezed.end(), logged.begin(), logged.end()))
        << "no entry without its message";
    EXPECT_LE(squeezed.size() - logged.size(), 1u) << "at most the last message without its entry";
  }
  EXPECT_GT(cut_short, rounds / 2) << "most kills land inside the run";
  std::printf("[ %d kills inside the run, %d half-written messages put back ]\n", cut_short, put_back);
}

}  // namespace
}  // namespace pelko
