// Whole runs on message bases: what reaches MSG.BBS, the log and the screen.
#include <gtest/gtest.h>

#include <map>

#include "base_maker.h"
#include "platform/error_numbers.h"
#include "programs/driver.h"
#include "squeeze/header_record.h"
#include "testing/base_fixture.h"
#include "testing/scratch.h"
#include "testing/whole_run.h"

namespace pelko {
namespace {

using testing::FixtureMessage;
using testing::read_file;
using testing::run_whole;
using testing::ScratchDir;

using testing::kNul;
// The hex escape ends at P, which is no hex digit, so this is six bytes: 0x01 and five letters.
// With the carriage return that follows it in a rewritten text it makes seven, which is why the
// tests compare the first 7 bytes.
const std::string kMarker("\x01PELKO");

// Splits at CR LF pairs and drops them. A log that ends in CR LF gives no extra empty element, but
// the blank line that closes a run's summary does count, so a run that rewrites one message gives
// six lines: banner, two entry lines, two summary lines and the blank one.
std::vector<std::string> log_lines(const std::string& log) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < log.size()) {
    std::size_t end = log.find("\r\n", start);
    // A tail without its line end is still returned as a line, so a cut-off last line shows up in
    // the counts the tests make.
    if (end == std::string::npos) {
      lines.push_back(log.substr(start));
      break;
    }
    lines.push_back(log.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

TEST(WholeRun, TheWorkedExampleEndToEnd) {
  ScratchDir dir;
  // The sizes in the log follow from this text: 10 + 12 + 1 + 4 bytes and the NUL make 28.
  // Dropping the Path line takes 10 off, the marker line adds 7, and a carriage return takes the
  // place of the NUL, which gives 25.
  const std::string example = "Path: a!b\rSubject: hi\r\rBody" + kNul;
  const std::string other = "Untouched text\r" + kNul;
  // Message 124 is on a board the run does not choose, and its text follows directly at offset 28,
  // so a rewrite that ran past the old 28 bytes would show in it.
  testing::write_base(dir.path, {{.number = 123, .subject = "Twelve chars", .text = example},
                                 {.number = 124, .board = 3, .text = other}});
  const std::string headers = read_file(dir / "MSGHDR.BBS");
  auto run = run_whole("pelko.cfg", dir.path);
  ASSERT_EQ(run.exit_code, kExitNormal) << run.streams.out;
  // The three bytes gained are filled with NULs instead of closing the gap. The second text
  // therefore keeps its offset, and the header file can stay byte for byte the same.
  EXPECT_EQ(read_file(dir / "MSG.BBS"), kMarker + "\rSubject: hi\r\rBody\r" + std::string(3, '\0') + other);
  EXPECT_EQ(read_file(dir / "MSGHDR.BBS"), headers);
  EXPECT_EQ(read_file(dir / "PELKO.LOG"),
            "PELKO v1.10 run on  5-Mar-1998 at  9:07 am\r\n"
            "Msg: 00123  Subj: Twelve chars                            \r\n"
            "     Old Size:    28  New Size:    25\r\n"
            "Processed 1 Messages\r\n"
            "         3 bytes removed\r\n"
            "\r\n");
  EXPECT_EQ(run.streams.out, "Processed 1 Messages, 3 bytes removed\n")
      << "a redirected run ends with the screen's bottom row and the bytes removed";
  EXPECT_EQ(run.streams.err,
            "pelko: note: keyword \"X-Mailer:\" of .\\PELKO.DAT drops no header line of the 1 message a run works on "
            "(none of them has that field)\n");
}

TEST(WholeRun, MessagesThatAreLeftAsTheyWere) {
  ScratchDir dir;
  // The fixed parts are 9 bytes of header and blank line and 1 NUL, hence the 10 taken off the
  // body length. The two texts stand on either side of the size limit: 10,000 bytes is left alone,
  // 9,999 is still rewritten.
  const std::string long_text = "Path: x\r\r" + std::string(10000 - 10, 'b') + kNul;  // 10,000 bytes
  const std::string limit_text = "Path: x\r\r" + std::string(9999 - 10, 'b') + kNul;  // 9,999 bytes
  ASSERT_EQ(long_text.size(), 10000u);
  std::vector<FixtureMessage> base = {
      {.number = 1, .text = long_text},
      {.number = 2, .text = kMarker + "\rPath: x\r\rBody" + kNul},   // squeezed before
      {.number = 3, .text = "From: a\r\rBody" + kNul},               // nothing to drop
      {.number = 4, .text = "A\r   abc\r\rB" + kNul},                // does not fit
      {.number = 5, .board = 3, .text = "Path: x\r\rlocal" + kNul},  // not chosen
      {.number = 6, .from = "NEWS", .to = "ALL", .subject = "the faq", .board = 3, .text = "Path: x\r\rfaq" + kNul},
      {.number = 7, .text = "Path: x\r\rdeleted" + kNul, .status = 64},
      {.number = 8, .text = limit_text},
  };
  testing::write_base(dir.path, base);
  const std::string before = read_file(dir / "MSG.BBS");
  auto run = run_whole("pelko.cfg", dir.path);
  ASSERT_EQ(run.exit_code, kExitNormal) << run.streams.out;
  const std::string after = read_file(dir / "MSG.BBS");
  // Index 7 is message 8, the last in the base, so comparing all that lies before its offset
  // covers the seven messages that must not change.
  const std::size_t limit_at = testing::text_offsets(base)[7];
  EXPECT_EQ(after.substr(0, limit_at), before.substr(0, limit_at)) << "only message 8 is rewritten";
  EXPECT_EQ(after.substr(limit_at, 7), kMarker + "\r");
  std::vector<std::string> lines = log_lines(read_file(dir / "PELKO.LOG"));
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[1].substr(0, 11), "Msg: 00008 ");
  // Dropping "Path: x" with its carriage return saves 8 bytes and the marker line costs 7, so the
  // text gets just one byte shorter: 9,999 to 9,998.
  EXPECT_EQ(lines[2], "     Old Size:  9999  New Size:  9998");
  EXPECT_EQ(lines[3], "Processed 1 Messages");
}

TEST(WholeRun, TextsAtTheEndOfTheFileAndSharedOrOutOfRangeOffsets) {
  // Message 1's text has no NUL before the end of the file, as a cut file
  // leaves it; message 2 shares message 1's text; message 3 points past the
  // end. Neither text is its record's own: both are left alone, and told.
  for (const bool shared : {false, true}) {
    SCOPED_TRACE(shared ? "shared" : "alone");
    ScratchDir dir;
    // The Path line would normally be dropped, so an unchanged MSG.BBS shows that the text was
    // really passed over and not merely found to have nothing to remove.
    std::vector<FixtureMessage> base = {{.number = 1, .text = "Path: xy\rA: b\r\rlast line"},
                                        {.number = 3, .text = "", .offset = 5000}};
    // Pushed last, so message 2 is header record 3, as the expected report says. The shared text
    // still has no NUL either; the report then names the sharing as the reason.
    if (shared) base.push_back({.number = 2, .text = "", .offset = 0});
    testing::write_base(dir.path, base);
    const std::string before = read_file(dir / "MSG.BBS");
    auto run = run_whole("pelko.cfg", dir.path);
    EXPECT_EQ(run.exit_code, kExitLeftAlone) << run.streams.out;
    EXPECT_EQ(read_file(dir / "MSG.BBS"), before);
    EXPECT_NE(run.streams.err.find("message 1 (header record 1) was left alone: its text, at offset 0 of .\\MSG.BBS, " +
                                   std::string(shared ? "is named by header record 3 (message 2) as well"
                                                      : "runs to the end of the file with no NUL")),
              std::string::npos)
        << run.streams.err;
    std::vector<std::string> lines = log_lines(read_file(dir / "PELKO.LOG"));
    // Banner, message count, bytes removed and the closing blank line: no entry is logged for a
    // text left alone, and the run still writes its summary.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], "Processed 0 Messages");
  }
}

// The first message is good and the second one fails, so each case shows what an aborted run
// leaves behind: the finished rewrite and its log entry stay, the failing text is not touched, and
// the summary is missing.
TEST(WholeRun, ErrorsDuringThePass) {
  struct Case {
    const char* name;
    FixtureMessage message;
    int exit_code;
    const char* report_start;
  } cases[] = {
      {"bad offset",
       {.text = "Path: x\r\rB" + kNul, .offset = 2147483647u},
       kBadRecordNumber,
       "\r\nBad record number in module PELKO    at address "},
      {"table full",
       {.text =
            [] {
              // Builds 1,001 header lines with no blank line to end them, which is more than the
              // table of lines takes.
              std::string t = "Path: x\r";
              for (int i = 0; i < 1000; ++i) t += "L\r";
              return t + kNul;
            }()},
       kSubscriptOutOfRange,
       "\r\nSubscript out of range in module PELKO    at address "},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    testing::write_base(dir.path, {{.number = 1, .text = "Path: x\r\rfirst" + kNul}, c.message});
    const std::string before = read_file(dir / "MSG.BBS");
    auto run = run_whole("pelko.cfg", dir.path);
    EXPECT_EQ(run.exit_code, c.exit_code) << c.name;
    // Searching backwards from position 0 can match only at the start, so this is a "starts with"
    // test. The address that follows the quoted text is not compared.
    EXPECT_EQ(run.streams.out.rfind(c.report_start, 0), 0u) << c.name << ": " << run.streams.out;
    std::vector<std::string> lines = log_lines(read_file(dir / "PELKO.LOG"));
    ASSERT_EQ(lines.size(), 3u) << c.name << ": the banner and the first message, no summary";
    EXPECT_EQ(lines[1].substr(0, 10), "Msg: 00001");
    const std::string after = read_file(dir / "MSG.BBS");
    EXPECT_EQ(after.substr(0, 7), kMarker + "\r") << "the first message stays rewritten";
    // The first text is 8 + 1 + 5 bytes and a NUL, 15 in all, so offset 15 is where the failing
    // message's text may begin. The first rewrite has to stay within those 15 bytes.
    EXPECT_EQ(after.substr(15), before.substr(15)) << c.name << ": the failing message is untouched";
  }
}

TEST(WholeRun, StartUpFailuresAndTheLog) {
  {
    ScratchDir dir;
    testing::write_base(dir.path, {{.text = "Path: x\r\rB" + kNul}});
    // The banner is in the log although this missing file stops the run, so the log has to be
    // opened and written before the failure is raised.
    std::remove((dir / "PELKO.DAT").c_str());
    auto run = run_whole("pelko.cfg", dir.path);
    EXPECT_EQ(run.exit_code, kFileNotFound);
    EXPECT_EQ(log_lines(read_file(dir / "PELKO.LOG")),
              std::vector<std::string>{"PELKO v1.10 run on  5-Mar-1998 at  9:07 am"});
  }
  {
    ScratchDir dir;
    testing::write_base(dir.path, {{.text = "Path: x\r\rB" + kNul}});
    // Points the log at a directory that does not exist. The run must fail without creating that
    // directory and without falling back to a log beside the base.
    testing::write_file(dir / "PELKO.CFG", read_file(dir / "PELKO.CFG") + "LOGFILE_PATH \\NOLOGS\r\n");
    auto run = run_whole("pelko.cfg", dir.path);
    EXPECT_EQ(run.exit_code, kPathNotFound);
    EXPECT_FALSE(testing::file_exists(dir / "NOLOGS"));
    EXPECT_FALSE(testing::file_exists(dir / "PELKO.LOG"));
  }
}

TEST(WholeRun, TheLogIsAppendedFromItsCtrlZ) {
  ScratchDir dir;
  // With no messages a run writes exactly the four lines of empty_run, 94 bytes, so the cases
  // below can work out to the byte what an append or an overwrite leaves.
  testing::write_base(dir.path, {});
  const std::string empty_run =
      "PELKO v1.10 run on  5-Mar-1998 at  9:07 am\r\n"
      "Processed 0 Messages\r\n"
      "         0 bytes removed\r\n"
      "\r\n";
  ASSERT_EQ(run_whole("pelko.cfg", dir.path).exit_code, kExitNormal);
  ASSERT_EQ(run_whole("pelko.cfg", dir.path).exit_code, kExitNormal);
  EXPECT_EQ(read_file(dir / "PELKO.LOG"), empty_run + empty_run);

  // A Ctrl-Z further back than the last 128 bytes is not looked for.
  const std::string old_log = std::string(300, 'x') + "\x1A" + std::string(200, 'y');
  // The Ctrl-Z is 201 bytes from the end, counting itself and the 200 bytes behind it, so it stays
  // in the log as ordinary data and the new lines go after the last byte.
  testing::write_file(dir / "PELKO.LOG", old_log);
  ASSERT_EQ(run_whole("pelko.cfg", dir.path).exit_code, kExitNormal);
  EXPECT_EQ(read_file(dir / "PELKO.LOG"), old_log + empty_run);

  // One in the last 128 bytes is overwritten by the new lines...
  testing::write_file(dir / "PELKO.LOG", std::string(300, 'x') + "\x1A" + std::string(10, 'z'));
  ASSERT_EQ(run_whole("pelko.cfg", dir.path).exit_code, kExitNormal);
  EXPECT_EQ(read_file(dir / "PELKO.LOG"), std::string(300, 'x') + empty_run);

  // With two, the first is where the new lines begin.
  testing::write_file(dir / "PELKO.LOG", std::string(10, 'x') + "\x1A" + std::string(20, 'y') + "\x1A");
  ASSERT_EQ(run_whole("pelko.cfg", dir.path).exit_code, kExitNormal);
  EXPECT_EQ(read_file(dir / "PELKO.LOG"), std::string(10, 'x') + empty_run);

  // The last 128 bytes are looked at, and no byte further: a Ctrl-Z exactly
  // 128 bytes from the end is found, one 129 bytes from it is not.
  for (const std::size_t from_end : {128, 129}) {
    SCOPED_TRACE(from_end);
    // The distance counts the Ctrl-Z itself, so from_end - 1 filler bytes follow it: 127 for the
    // one that is found, 128 for the one that is not.
    const std::string before = std::string(300, 'x') + "\x1A" + std::string(from_end - 1, 'z');
    testing::write_file(dir / "PELKO.LOG", before);
    ASSERT_EQ(run_whole("pelko.cfg", dir.path).exit_code, kExitNormal);
    // When the Ctrl-Z is found, the 94 new bytes cover it and 93 of the 127 filler bytes, and the
    // other 34 stay behind the new lines.
    EXPECT_EQ(read_file(dir / "PELKO.LOG"),
              from_end == 128
                  ? std::string(300, 'x') + empty_run + std::string(from_end - 1 - (empty_run.size() - 1), 'z')
                  : before + empty_run);
  }

  // ...and nothing is cut off behind them.
  testing::write_file(dir / "PELKO.LOG", std::string(10, 'x') + "\x1A" + std::string(100, 'z'));
  ASSERT_EQ(run_whole("pelko.cfg", dir.path).exit_code, kExitNormal);
  // The new lines cover the Ctrl-Z and 93 of the 100 filler bytes, so 7 are left. Writing from the
  // Ctrl-Z overwrites and does not shorten the file.
  EXPECT_EQ(read_file(dir / "PELKO.LOG"),
            std::string(10, 'x') + empty_run + std::string(100 - (empty_run.size() - 1), 'z'));

  // A torn end, where a power cut left sectors of the log's last lines that
  // never reached the disk (NULs): cut off from the line that holds the
  // first NUL, so that every line is whole; a part of a line longer than
  // what is looked at is ended instead; a NUL further back stays, and so
  // does the log when a message entry follows a NUL. A last line without its
  // line end that begins like a banner or a summary line is the part of a
  // run's last write that reached the disk: cut off too (a sysop's own
  // unended line stays, above), and so is one whose first sector kept the
  // bytes of a log cut back (a recovering run's) where the rest is a
  // banner's from the same place.
  const std::string nuls(600, '\0');
  const std::string entry = "Msg: 00001  Subj: x\r\n";
  const struct {
    // `kept` is what must remain of `log` before the new run's lines are added. In the last two
    // rows the x's and CR LF fill bytes 0 to 510, so the blank is byte 511, the last of a 512-byte
    // sector, and "ELKO" or "ELK" starts the next one. The first of them matches a banner from its
    // second byte on and is cut; the other does not match and stays.
    std::string log, kept;
  } torn_logs[] = {
      {"x\r\n" + nuls, "x\r\n"},
      {"x\r\nProcessed 1" + nuls + "    7,885 bytes removed\r\n\r\n", "x\r\n"},
      {nuls, ""},
      {std::string(9000, 'x') + nuls, std::string(9000, 'x') + "\r\n"},
      {"x" + nuls + std::string(9000, 'y') + "\r\n", "x" + nuls + std::string(9000, 'y') + "\r\n"},
      {"x\r\n" + nuls + entry, "x\r\n" + nuls + entry},
      {"x\r\nProcess", "x\r\n"},
      {"x\r\nPELKO v1.10 run on  5-Mar-1998 at", "x\r\n"},
      {"x\r\nProcessed 3 Messages\r\n     7,8", "x\r\nProcessed 3 Messages\r\n"},
      {"x\r\nProcessed 3 Messages\r\n     7,885 bytes rem", "x\r\nProcessed 3 Messages\r\n"},
      {"x\r\nPut back 1 Messages\r", "x\r\n"},
      {"x\r\nProcessed lots by hand", "x\r\nProcessed lots by hand"},
      {"x\r\nProcessed 0 Messages\r\n2027", "x\r\nProcessed 0 Messages\r\n2027"},
      {"x\r\nPELKO runs nightly", "x\r\nPELKO runs nightly"},
      {"x\r\n12 apples", "x\r\n12 apples"},
      {std::string(509, 'x') + "\r\n" + " ELKO v1.10 run on  5-Mar-19", std::string(509, 'x') + "\r\n"},
      {std::string(509, 'x') + "\r\n" + " ELK is no banner", std::string(509, 'x') + "\r\n" + " ELK is no banner"},
  };
  for (const auto& c : torn_logs) {
    SCOPED_TRACE(c.log.size());
    testing::write_file(dir / "PELKO.LOG", c.log);
    const auto run = run_whole("pelko.cfg", dir.path);
    ASSERT_EQ(run.exit_code, kExitNormal);
    EXPECT_EQ(read_file(dir / "PELKO.LOG"), c.kept + empty_run);
    // The notice about a power cut must appear exactly when the log was changed, which includes
    // the row where a line end was added and nothing was cut.
    EXPECT_EQ(run.streams.err.find(", where a power cut") != std::string::npos, c.kept != c.log) << run.streams.err;
  }
}

TEST(WholeRun, SubjectControlBytesAreQuestionMarksInTheLog) {
  ScratchDir dir;
  testing::write_base(dir.path,
                      {{.number = 65535, .subject = "A\rB\nC\x1b[2J\x7f\x01\xe1", .text = "Path: x\r\rBody" + kNul}});
  ASSERT_EQ(run_whole("pelko.cfg", dir.path).exit_code, kExitNormal);
  std::vector<std::string> lines = log_lines(read_file(dir / "PELKO.LOG"));
  ASSERT_GE(lines.size(), 2u);
  // CR, LF, 0x1B, 0x7F and 0x01 each become one question mark, while 0xE1 passes through. The
  // result is as long as the subject, 12 characters, and 28 blanks pad it to 40.
  EXPECT_EQ(lines[1], "Msg: 65535  Subj: A?B?C?[2J??\xe1" + std::string(28, ' '));
  // 18 characters up to the subject and 40 for the padded subject. The number 65535 fills its
  // five-digit field completely, so the columns still hold at that width.
  EXPECT_EQ(lines[1].size(), 58u);
}

// The invariants of a run over a generated base.
TEST(WholeRun, AGeneratedBaseIsSqueezedInPlaceAndASecondRunChangesNothing) {
  ScratchDir dir;
  mkbase::BaseShape shape;
  shape.messages = 300;
  shape.seed = 7;
  shape.long_share = 0.05;
  mkbase::make_base(dir.path, shape);
  const std::string headers = read_file(dir / "MSGHDR.BBS");
  const std::string before = read_file(dir / "MSG.BBS");

  auto run = run_whole("PELKO.CFG", dir.path);
  ASSERT_EQ(run.exit_code, kExitNormal) << run.streams.out;
  EXPECT_EQ(read_file(dir / "MSGHDR.BBS"), headers);
  const std::string after = read_file(dir / "MSG.BBS");
  ASSERT_EQ(after.size(), before.size());

  // Log entries name a message by its number, not by its place in the file. This map leads from
  // the number to the text's offset, and it relies on the numbers in the generated base being
  // unique.
  std::map<int, std::uint32_t> offset_of;
  for (std::size_t at = 0; at + kHeaderRecordSize <= headers.size(); at += kHeaderRecordSize) {
    HeaderRecord r;
    std::copy(headers.begin() + static_cast<long>(at), headers.begin() + static_cast<long>(at + kHeaderRecordSize),
              r.begin());
    MessageHeader h;
    ASSERT_TRUE(decode_header(r, &h));
    offset_of[h.number] = h.text_offset;
  }
  std::vector<std::string> lines = log_lines(read_file(dir / "PELKO.LOG"));
  // Keeps the unsigned subtraction below from wrapping round when the log is too short.
  ASSERT_GE(lines.size(), 4u);
  // Four lines belong to the run itself (banner, count, bytes removed, blank line) and each
  // rewritten message has two.
  const std::size_t entries = (lines.size() - 4) / 2;
  EXPECT_EQ(lines[lines.size() - 3], "Processed " + std::to_string(entries) + " Messages");
  // The checks in the loop below prove nothing if few messages were rewritten, so a fair number is
  // demanded first.
  EXPECT_GT(entries, 100u);
  std::string outside = after;  // the bytes outside the rewritten extents
  std::int64_t removed = 0;
  for (std::size_t e = 0; e < entries; ++e) {
    const std::string& msg = lines[1 + 2 * e];
    const std::string& sizes = lines[2 + 2 * e];
    const int number = std::stoi(msg.substr(5, 5));
    // The columns are fixed: the old size is in columns 15 to 19 and the new size in 32 to 36,
    // both padded with blanks on the left, which the conversion skips. A change to the log's
    // layout has to be followed here.
    const std::size_t old_size = std::stoul(sizes.substr(15, 5));
    const std::size_t new_size = std::stoul(sizes.substr(32, 5));
    ASSERT_LT(new_size, old_size);
    removed += static_cast<std::int64_t>(old_size - new_size);
    const std::uint32_t at = offset_of.at(number);
    const std::string extent = after.substr(at, old_size);
    EXPECT_EQ(extent.substr(0, 7), kMarker + "\r");
    // Both sizes count the last byte of the text: the old one its NUL, the new one the carriage
    // return that takes its place. What is left of the old extent must be all NULs.
    EXPECT_EQ(extent[new_size - 1], '\r');
    EXPECT_EQ(extent.substr(new_size), std::string(old_size - new_size, '\0'));
    EXPECT_EQ(before[at + old_size - 1], '\0') << "the old extent ended with its NUL";
    // Puts the old bytes back over this extent. The replacement has the same length, so the other
    // offsets stay valid, and after the loop a difference from `before` can only lie outside the
    // logged extents.
    outside.replace(at, old_size, before.substr(at, old_size));
  }
  EXPECT_EQ(outside, before) << "no byte outside the rewritten extents changed";
  std::string removed_line = lines[lines.size() - 2];
  std::string digits;
  // The total stands right-aligned in ten columns with commas between thousands, so "     7,885"
  // has to become "7885" before it can be converted and compared with the sum of the entries.
  for (char c : removed_line.substr(0, 10))
    if (c != ' ' && c != ',') digits += c;
  EXPECT_EQ(std::stoll(digits), removed);
  EXPECT_EQ(removed_line.substr(10), " bytes removed");

  // A second run finds every message squeezed.
  const std::string log_before = read_file(dir / "PELKO.LOG");
  // The marker at the start of a rewritten text makes the next run pass it over. Without that,
  // each run would try to add another marker line; here MSG.BBS must stay identical and the log
  // gain just an empty run.
  ASSERT_EQ(run_whole("PELKO.CFG", dir.path).exit_code, kExitNormal);
  EXPECT_EQ(read_file(dir / "MSG.BBS"), after);
  EXPECT_EQ(read_file(dir / "PELKO.LOG"), log_before +
                                              "PELKO v1.10 run on  5-Mar-1998 at  9:07 am\r\n"
                                              "Processed 0 Messages\r\n"
                                              "         0 bytes removed\r\n"
                                              "\r\n");
}

}  // namespace
}  // namespace pelko
