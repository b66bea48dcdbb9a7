// Power lost at any instant: every change a run makes to its files is
// recorded at the file layer's seam, and crash states are rebuilt from that
// record as a disk with a volatile cache would leave them. Every unit the
// disk writes whole (a 512-byte sector, or a 4 KiB page) written since its
// file's last flush is found in any one of its versions (as last flushed,
// or as it was after any later write), the file as long as any one of those
// versions, and a file created or removed since its directory's last flush
// may or may not be there. PELKO then runs once more on each state, and that
// run is cut by a power loss too in some states, at any instant of its own;
// the run after it must leave every message squeezed and logged exactly
// once, the log whole text, and nothing else changed.
//
// PELKO_CRASH_BASES and PELKO_CRASH_STATES make the hunt longer
// (scripts/crash-test), PELKO_CRASH_FIRST=N begins it at the Nth base (to
// see one that failed again); PELKO_CRASH_KEEP=DIR keeps a copy of each state
// before the run that is checked, so that the last one is there after a
// failure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>

#include "base_maker.h"
#include "platform/error_numbers.h"
#include "platform/io_record.h"
#include "programs/driver.h"
#include "squeeze/header_record.h"
#include "testing/log_entries.h"
#include "testing/scratch.h"
#include "testing/whole_run.h"

namespace pelko {
namespace {

using testing::read_file;

// A file's path below the run's directory `root` ("MSG.BBS", "LOGS/PELKO.LOG"),
// found behind the root's own (unique) name, however the host spells the
// rest of the path; "" for the root itself.
std::string below(const std::string& root, const std::string& path) {
  const std::string leaf = root.substr(root.find_last_of("/\\") + 1);
  const std::size_t at = path.rfind(leaf);
  if (at == std::string::npos || at + leaf.size() >= path.size()) return "";
  std::string rel = path.substr(at + leaf.size() + 1);
  for (char& c : rel)
    if (c == '\\') c = '/';
  return rel;
}

// The directory of a path below the root ("" for the root itself).
std::string directory_of(const std::string& rel) {
  const std::size_t slash = rel.rfind('/');
  return slash == std::string::npos ? "" : rel.substr(0, slash);
}

int setting(const char* name, int fallback) {
  const char* value = std::getenv(name);
  return value ? std::atoi(value) : fallback;
}

void apply(std::string& content, const IoEvent& e) {
  if (e.kind == IoEvent::Kind::kTruncate) {
    content.resize(e.offset, '\0');
  } else if (e.kind == IoEvent::Kind::kWrite) {
    if (content.size() < e.offset + e.data.size()) content.resize(e.offset + e.data.size(), '\0');
    content.replace(e.offset, e.data.size(), e.data);
  }
}

// One file as the disk may hold it: its content as last flushed, and the
// changes made to it since.
struct DiskFile {
  bool exists = false;         // as the directory last flushed has it
  bool exists_now = false;     // as the run left it
  std::string flushed;         // content at the last flush
  std::vector<IoEvent> since;  // writes and truncations since
  // A rename onto this name that no flush of the directory has made for
  // good: the file this name held before it (one), and the name it came from.
  std::vector<DiskFile> before_rename;
  std::string renamed_from;
};

// The file's content as one state of the disk may hold it: each unit from
// a version that holds it; where the file grew since its last flush, its
// size may have reached the disk before the data (NULs). A truncation is
// one change of the file's size, never NULs inside a size that survives it.
std::string one_content(const DiskFile& f, std::size_t unit, std::mt19937& rng) {
  std::vector<std::string> versions{f.flushed};
  for (const IoEvent& change : f.since) {
    versions.push_back(versions.back());
    apply(versions.back(), change);
  }
  std::size_t longest = 0;
  for (const std::string& v : versions) longest = std::max(longest, v.size());
  std::string content(longest, '\0');
  for (std::size_t at = 0; at < longest; at += unit) {
    std::vector<const std::string*> holding;
    for (const std::string& v : versions)
      if (at < v.size()) holding.push_back(&v);
    if (at >= f.flushed.size()) holding.push_back(nullptr);
    const std::string* v = holding[rng() % holding.size()];
    if (v != nullptr) content.replace(at, std::min(unit, v->size() - at), *v, at, unit);
  }
  content.resize(versions[rng() % versions.size()].size());
  return content;
}

struct Disk {
  std::string root;                       // the run's directory, as the recorded paths begin
  std::size_t unit = 512;                 // what the disk writes whole
  std::map<std::string, DiskFile> files;  // by path below the root

  void start_with(const std::string& dir) {
    for (const char* name : {"MSGHDR.BBS", "MSG.BBS", "PELKO.DAT", "PELKO.CFG", "PELKO.LOG", "PELKO.UND"}) {
      if (!testing::file_exists(dir + "/" + name)) continue;
      DiskFile& f = files[name];
      f.exists = f.exists_now = true;
      f.flushed = read_file(dir + "/" + name);
    }
  }

  // The files named in `known` as the root holds them now, each on the disk
  // for good (a file parked away is not there).
  void start_with_root(const Disk& known) {
    for (const auto& [name, ignored] : known.files) {
      DiskFile& f = files[name];
      f.exists = f.exists_now = testing::file_exists(root + "/" + name);
      f.flushed = f.exists ? read_file(root + "/" + name) : "";
    }
  }

  void take(const IoEvent& e) {
    if (e.kind == IoEvent::Kind::kSyncDirectory) {
      // Only that directory's entries are on the disk for good.
      const std::string dir = below(root, e.path);
      for (auto& [name, f] : files) {
        if (directory_of(name) != dir) continue;
        f.exists = f.exists_now;
        f.before_rename.clear();
        f.renamed_from.clear();
      }
      return;
    }
    if (e.kind == IoEvent::Kind::kRename) {
      // The new name holds the file that had the old one; until the
      // directory is flushed, the disk may hold either naming.
      const std::string from = below(root, e.path), to = below(root, e.data);
      DiskFile moved = files[from];
      DiskFile& target = files[to];
      moved.before_rename = {target};
      moved.before_rename.front().before_rename.clear();
      moved.renamed_from = from;
      moved.exists = target.exists;
      moved.exists_now = true;
      target = std::move(moved);
      files[from].exists_now = false;
      return;
    }
    DiskFile& f = files[below(root, e.path)];
    switch (e.kind) {
      case IoEvent::Kind::kCreate:
        f.exists_now = true;
        f.flushed.clear();
        f.since.clear();
        break;
      case IoEvent::Kind::kRemove: f.exists_now = false; break;
      case IoEvent::Kind::kSyncFailed: break;  // nothing is known to be on the disk
      case IoEvent::Kind::kSync:
        for (const IoEvent& change : f.since) apply(f.flushed, change);
        f.since.clear();
        break;
      default: f.since.push_back(e);
    }
  }

  // One state the disk may be found in, written into `dir` over what is
  // there, in place: the base and its log keep their identity (a file that
  // is not there is parked under another name, and comes back from there).
  void write_state(const std::string& dir, std::mt19937& rng) const {
    // A rename not yet for good: the disk holds the old naming or the new.
    std::map<std::string, bool> renamed;  // by the old name
    for (const auto& [name, f] : files)
      if (!f.renamed_from.empty()) renamed[f.renamed_from] = rng() % 2 == 0;
    for (const auto& [name, file] : files) {
      const auto old_name = renamed.find(name);
      const auto new_name = renamed.find(file.renamed_from);
      // The old name, not renamed: it holds its file still.
      DiskFile unmoved;
      if (old_name != renamed.end() && !old_name->second) {
        for (const auto& [other, g] : files)
          if (g.renamed_from == name) unmoved = g;
        unmoved.exists = unmoved.exists_now = true;
      }
      const DiskFile& f = old_name != renamed.end() && !old_name->second ? unmoved
                          : new_name != renamed.end() && !new_name->second && !file.before_rename.empty()
                              ? file.before_rename.front()
                              : file;
      bool there = f.exists == f.exists_now ? f.exists : rng() % 2 == 0;
      if (old_name != renamed.end() && old_name->second) there = false;  // renamed away
      if (new_name != renamed.end() && new_name->second) there = true;
      const std::string path = dir + "/" + name, parked = path + ".parked";
      if (testing::file_exists(parked)) {
        std::remove(path.c_str());
        std::rename(parked.c_str(), path.c_str());
      }
      if (!there) {
        std::rename(path.c_str(), parked.c_str());
        continue;
      }
      testing::write_file(dir + "/" + name, one_content(f, unit, rng));
    }
  }
};

// The base, what a whole run makes of it, and the extents of its texts.
struct Reference {
  std::string headers, before, after;
  std::multiset<int> squeezed;
  std::vector<std::pair<std::size_t, std::size_t>> extents;
};

Reference reference_of(const std::string& dir, const std::string& log) {
  Reference r;
  r.headers = read_file(dir + "/MSGHDR.BBS");
  r.before = read_file(dir + "/MSG.BBS");
  testing::ScratchDir scratch;
  testing::copy_files(dir, scratch.path);
  testing::make_dir(scratch / "LOGS");
  EXPECT_EQ(testing::run_whole("PELKO.CFG", scratch.path).exit_code, 0);
  r.after = read_file(scratch / "MSG.BBS");
  r.squeezed = testing::logged_numbers(read_file(scratch / log));
  for (std::size_t at = 0; at + kHeaderRecordSize <= r.headers.size(); at += kHeaderRecordSize) {
    HeaderRecord record;
    std::copy(r.headers.begin() + static_cast<long>(at), r.headers.begin() + static_cast<long>(at + kHeaderRecordSize),
              record.begin());
    MessageHeader h;
    if (is_passed_over(record) || !decode_header(record, &h) || h.text_offset >= r.before.size()) continue;
    const std::size_t nul = r.before.find('\0', h.text_offset);
    r.extents.emplace_back(h.text_offset, (nul == std::string::npos ? r.before.size() : nul + 1) - h.text_offset);
  }
  return r;
}

struct Figures {
  int points = 0, states = 0, put_back = 0, recoveries_cut = 0;
};

// Whether the log is whole text: CR LF lines, no NUL, each line one that a
// run writes there.
::testing::AssertionResult log_is_whole_text(const std::string& log) {
  std::size_t at = 0;
  while (at < log.size()) {
    const std::size_t end = log.find("\r\n", at);
    if (end == std::string::npos) return ::testing::AssertionFailure() << "a line cut short at " << at << ": " << log;
    const std::string line = log.substr(at, end - at);
    const bool known = line.empty() || line.rfind("PELKO v", 0) == 0 || line.rfind("Msg: ", 0) == 0 ||
                       line.rfind("     Old Size: ", 0) == 0 || line.rfind("Processed ", 0) == 0 ||
                       line.rfind("     Squeezed: ", 0) == 0 || line.rfind("Put back ", 0) == 0 ||
                       (line.size() > 14 && line.substr(line.size() - 14) == " bytes removed") ||
                       (line.size() > 12 && line.substr(line.size() - 12) == " bytes added");
    if (!known || line.find('\0') != std::string::npos)
      return ::testing::AssertionFailure() << "a line no run writes, at " << at << ": " << line;
    at = end + 2;
  }
  return ::testing::AssertionSuccess();
}

// The events up to a recovering run's banner: where it puts a group back.
std::size_t recovery_events(const std::vector<IoEvent>& events) {
  for (std::size_t i = 0; i < events.size(); ++i)
    if (events[i].kind == IoEvent::Kind::kWrite && events[i].data.rfind("PELKO v", 0) == 0) return i;
  return events.size();
}

// A generated base of 40 messages, small enough that every point of a run
// can be cut, with texts long enough for groups of several messages.
void make_hunted_base(const std::string& dir, std::uint64_t seed) {
  mkbase::BaseShape shape;
  shape.seed = seed;
  shape.messages = 40;
  shape.max_body = 6000;
  mkbase::make_base(dir, shape);
}

// The run to cut short, its every change recorded into *events; small
// groups, so that it has several. Returns its exit code.
int recorded_run(const std::string& command_line, const std::string& dir, std::vector<IoEvent>* events,
                 StandardStreams* streams) {
  g_io_record = events;
  RunInput input;
  input.command_line = command_line;
  input.root_dir = input.work_dir = dir;
  input.clock = testing::fixed_clock();
  input.group_limit = 12000;  // groups whose journal spans several pages
  const int exit_code = run_program(input, *streams);
  g_io_record = nullptr;
  return exit_code;
}

// Squeezes the messages of the base's first `records` header records, as
// an earlier run that the archive keeps, and asks the configuration to
// keep `keep` runs.
void run_earlier(const std::string& dir, std::size_t records, int keep) {
  const std::string headers = read_file(dir + "/MSGHDR.BBS");
  testing::write_file(dir + "/MSGHDR.BBS", headers.substr(0, records * kHeaderRecordSize));
  EXPECT_EQ(testing::run_whole("PELKO.CFG", dir).exit_code, 0);
  testing::write_file(dir + "/MSGHDR.BBS", headers);
  testing::write_file(dir + "/PELKO.CFG",
                      read_file(dir + "/PELKO.CFG") + "UNDO_KEEP_RUNS " + std::to_string(keep) + "\r\n");
}

// `log_apart`: the log in a directory of its own (LOGS), whose entries are
// flushed apart from the base's. `unit`: what the disk writes whole.
// `keep_runs` (not 0): the base begins with an archive of an earlier run,
// and the configuration keeps that many runs (1: the hunted run lets the
// earlier one go at its end).
void hunt(std::uint64_t seed, int states_per_point, bool log_apart, std::size_t unit, Figures* figures,
          int keep_runs = 0) {
  testing::ScratchDir base;
  make_hunted_base(base.path, seed);
  const std::string pristine = read_file(base / "MSG.BBS");
  if (keep_runs > 0) {
    // As many records as leave the archive ending just before a sector's
    // end: the hunted run's own record then spans two sectors, whose power
    // cut leaves one of them old and the group's record behind it whole.
    std::size_t records = 12;
    for (std::size_t tried = 6; tried < 40; ++tried) {
      testing::ScratchDir trial;
      testing::copy_files(base.path, trial.path);
      run_earlier(trial.path, tried, keep_runs);
      const std::size_t end = read_file(trial / "PELKO.UND").size() % 512;
      if (end > 512 - 48) {
        records = tried;
        break;
      }
    }
    run_earlier(base.path, records, keep_runs);
  }
  if (log_apart) testing::write_file(base / "PELKO.CFG", read_file(base / "PELKO.CFG") + "LOGFILE_PATH LOGS\r\n");
  const std::string log = log_apart ? "LOGS/PELKO.LOG" : "PELKO.LOG";
  const Reference ref = reference_of(base.path, log);
  ASSERT_FALSE(ref.squeezed.empty());

  testing::ScratchDir recorded;
  testing::copy_files(base.path, recorded.path);
  testing::make_dir(recorded / "LOGS");
  std::vector<IoEvent> events;
  StandardStreams streams = captured_streams();
  ASSERT_EQ(recorded_run("PELKO.CFG", recorded.path, &events, &streams), 0);
  ASSERT_EQ(read_file(recorded / "MSG.BBS"), ref.after) << "groups squeeze as single messages do";

  std::mt19937 rng(static_cast<unsigned>(seed));
  Disk disk;
  disk.root = recorded.path;
  disk.unit = unit;
  disk.start_with(base.path);
  for (const IoEvent& e : events)  // the files the run made: not there at first
    if (e.kind != IoEvent::Kind::kSyncDirectory) disk.files[below(recorded.path, e.path)];
  for (std::size_t point = 0; point <= events.size(); ++point) {
    if (point > 0) disk.take(events[point - 1]);
    ++figures->points;
    for (int s = 0; s < states_per_point; ++s) {
      SCOPED_TRACE("base " + std::to_string(seed) + ", cut after event " + std::to_string(point) + " of " +
                   std::to_string(events.size()) + ", state " + std::to_string(s));
      ++figures->states;
      const testing::ScratchDir& crashed = recorded;
      disk.write_state(crashed.path, rng);
      // Every other state: the recovering run is cut as well, by a power
      // loss at any instant of its own (in its putting back, half the time).
      if (s % 2 == 1) {
        Disk again;
        again.root = crashed.path;
        again.unit = unit;
        again.start_with_root(disk);
        std::vector<IoEvent> recovering;
        g_io_record = &recovering;
        const auto cut_run = testing::run_whole("PELKO.CFG", crashed.path);
        g_io_record = nullptr;
        ASSERT_EQ(cut_run.exit_code, 0) << cut_run.streams.out << cut_run.streams.err;
        for (const IoEvent& e : recovering)
          if (e.kind != IoEvent::Kind::kSyncDirectory) again.files[below(crashed.path, e.path)];
        const std::size_t in_recovery = recovery_events(recovering);
        const std::size_t reach = rng() % 2 == 0 && in_recovery > 0 ? in_recovery : recovering.size();
        const std::size_t cut = rng() % (reach + 1);
        for (std::size_t i = 0; i < cut; ++i) again.take(recovering[i]);
        figures->recoveries_cut += cut < in_recovery;
        again.write_state(crashed.path, rng);
      }
      if (std::getenv("PELKO_CRASH_KEEP")) {
        std::filesystem::remove_all(std::getenv("PELKO_CRASH_KEEP"));
        std::filesystem::copy(crashed.path, std::getenv("PELKO_CRASH_KEEP"), std::filesystem::copy_options::recursive);
      }
      auto run = testing::run_whole("PELKO.CFG", crashed.path);
      ASSERT_EQ(run.exit_code, 0) << run.streams.out << run.streams.err;
      figures->put_back += run.streams.err.find("put back as they were") != std::string::npos;
      EXPECT_EQ(read_file(crashed / "MSGHDR.BBS"), ref.headers);
      const std::string text = read_file(crashed / "MSG.BBS");
      ASSERT_EQ(text.size(), ref.before.size());
      for (const auto& [at, size] : ref.extents) {
        const bool old = text.compare(at, size, ref.before, at, size) == 0;
        const bool done = text.compare(at, size, ref.after, at, size) == 0;
        ASSERT_TRUE(old || done) << "the message at " << at << " is torn";
      }
      EXPECT_EQ(text, ref.after) << "the rerun squeezes what was left, and nothing else changed";
      const std::string log_text = read_file(crashed / log);
      EXPECT_EQ(testing::logged_numbers(log_text), ref.squeezed)
          << "exactly one entry for each squeezed message: " << run.streams.err;
      EXPECT_TRUE(log_is_whole_text(log_text));
      EXPECT_FALSE(testing::file_exists(crashed / "PELKO.JNL"));
      // No message stayed squeezed without its undo record on the disk:
      // undoing the runs that squeezed (the cut ones among them) gives the
      // base as it was.
      for (int undo = 0; undo < 4 && testing::file_exists(crashed / "PELKO.UND"); ++undo) {
        const auto undone = testing::run_whole("--undo PELKO.CFG", crashed.path);
        ASSERT_TRUE(undone.exit_code == 0 || undone.exit_code == kFileNotFound) << undone.streams.err;
      }
      // (Where the earlier run went, as UNDO_KEEP_RUNS 1 says, its messages
      // stay squeezed, as it left them.)
      const std::string undone = read_file(crashed / "MSG.BBS");
      EXPECT_TRUE(undone == pristine || (keep_runs == 1 && undone == ref.before)) << "every run undone";
      if (::testing::Test::HasFailure()) return;
    }
  }
}

TEST(CrashState, PowerLostAtAnyInstantLosesNoMessage) {
  const int first = setting("PELKO_CRASH_FIRST", 0);
  const int bases = setting("PELKO_CRASH_BASES", 2);
  const int states = setting("PELKO_CRASH_STATES", 2);
  Figures figures;
  for (int b = first; b < first + bases && !HasFailure(); ++b)
    hunt(1000 + static_cast<std::uint64_t>(b), states, /*log_apart=*/false, /*unit=*/512, &figures);
  std::printf(
      "[ 512-byte sectors: %d bases, %d crash points, %d crash states, %d of them with a group put back, %d with"
      " the recovering run cut in its putting back ]\n",
      bases, figures.points, figures.states, figures.put_back, figures.recoveries_cut);
}

TEST(CrashState, PowerLostAtAnyInstantLosesNoMessageWithTheLogInADirectoryOfItsOwn) {
  const int states = setting("PELKO_CRASH_STATES", 2);
  Figures figures;
  hunt(2000, states, /*log_apart=*/true, /*unit=*/4096, &figures);
  std::printf(
      "[ 4 KiB pages: %d crash points, %d crash states, %d of them with a group put back, %d with the"
      " recovering run cut in its putting back ]\n",
      figures.points, figures.states, figures.put_back, figures.recoveries_cut);
}

// The same from a base whose archive holds an earlier run, which the
// configuration keeps, or lets go at the hunted run's end (the archive's
// copy renamed over it): undoing the runs at the end puts back both, or the
// hunted one where the earlier one went.
TEST(CrashState, PowerLostAtAnyInstantLosesNoMessageBehindAnEarlierRun) {
  const int states = setting("PELKO_CRASH_STATES", 2);
  for (const int keep : {2, 1}) {
    Figures figures;
    hunt(4000 + static_cast<std::uint64_t>(keep), states, /*log_apart=*/false, /*unit=*/512, &figures, keep);
    std::printf(
        "[ behind an earlier run, UNDO_KEEP_RUNS %d: %d crash points, %d crash states, %d of them with a group put"
        " back, %d with the recovering run cut in its putting back ]\n",
        keep, figures.points, figures.states, figures.put_back, figures.recoveries_cut);
    if (HasFailure()) return;
  }
}

// The same for an undo: a squeezed base, its undo cut by a power loss at
// any instant (the undo after it cut too, in some states); the undo after
// that leaves every text as it was before the squeeze, byte for byte.
TEST(CrashState, PowerLostAtAnyInstantOfAnUndoLosesNoMessage) {
  testing::ScratchDir base;
  make_hunted_base(base.path, 3000);
  const std::string original = read_file(base / "MSG.BBS");
  // Squeezed where it is undone: the archive is bound to that base.
  testing::ScratchDir recorded;
  testing::copy_files(base.path, recorded.path);
  ASSERT_EQ(testing::run_whole("PELKO.CFG", recorded.path).exit_code, 0);
  ASSERT_NE(read_file(recorded / "MSG.BBS"), original);
  Disk disk;
  disk.root = recorded.path;
  disk.start_with(recorded.path);

  std::vector<IoEvent> events;
  StandardStreams streams = captured_streams();
  ASSERT_EQ(recorded_run("--undo PELKO.CFG", recorded.path, &events, &streams), 0) << streams.err;
  ASSERT_EQ(read_file(recorded / "MSG.BBS"), original);

  std::mt19937 rng(3000);
  for (const IoEvent& e : events)
    if (e.kind != IoEvent::Kind::kSyncDirectory) disk.files[below(recorded.path, e.path)];
  int states = 0;
  for (std::size_t point = 0; point <= events.size(); ++point) {
    if (point > 0) disk.take(events[point - 1]);
    for (int s = 0; s < 2; ++s, ++states) {
      SCOPED_TRACE("cut after event " + std::to_string(point) + " of " + std::to_string(events.size()) + ", state " +
                   std::to_string(s));
      disk.write_state(recorded.path, rng);
      if (s == 1) {
        Disk again;
        again.root = recorded.path;
        again.start_with_root(disk);
        std::vector<IoEvent> undoing;
        g_io_record = &undoing;
        const auto cut_undo = testing::run_whole("--undo PELKO.CFG", recorded.path);
        g_io_record = nullptr;
        ASSERT_TRUE(cut_undo.exit_code == 0 || cut_undo.exit_code == kFileNotFound) << cut_undo.streams.err;
        for (const IoEvent& e : undoing)
          if (e.kind != IoEvent::Kind::kSyncDirectory) again.files[below(recorded.path, e.path)];
        const std::size_t cut = rng() % (undoing.size() + 1);
        for (std::size_t i = 0; i < cut; ++i) again.take(undoing[i]);
        again.write_state(recorded.path, rng);
      }
      const auto undo = testing::run_whole("--undo PELKO.CFG", recorded.path);
      ASSERT_TRUE(undo.exit_code == 0 || undo.exit_code == kFileNotFound) << undo.streams.err;
      ASSERT_EQ(read_file(recorded / "MSG.BBS"), original) << undo.streams.err;
      EXPECT_TRUE(log_is_whole_text(read_file(recorded / "PELKO.LOG")));
      EXPECT_FALSE(testing::file_exists(recorded / "PELKO.JNL"));
      if (::testing::Test::HasFailure()) return;
    }
  }
  std::printf("[ an undo: %zu crash points, %d crash states ]\n", events.size() + 1, states);
}

}  // namespace
}  // namespace pelko
