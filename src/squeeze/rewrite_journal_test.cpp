#include "squeeze/rewrite_journal.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "platform/error_numbers.h"
#include "testing/base_fixture.h"
#include "testing/log_entries.h"
#include "testing/scratch.h"
#include "testing/whole_run.h"

namespace pelko {
namespace {

using testing::read_file;

const std::string kText = "Path: a!b\rX-Mailer: m\rSubject: hi\r\rBody of the message\r" + std::string(1, '\0');

FileIdentity identity_of(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

int count_of(const std::string& haystack, const std::string& needle) {
  int n = 0;
  for (std::size_t at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
  return n;
}

// What a clean run makes of the one-message base: the squeezed extent, the
// banner and the message's log entry.
struct Clean {
  std::string squeezed, banner, entry;
  Clean() {
    testing::ScratchDir dir;
    testing::write_base(dir.path, {{.number = 1, .text = kText}});
    EXPECT_EQ(testing::run_whole("pelko.cfg", dir.path).exit_code, 0);
    squeezed = read_file(dir / "MSG.BBS");
    const std::string log = read_file(dir / "PELKO.LOG");
    const std::size_t entry_at = log.find("Msg: "), entry_end = log.find("Processed");
    banner = log.substr(0, entry_at);
    entry = log.substr(entry_at, entry_end - entry_at);
  }
};

const Clean& clean() {
  static const Clean* c = new Clean;
  return *c;
}

// A base as a run killed at its one message left it: MSG.BBS as given, the
// log with its banner and then `log_tail`, and the journal's record.
struct Killed {
  testing::ScratchDir dir;
  std::string journal;
  Killed(const std::string& text_now, const std::string& log_tail,
         const std::function<void(JournalRecord&)>& change_record = nullptr) {
    testing::write_base(dir.path, {{.number = 1, .text = kText}});
    testing::write_file(dir / "MSG.BBS", text_now);
    testing::write_file(dir / "PELKO.LOG", clean().banner + log_tail);
    JournalRecord r;
    r.base = identity_of(dir / "MSG.BBS");
    const std::string path = dir / "MSG.BBS";
    r.base_path = path;
    r.log = identity_of(dir / "PELKO.LOG");
    r.log_position = clean().banner.size();
    r.log_entry = clean().entry;
    r.old_extent = kText;
    r.new_extent = clean().squeezed;
    if (change_record) change_record(r);
    compose_journal_record(r, &journal);
    testing::write_file(dir / "PELKO.JNL", journal);
  }
};

// After any kill and one more run: the message wholly squeezed, exactly one
// whole entry for it in the log, no journal left.
void expect_put_right(const Killed& k, const std::string& line) {
  auto run = testing::run_whole("pelko.cfg", k.dir.path);
  EXPECT_EQ(run.exit_code, 0) << run.streams.out;
  EXPECT_EQ(read_file(k.dir / "MSG.BBS"), clean().squeezed);
  const std::string log = read_file(k.dir / "PELKO.LOG");
  EXPECT_EQ(testing::logged_numbers(log).size(), 1u) << log;
  EXPECT_EQ(count_of(log, clean().entry), 1) << log;
  EXPECT_EQ(count_of(log, "PELKO v1.10 run on"), 2) << "the next banner follows the whole entries";
  EXPECT_FALSE(testing::file_exists(k.dir / "PELKO.JNL"));
  EXPECT_NE(run.streams.err.find(line), std::string::npos) << run.streams.err;
}

TEST(RewriteJournal, EveryTornStateIsPutRightAndLoggedOnce) {
  const std::string& old_text = kText;
  const std::string& new_text = clean().squeezed;
  ASSERT_EQ(old_text.size(), new_text.size());
  for (std::size_t cut = 1; cut < old_text.size(); ++cut) {
    SCOPED_TRACE(cut);
    const std::string new_then_old = new_text.substr(0, cut) + old_text.substr(cut);
    const std::string old_then_new = old_text.substr(0, cut) + new_text.substr(cut);
    // Killed in the rewrite; killed in the put-back or the undo.
    for (const std::string& torn : {new_then_old, old_then_new}) {
      if (torn == old_text || torn == new_text) continue;
      expect_put_right(Killed(torn, ""), "was put back as it was");
      // The same with the entry in the log (killed in a completion): completed.
      expect_put_right(Killed(torn, clean().entry), "it was completed");
    }
  }
}

TEST(RewriteJournal, WholeStatesAndCutEntries) {
  struct Case {
    const char* name;
    std::string text_now, log_tail, line;
  } cases[] = {
      {"rewritten, killed before its entry", clean().squeezed, "", "was put back as it was"},
      {"rewritten and logged, killed before the journal went", clean().squeezed, clean().entry, ""},
      {"killed before the rewrite", kText, "", ""},
      {"its entry cut short", clean().squeezed, clean().entry.substr(0, 20), "was put back as it was"},
      {"a piece of its entry after the undo", kText, clean().entry.substr(0, 7), "was put back as it was"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_put_right(Killed(c.text_now, c.log_tail), c.line);
  }
}

TEST(RewriteJournal, ARecordCutInItsOwnWriteIsIgnored) {
  // Killed while the record itself was written: nothing of its message was
  // written yet. The write either ends early or leaves the last bytes of the
  // record it was writing over.
  const std::size_t size = Killed(kText, "").journal.size();
  for (std::size_t cut : {std::size_t{40}, size - 16, size - 1}) {
    SCOPED_TRACE(cut);
    for (bool over_older : {false, true}) {
      Killed k(kText, "");
      const std::string& journal = k.journal;  // this base's record, numbered 1
      std::string next = journal;              // the next one, numbered 2 in its head and trailer
      next[24] = next[next.size() - 16] = 2;
      testing::write_file(k.dir / "PELKO.JNL", next.substr(0, cut) + (over_older ? journal.substr(cut) : ""));
      expect_put_right(k, "");
    }
  }
}

// A journal that is not this base's own, plain record: the run ends before it
// writes anything, and leaves every file as it was.
TEST(RewriteJournal, AJournalThatIsNotTheBasesOwnIsNeverAppliedOrTouched) {
  const std::string half = clean().squeezed.substr(0, 9) + kText.substr(9);
  struct Case {
    const char* name;
    std::function<void(Killed&)> make;
    std::string line;
  } cases[] = {
      {"a damaged record",
       [](Killed& k) {
         k.journal[100] ^= 1;
         testing::write_file(k.dir / "PELKO.JNL", k.journal);
       },
       "holds a damaged record"},
      {"sizes out of range",
       [](Killed& k) {
         k.journal[15] = '\x7F';
         testing::write_file(k.dir / "PELKO.JNL", k.journal);
       },
       "holds a damaged record"},
      {"a record of another base", [](Killed&) {}, "belongs to the message base /elsewhere/MSG.BBS"},
      {"a symbolic link to MSG.BBS",
       [](Killed& k) {
         std::remove((k.dir / "PELKO.JNL").c_str());
         ASSERT_EQ(symlink("MSG.BBS", (k.dir / "PELKO.JNL").c_str()), 0);
       },
       "is a symbolic link"},
      {"a hard link to MSG.BBS",
       [](Killed& k) {
         std::remove((k.dir / "PELKO.JNL").c_str());
         ASSERT_EQ(link((k.dir / "MSG.BBS").c_str(), (k.dir / "PELKO.JNL").c_str()), 0);
       },
       "has another name as well"},
      {"a directory",
       [](Killed& k) {
         std::remove((k.dir / "PELKO.JNL").c_str());
         testing::make_dir(k.dir / "PELKO.JNL");
       },
       "is not a plain file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool other_base = std::string(c.name) == "a record of another base";
    Killed k(half, "", [&](JournalRecord& r) {
      if (other_base) {
        r.base.inode += 1;
        r.base_path = "/elsewhere/MSG.BBS";
      }
    });
    c.make(k);
    const std::string text = read_file(k.dir / "MSG.BBS"), log = read_file(k.dir / "PELKO.LOG");
    struct stat before {};
    lstat((k.dir / "PELKO.JNL").c_str(), &before);

    auto run = testing::run_whole("pelko.cfg", k.dir.path);
    EXPECT_EQ(run.exit_code, kPathFileAccessError) << run.streams.out;
    EXPECT_NE(run.streams.err.find(c.line), std::string::npos) << run.streams.err;
    EXPECT_EQ(read_file(k.dir / "MSG.BBS"), text);
    EXPECT_EQ(read_file(k.dir / "PELKO.LOG"), log) << "not even a banner";
    struct stat after {};
    ASSERT_EQ(lstat((k.dir / "PELKO.JNL").c_str(), &after), 0) << "left where it is";
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_size, before.st_size);
  }
}

TEST(RewriteJournal, ARunLeavesNoJournalBehindWhenNoMessageIsHalfWritten) {
  struct Case {
    const char* name;
    std::function<void(testing::ScratchDir&)> spoil;
    int exit_code;
  } cases[] = {
      {"a normal end", [](testing::ScratchDir&) {}, 0},
      {"no PELKO.DAT", [](testing::ScratchDir& d) { std::remove((d / "PELKO.DAT").c_str()); }, kFileNotFound},
      {"a bad record number after a squeeze",
       [](testing::ScratchDir& d) {
         testing::write_base(d.path,
                             {{.number = 1, .text = kText}, {.number = 2, .text = kText, .offset = 0x7FFFFFFF}});
       },
       kBadRecordNumber},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScratchDir dir;
    testing::write_base(dir.path, {{.number = 1, .text = kText}});
    c.spoil(dir);
    EXPECT_EQ(testing::run_whole("pelko.cfg", dir.path).exit_code, c.exit_code);
    EXPECT_FALSE(testing::file_exists(dir / "PELKO.JNL"));
  }
}

}  // namespace
}  // namespace pelko
