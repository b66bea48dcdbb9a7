#include "squeeze/rewrite_journal.h"

#include <gtest/gtest.h>

#include "platform/error_numbers.h"
#include "testing/base_fixture.h"
#include "testing/scratch.h"
#include "testing/whole_run.h"

namespace pelko {
namespace {

using testing::read_file;

const std::string kOld = std::string("Path: x\rA: b\r\rBody of the message\r") + '\0';
const std::string kNew = std::string("\x01PELKO\rA: b\r\rBody of the message\r") + std::string(2, '\0');
const std::string kBefore = "first text" + std::string(1, '\0');

struct Files {
  testing::ScratchDir dir;
  File journal, text;
  TextWindow window;
  Files(const std::string& text_bytes, const std::string& journal_bytes) {
    testing::write_file(dir / "MSG.BBS", text_bytes);
    testing::write_file(dir / "PELKO.JNL", journal_bytes);
    FileSystemView view = make_file_system_view(dir.path, dir.path);
    EXPECT_EQ(open_for_update(view, "PELKO.JNL", &journal), 0);
    EXPECT_EQ(open_for_update(view, "MSG.BBS", &text), 0);
  }
  Recovery recover() {
    Recovery r = Recovery::kNothing;
    EXPECT_EQ(recover_rewrite(journal, text, window, &r), 0);
    return r;
  }
};

std::string record() {
  std::string bytes;
  compose_journal_record(kBefore.size(), kOld, kNew, &bytes);
  return bytes;
}

TEST(RewriteJournal, LookingOnlyTellsButWritesNothing) {
  const std::string half = kNew.substr(0, 9) + kOld.substr(9);
  Files f(kBefore + half, record());
  Recovery r = Recovery::kNothing;
  ASSERT_EQ(recover_rewrite(f.journal, f.text, f.window, &r, /*look_only=*/true), 0);
  EXPECT_EQ(r, Recovery::kPutBack);
  EXPECT_EQ(read_file(f.dir / "MSG.BBS"), kBefore + half);
}

TEST(RewriteJournal, AHalfWrittenMessageIsPutBack) {
  ASSERT_EQ(kOld.size(), kNew.size());
  for (std::size_t cut = 1; cut < kNew.size(); ++cut) {
    std::string half = kNew.substr(0, cut) + kOld.substr(cut);
    if (half == kOld || half == kNew) continue;
    Files f(kBefore + half + "next", record());
    EXPECT_EQ(f.recover(), Recovery::kPutBack) << cut;
    EXPECT_EQ(read_file(f.dir / "MSG.BBS"), kBefore + kOld + "next") << cut;
  }
}

TEST(RewriteJournal, WholeMessagesAndOtherRecordsAreLeftAlone) {
  struct Case {
    const char* name;
    std::string text, journal;
    Recovery expected;
  } cases[] = {
      {"no record", kBefore + kOld, "", Recovery::kNothing},
      {"wholly old", kBefore + kOld, record(), Recovery::kNothing},
      {"wholly new", kBefore + kNew, record(), Recovery::kNothing},
      {"record cut short", kBefore + kNew.substr(0, 9) + kOld.substr(9), record().substr(0, 60), Recovery::kNothing},
      {"record damaged", kBefore + kNew.substr(0, 9) + kOld.substr(9),
       [] { std::string r = record(); r[40] ^= 1; return r; }(), Recovery::kNothing},
      {"the base changed since", kBefore + std::string(kOld.size(), 'z'), record(), Recovery::kUnrecognised},
      {"the text file is shorter now", kBefore, record(), Recovery::kUnrecognised},
  };
  for (const Case& c : cases) {
    Files f(c.text, c.journal);
    EXPECT_EQ(f.recover(), c.expected) << c.name;
    EXPECT_EQ(read_file(f.dir / "MSG.BBS"), c.text) << c.name;
  }
}

TEST(RewriteJournal, ARunPutsBackWhatAKilledRunHalfWroteAndThenSqueezesIt) {
  testing::ScratchDir clean, killed;
  const std::string text = "Path: a!b\rSubject: hi\r\rBody" + std::string(1, '\0');
  for (const auto* dir : {&clean, &killed}) testing::write_base(dir->path, {{.number = 1, .text = text}});
  ASSERT_EQ(testing::run_whole("pelko.cfg", clean.path).exit_code, 0);
  const std::string squeezed = read_file(clean / "MSG.BBS");
  EXPECT_FALSE(testing::file_exists(clean / "PELKO.JNL")) << "a run that ends normally leaves no journal";

  // What a run killed inside its write leaves: the first bytes new, its record.
  testing::write_file(killed / "MSG.BBS", squeezed.substr(0, 10) + text.substr(10));
  std::string journal;
  compose_journal_record(0, text, squeezed, &journal);
  testing::write_file(killed / "PELKO.JNL", journal);

  auto run = testing::run_whole("pelko.cfg", killed.path);
  ASSERT_EQ(run.exit_code, 0) << run.streams.out;
  EXPECT_EQ(read_file(killed / "MSG.BBS"), squeezed);
  EXPECT_NE(read_file(killed / "PELKO.LOG").find("Processed 1 Messages"), std::string::npos);
}

}  // namespace
}  // namespace pelko
