// pelko --undo: what a run squeezed comes back byte for byte, run by run;
// what changed since is left alone and named; an archive that is not this
// base's own is refused with nothing written.
#include <gtest/gtest.h>

#include <functional>

#include "platform/error_numbers.h"
#include "programs/driver.h"
#include "testing/base_fixture.h"
#include "testing/scratch.h"
#include "testing/whole_run.h"

namespace pelko {
namespace {

using testing::kNul;
using testing::read_file;
using testing::ScratchDir;

std::vector<testing::FixtureMessage> base_of(int first, int count) {
  std::vector<testing::FixtureMessage> messages;
  for (int n = first; n < first + count; ++n)
    messages.push_back({.number = n,
                        .subject = "Subject " + std::to_string(n),
                        .text = "Path: a!b!c" + std::to_string(n) + "\rX-Mailer: M\r  folded\rFrom: x\r\rBody " +
                                std::to_string(n) + "\r" + kNul});
  return messages;
}

// New messages come to a base a run squeezed: the base of `count` messages,
// the first ones as that run left them (`first_run`, its MSG.BBS). Returns
// the new MSG.BBS.
std::string new_messages_come(const ScratchDir& dir, const std::string& first_run, int count) {
  testing::write_base(dir.path, base_of(1, count));
  std::string texts = read_file(dir / "MSG.BBS");
  texts.replace(0, first_run.size(), first_run);
  testing::write_file(dir / "MSG.BBS", texts);
  return texts;
}

TEST(Undo, PutsBackWhatTheLastRunSqueezedByteForByteRunAfterRun) {
  ScratchDir dir;
  testing::write_base(dir.path, base_of(1, 3));
  const std::string original = read_file(dir / "MSG.BBS");
  ASSERT_EQ(testing::run_whole("PELKO.CFG", dir.path).exit_code, 0);
  const std::string first_run = read_file(dir / "MSG.BBS");
  ASSERT_NE(first_run, original);

  // New messages come, and a second run squeezes them.
  const std::string before_second = new_messages_come(dir, first_run, 6);
  ASSERT_EQ(testing::run_whole("PELKO.CFG", dir.path).exit_code, 0);
  ASSERT_NE(read_file(dir / "MSG.BBS"), before_second);

  const auto undo = testing::run_whole("--undo PELKO.CFG", dir.path);
  EXPECT_EQ(undo.exit_code, 0) << undo.streams.err;
  EXPECT_EQ(read_file(dir / "MSG.BBS"), before_second) << "the second run undone";
  const std::string log = read_file(dir / "PELKO.LOG");
  EXPECT_NE(log.find("PELKO v1.10 undo on  5-Mar-1998 at  9:07 am (of the run on  5-Mar-1998 at  9:07 am)\r\n"),
            std::string::npos)
      << log;
  EXPECT_NE(log.find("Msg: 00004  Subj: Subject 4"), std::string::npos);
  EXPECT_NE(log.find("     Squeezed:"), std::string::npos);
  EXPECT_NE(log.find("Put back 3 Messages\r\n"), std::string::npos);
  EXPECT_NE(undo.streams.err.find("put back 3 message(s)"), std::string::npos) << undo.streams.err;

  EXPECT_EQ(testing::run_whole("--undo PELKO.CFG", dir.path).exit_code, 0);
  std::string expected = testing::read_file(dir / "MSG.BBS");
  std::string all_original = before_second;
  all_original.replace(0, original.size(), original);
  EXPECT_EQ(expected, all_original) << "then the first";
  EXPECT_FALSE(testing::file_exists(dir / "PELKO.UND")) << "nothing left to undo";

  const std::string log_now = read_file(dir / "PELKO.LOG");
  const auto look = testing::check_whole("--undo PELKO.CFG", dir.path);
  EXPECT_EQ(look.exit_code, kFileNotFound) << "the undo's own code";
  EXPECT_NE(look.streams.err.find("holds no run to undo: pelko --undo would stop"), std::string::npos)
      << look.streams.err;
  const auto none = testing::run_whole("--undo PELKO.CFG", dir.path);
  EXPECT_EQ(none.exit_code, kFileNotFound);
  EXPECT_NE(none.streams.err.find("holds no run to undo: nothing was changed"), std::string::npos) << none.streams.err;
  EXPECT_EQ(read_file(dir / "MSG.BBS"), all_original);
  EXPECT_EQ(read_file(dir / "PELKO.LOG"), log_now) << "nothing written";
}

TEST(Undo, AMessageChangedSinceTheRunIsLeftAsItIsAndNamed) {
  ScratchDir dir;
  testing::write_base(dir.path, base_of(1, 3));
  const std::string original = read_file(dir / "MSG.BBS");
  ASSERT_EQ(testing::run_whole("PELKO.CFG", dir.path).exit_code, 0);
  std::string squeezed = read_file(dir / "MSG.BBS");
  const std::uint32_t second = testing::text_offsets(base_of(1, 3))[1];
  squeezed[second + 8] = 'E';  // the board edited message 2
  testing::write_file(dir / "MSG.BBS", squeezed);

  const auto check = testing::check_whole("--undo PELKO.CFG", dir.path);
  EXPECT_EQ(check.exit_code, kExitWarnings);
  EXPECT_NE(check.streams.err.find("an undo would put back 2 message(s)"), std::string::npos) << check.streams.err;
  // The report says the same, with the message it would leave alone.
  const std::size_t told = check.streams.out.find("\nUndo: .\\PELKO.UND: an undo would put back 2 message(s)");
  ASSERT_NE(told, std::string::npos) << check.streams.out;
  EXPECT_NE(check.streams.out.find("\n  Msg: 00002 (the text at offset", told), std::string::npos) << check.streams.out;
  EXPECT_EQ(read_file(dir / "MSG.BBS"), squeezed) << "pelko-check writes nothing";

  const auto undo = testing::run_whole("--undo PELKO.CFG", dir.path);
  EXPECT_EQ(undo.exit_code, kExitLeftAlone);
  EXPECT_NE(undo.streams.err.find("Msg: 00002 (the text at offset " + std::to_string(second) +
                                  " of .\\MSG.BBS) is no longer what the run on  5-Mar-1998 at  9:07 am wrote"),
            std::string::npos)
      << undo.streams.err;
  std::string expected = original;
  const std::uint32_t third = testing::text_offsets(base_of(1, 3))[2];
  expected.replace(second, third - second, squeezed, second, third - second);
  EXPECT_EQ(read_file(dir / "MSG.BBS"), expected) << "every other message put back";
}

TEST(Undo, AnArchiveOfAnotherBaseOrDamagedIsRefusedWithNothingWritten) {
  ScratchDir other;  // its messages are not those of the bases below
  testing::write_base(other.path, base_of(4, 3));
  ASSERT_EQ(testing::run_whole("PELKO.CFG", other.path).exit_code, 0);
  const std::string foreign = read_file(other / "PELKO.UND");

  struct Case {
    const char* name;
    std::function<std::string(const std::string& own)> archive;
    const char* told;
  };
  const Case cases[] = {
      {"another base's", [&](const std::string&) { return foreign; }, "belongs to the message base"},
      {"a record damaged", [](std::string own) { return own.replace(4, 2, "XX"); }, "is damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    testing::write_base(dir.path, base_of(1, 3));
    ASSERT_EQ(testing::run_whole("PELKO.CFG", dir.path).exit_code, 0);
    testing::write_file(dir / "PELKO.UND", c.archive(read_file(dir / "PELKO.UND")));
    const auto files = testing::files_in(dir.path);
    for (const char* command : {"--undo PELKO.CFG", "PELKO.CFG"}) {
      const auto look = testing::check_whole(command, dir.path);
      EXPECT_EQ(look.exit_code, kPathFileAccessError) << command << ": pelko-check ends with the run's code";
      const auto run = testing::run_whole(command, dir.path);
      EXPECT_EQ(run.exit_code, kPathFileAccessError) << command;
      EXPECT_NE(run.streams.err.find(c.told), std::string::npos) << run.streams.err;
      EXPECT_EQ(testing::files_in(dir.path), files) << command << ": nothing written";
    }
  }
}

// A base copied (or restored from a backup) with its archive keeps its undo:
// the archive names the file it was written for, but every message of its
// last run checks out in the copy.
TEST(Undo, ABaseCopiedWithItsArchiveKeepsItsUndo) {
  ScratchDir dir, copy;
  testing::write_base(dir.path, base_of(1, 3));
  const std::string original = read_file(dir / "MSG.BBS");
  ASSERT_EQ(testing::run_whole("PELKO.CFG", dir.path).exit_code, 0);
  testing::copy_files(dir.path, copy.path);
  const auto check = testing::check_whole("--undo PELKO.CFG", copy.path);
  EXPECT_EQ(check.exit_code, kExitNormal) << check.streams.err;
  const auto undo = testing::run_whole("--undo PELKO.CFG", copy.path);
  EXPECT_EQ(undo.exit_code, 0) << undo.streams.err;
  EXPECT_NE(undo.streams.err.find("but every message of its last run checks out here"), std::string::npos)
      << undo.streams.err;
  EXPECT_EQ(read_file(copy / "MSG.BBS"), original);
}

// Behind a run that ended there is no torn append: a last group record
// that does not check out is damage, refused with nothing cut or written.
TEST(Undo, ADamagedLastGroupOfARunThatEndedIsRefusedNotCutOff) {
  ScratchDir dir;
  testing::write_base(dir.path, base_of(1, 3));
  ASSERT_EQ(testing::run_whole("PELKO.CFG", dir.path).exit_code, 0);
  std::string archive = read_file(dir / "PELKO.UND");
  const std::size_t group = archive.find("PELKOUN1", 8);
  archive[group + 40] ^= 0x01;  // a byte of the group's body
  testing::write_file(dir / "PELKO.UND", archive);
  const auto files = testing::files_in(dir.path);
  for (const char* command : {"PELKO.CFG", "--undo PELKO.CFG"}) {
    SCOPED_TRACE(command);
    EXPECT_EQ(testing::check_whole(command, dir.path).exit_code, kPathFileAccessError);
    const auto run = testing::run_whole(command, dir.path);
    EXPECT_EQ(run.exit_code, kPathFileAccessError) << run.streams.err;
    EXPECT_NE(run.streams.err.find("is damaged (the record at byte " + std::to_string(group) + " does not check out)"),
              std::string::npos)
        << run.streams.err;
    EXPECT_EQ(testing::files_in(dir.path), files) << "nothing cut, nothing written";
  }
}

// A run that a stop ended (it left a journal, its part of the archive has no
// end) and the run that carries it on are one run for the undo.
TEST(Undo, ARunCarriedOnAfterAStopIsUndoneAsOne) {
  ScratchDir dir;
  testing::write_base(dir.path, base_of(1, 3));
  const std::string first_text = read_file(dir / "MSG.BBS");
  ASSERT_EQ(testing::run_whole("PELKO.CFG", dir.path).exit_code, 0);
  const std::string first_run = read_file(dir / "MSG.BBS");
  // As a kill between two groups leaves it: no end record, a journal with
  // no group under way.
  std::string archive = read_file(dir / "PELKO.UND");
  constexpr std::size_t kEndRecord = 24;  // a head and no body
  ASSERT_EQ(archive.rfind("PELKOUN1"), archive.size() - kEndRecord);
  testing::write_file(dir / "PELKO.UND", archive.substr(0, archive.size() - kEndRecord));
  testing::write_file(dir / "PELKO.JNL", "");
  // New messages, and the run that carries on.
  const std::string texts = new_messages_come(dir, first_run, 6);
  const std::string original = first_text + texts.substr(first_text.size());
  const auto carried = testing::run_whole("PELKO.CFG", dir.path);
  ASSERT_EQ(carried.exit_code, 0) << carried.streams.err;
  EXPECT_NE(carried.streams.err.find(", which a stop ended, is carried on by this one"), std::string::npos)
      << carried.streams.err;
  const auto undo = testing::run_whole("--undo PELKO.CFG", dir.path);
  EXPECT_EQ(undo.exit_code, 0) << undo.streams.err;
  EXPECT_NE(undo.streams.err.find("put back 6 message(s)"), std::string::npos) << undo.streams.err;
  EXPECT_EQ(read_file(dir / "MSG.BBS"), original);
  EXPECT_FALSE(testing::file_exists(dir / "PELKO.UND")) << "one run, undone whole";
}

// The pass meets the texts in record order, which need not be their order
// in MSG.BBS: the undo finds each of them wherever it lies.
TEST(Undo, PutsBackABaseWhoseTextsLieOutOfRecordOrder) {
  ScratchDir dir;
  testing::write_base(dir.path, base_of(1, 5));
  const std::string headers = read_file(dir / "MSGHDR.BBS");
  constexpr std::size_t kRecord = 128;
  std::string reversed;
  for (std::size_t at = headers.size(); at >= kRecord; at -= kRecord) reversed += headers.substr(at - kRecord, kRecord);
  testing::write_file(dir / "MSGHDR.BBS", reversed);
  const std::string original = read_file(dir / "MSG.BBS");
  ASSERT_EQ(testing::run_whole("PELKO.CFG", dir.path).exit_code, 0);
  ASSERT_NE(read_file(dir / "MSG.BBS"), original);
  const auto undo = testing::run_whole("--undo PELKO.CFG", dir.path);
  EXPECT_EQ(undo.exit_code, 0) << undo.streams.err;
  EXPECT_NE(undo.streams.err.find("put back 5 message(s)"), std::string::npos) << undo.streams.err;
  EXPECT_EQ(read_file(dir / "MSG.BBS"), original);
}

// A run reads only the archive's heads, its run records and its last
// record: a damaged group record before the last does not stop it, and
// pelko-check says what the damage costs (the undo of that run) rather than
// that a run would refuse the archive.
TEST(Undo, DamageBeforeTheLastRecordIsAWarningOfTheUndoItCosts) {
  ScratchDir dir;
  testing::write_base(dir.path, base_of(1, 3));
  ASSERT_EQ(testing::run_whole("PELKO.CFG", dir.path).exit_code, 0);
  new_messages_come(dir, read_file(dir / "MSG.BBS"), 6);
  ASSERT_EQ(testing::run_whole("PELKO.CFG", dir.path).exit_code, 0);  // a second run, a second group record
  std::string archive = read_file(dir / "PELKO.UND");
  const std::size_t group = archive.find("PELKOUN1", 8);  // the first run's group
  archive[group + 30] ^= 0x20;
  testing::write_file(dir / "PELKO.UND", archive);

  const auto check = testing::check_whole("PELKO.CFG", dir.path);
  EXPECT_EQ(check.exit_code, kExitWarnings) << check.streams.err;
  EXPECT_NE(check.streams.err.find("is damaged (the record at byte " + std::to_string(group) +
                                   " does not check out): a run goes on and appends to it, but pelko --undo stops"),
            std::string::npos)
      << check.streams.err;
  const auto run = testing::run_whole("PELKO.CFG", dir.path);
  EXPECT_EQ(run.exit_code, kExitNormal) << run.streams.err;
}

TEST(Undo, ARecordCutShortAtTheEndIsCutOffAndTheRunsBeforeItStay) {
  ScratchDir dir;
  testing::write_base(dir.path, base_of(1, 3));
  const std::string original = read_file(dir / "MSG.BBS");
  ASSERT_EQ(testing::run_whole("PELKO.CFG", dir.path).exit_code, 0);
  const std::string archive = read_file(dir / "PELKO.UND");
  // A group's record whose append a power cut stopped: its head and a part
  // of its body reached the disk.
  const std::size_t group = archive.find("PELKOUN1", 8);
  const std::string torn = archive + archive.substr(group, 40);
  testing::write_file(dir / "PELKO.UND", torn);
  // With no journal left, no run stopped while it appended: the file was
  // cut short (or grown), which is damage.
  const auto files = testing::files_in(dir.path);
  EXPECT_EQ(testing::check_whole("--undo PELKO.CFG", dir.path).exit_code, kPathFileAccessError);
  const auto refused = testing::run_whole("--undo PELKO.CFG", dir.path);
  EXPECT_EQ(refused.exit_code, kPathFileAccessError) << refused.streams.err;
  EXPECT_NE(refused.streams.err.find("though no run stopped while it wrote there; before it lie 1 whole run(s),"
                                     " the last the run on  5-Mar-1998 at  9:07 am, which pelko --undo puts back"
                                     " once the file is whole again"),
            std::string::npos)
      << refused.streams.err;
  EXPECT_EQ(testing::files_in(dir.path), files) << "nothing cut, nothing written";
  // The journal a kill leaves (one with no group under way) tells of a stop.
  testing::write_file(dir / "PELKO.JNL", "");
  const auto undo = testing::run_whole("--undo PELKO.CFG", dir.path);
  EXPECT_EQ(undo.exit_code, 0) << undo.streams.err;
  EXPECT_NE(undo.streams.err.find("a part of a record that a stop cut short"), std::string::npos);
  EXPECT_EQ(read_file(dir / "MSG.BBS"), original);
}

TEST(Undo, KeepsTheLastRunsThatTheConfigurationAsksFor) {
  ScratchDir dir;
  testing::write_base(dir.path, base_of(1, 2));
  testing::write_file(dir / "PELKO.CFG", read_file(dir / "PELKO.CFG") + "UNDO_KEEP_RUNS 1\r\n");
  ASSERT_EQ(testing::run_whole("PELKO.CFG", dir.path).exit_code, 0);
  // Two more messages, squeezed by a second run: the first run's records go.
  const std::string squeezed = read_file(dir / "MSG.BBS");
  testing::write_base(dir.path, base_of(1, 4));
  testing::write_file(dir / "PELKO.CFG", read_file(dir / "PELKO.CFG") + "UNDO_KEEP_RUNS 1\r\n");
  std::string texts = read_file(dir / "MSG.BBS");
  texts.replace(0, squeezed.size(), squeezed);
  testing::write_file(dir / "MSG.BBS", texts);
  const auto run = testing::run_whole("PELKO.CFG", dir.path);
  ASSERT_EQ(run.exit_code, 0);
  EXPECT_NE(run.streams.err.find("the 1 oldest run(s) went, as UNDO_KEEP_RUNS 1 says"), std::string::npos)
      << run.streams.err;
  const auto check = testing::check_whole("PELKO.CFG", dir.path);
  // The archive's account is told with the report, not as a warning: a
  // check after a run that went well still ends with 0.
  EXPECT_NE(check.streams.out.find("\nUndo archive: "), std::string::npos) << check.streams.out;
  EXPECT_NE(check.streams.out.find("1 run(s) that pelko --undo can put back"), std::string::npos) << check.streams.out;
  EXPECT_EQ(check.streams.err.find("PELKO.UND"), std::string::npos) << check.streams.err;
  EXPECT_EQ(check.exit_code, 0) << check.streams.err;
  EXPECT_EQ(testing::run_whole("--undo PELKO.CFG", dir.path).exit_code, 0);
  EXPECT_EQ(read_file(dir / "MSG.BBS"), texts);
  EXPECT_EQ(testing::run_whole("--undo PELKO.CFG", dir.path).exit_code, kFileNotFound) << "only one run was kept";
}

}  // namespace
}  // namespace pelko
