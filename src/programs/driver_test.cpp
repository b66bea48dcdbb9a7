/*
 * Runs the whole program in a scratch directory and checks its exit code, captured output and the
 * files left behind; configuration_name alone is called directly. Most tests hand a command line
 * to run_whole and compare complete texts, after report_without_location has cut the location out
 * of the report. Tests that need a message base call write_configuration first, and record and
 * bytes_of build the header file for the test of damaged records.
 */
#include "programs/driver.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/error_numbers.h"
#include "squeeze/header_record.h"
#include "testing/scratch.h"
#include "testing/whole_run.h"

namespace pelko {
namespace {

using testing::run_whole;
using testing::ScratchDir;

// These lines end in a bare LF, while the reports expected on standard output use CR LF.
constexpr const char* kUsageLines =
    "Usage: PELKO xxx\n"
    "       Where xxx = the name of the config file\n";

// The walk enters subdirectories and counts them too, so 0 means that neither a file nor a
// directory was made.
std::size_t entries_in(const std::string& dir) {
  std::size_t n = 0;
  for (auto it = std::filesystem::recursive_directory_iterator(dir);
       it != std::filesystem::recursive_directory_iterator(); ++it)
    ++n;
  return n;
}

// The report of an early end without its location, which is checked apart.
std::string report_without_location(const std::string& out) {
  // The marker is 12 characters long and the location behind it 9, so the text resumes at at + 21;
  // output that broke off inside the location would make substr throw.
  std::size_t at = out.find(" at address ");
  return at == std::string::npos ? out : out.substr(0, at + 12) + out.substr(at + 21);
}

TEST(Driver, CommandLineBecomesTheConfigurationName) {
  EXPECT_EQ(configuration_name("  pelko.cfg  "), "PELKO.CFG");
  EXPECT_EQ(configuration_name("my config.cfg"), "MY CONFIG.CFG");
  // Blanks are trimmed from the ends but tabs are not.
  EXPECT_EQ(configuration_name("\tx.cfg\t "), "\tX.CFG\t");
  // The name ends at the first CR or NUL. The explicit length 7 brings the bytes behind a NUL into
  // the string, which a plain literal would lose.
  EXPECT_EQ(configuration_name(std::string("abc\rdef", 7)), "ABC");
  EXPECT_EQ(configuration_name(std::string("ab\0cdef", 7)), "AB");
  EXPECT_EQ(configuration_name(""), "");
}

TEST(Driver, ShortArgumentsGiveTheUsageStopAndTouchNoFile) {
  // Outer blanks do not count towards the length, and the two characters of "ab" are still too
  // few.
  for (const char* args : {"", "  ", "ab", " a  "}) {
    ScratchDir dir;
    auto run = run_whole(args, dir.path);
    EXPECT_EQ(run.exit_code, kExitStop) << args;
    EXPECT_EQ(run.streams.err, kUsageLines);
    EXPECT_EQ(report_without_location(run.streams.out), "\r\n\r\nSTOP in module PELKO    at address \r\n");
    EXPECT_EQ(run.streams.key_waits, 0);
    EXPECT_EQ(entries_in(dir.path), 0u) << "no file opened or created";
  }
}

TEST(Driver, ReportLocationIsTwoGroupsOfFourHexDigits) {
  ScratchDir dir;
  auto run = run_whole("", dir.path);
  std::size_t at = run.streams.out.find(" at address ");
  // Without this assertion npos + 12 would wrap round to 11, and an unrelated piece of the output
  // would be examined.
  ASSERT_NE(at, std::string::npos);
  std::string location = run.streams.out.substr(at + 12, 9);
  ASSERT_EQ(location.size(), 9u);
  EXPECT_EQ(location[4], ':');
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 7, 8})
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(location[i])) || (location[i] >= 'A' && location[i] <= 'F'))
        << location;
}

TEST(Driver, OnATerminalTheReportIsFollowedByTheKeyWait) {
  ScratchDir dir;
  auto run = run_whole("", dir.path, "", captured_streams(true, true));
  EXPECT_EQ(run.exit_code, kExitStop);
  EXPECT_EQ(run.streams.key_waits, 1);
  const std::string tail = "\r\nHit any key to return to system\r\n";
  ASSERT_GE(run.streams.out.size(), tail.size());
  EXPECT_EQ(run.streams.out.substr(run.streams.out.size() - tail.size()), tail);

  // Either stream redirected: no prompt and no wait.
  for (auto streams : {captured_streams(true, false), captured_streams(false, true)}) {
    auto redirected = run_whole("", dir.path, "", streams);
    EXPECT_EQ(redirected.streams.key_waits, 0);
    EXPECT_EQ(redirected.streams.out.find("Hit any key"), std::string::npos);
  }
}

TEST(Driver, AMissingConfigurationFileIsFileNotFound) {
  ScratchDir dir;
  auto run = run_whole("missing.cfg", dir.path);
  EXPECT_EQ(run.exit_code, kFileNotFound);
  EXPECT_EQ(report_without_location(run.streams.out), "\r\nFile not found in module PELKO    at address \r\n");
  EXPECT_EQ(entries_in(dir.path), 0u);

  // A leading backslash starts at the root, here the scratch directory. A missing directory has
  // its own exit code, apart from that of a missing file.
  auto in_missing_dir = run_whole("\\NODIR\\PELKO.CFG", dir.path);
  EXPECT_EQ(in_missing_dir.exit_code, kPathNotFound);
}

TEST(Driver, RangeStopWritesItsLineAndOpensNothing) {
  ScratchDir dir;
  testing::write_file(dir / "PELKO.CFG", "MSGHDR_PATH \\\r\n");
  auto run = run_whole("pelko.cfg", dir.path);
  EXPECT_EQ(run.exit_code, kExitStop);
  EXPECT_EQ(run.streams.err,
            "Internet_Board_Num should have a range of 1 to 63\npelko: INTERNET_BOARD_NUM is missing in pelko.cfg (" +
                dir / "PELKO.CFG" + ")\n");
  EXPECT_EQ(report_without_location(run.streams.out), "\r\n\r\nSTOP in module PELKO    at address \r\n");
  // The one entry is the configuration itself, so the stop came before a header, text or log file
  // was created.
  EXPECT_EQ(entries_in(dir.path), 1u);
}

// A base in dir/tbbs with a configuration naming it (board 7).
void write_configuration(const ScratchDir& dir, const std::string& extra = "") {
  testing::make_dir(dir / "tbbs");
  // extra goes behind the complete settings, so a key repeated in it comes last and overrides the
  // earlier line; the test of bad directories relies on this.
  testing::write_file(dir / "PELKO.CFG",
                      "MSGHDR_PATH \\TBBS\r\nMSGTXT_PATH \\TBBS\r\nKEYWORD_PATH \\TBBS\r\n"
                      "LOGFILE_PATH \\TBBS\r\nINTERNET_BOARD_NUM 7\r\n" +
                          extra);
  testing::write_file(dir / "tbbs/PELKO.DAT", "Path:\r\nX-Mailer:\r\n");
}

TEST(Driver, MissingBaseFilesAreCreatedEmptyAndTheRunEndsNormally) {
  ScratchDir dir;
  write_configuration(dir);
  auto run = run_whole("PELKO.CFG", dir.path);
  EXPECT_EQ(run.exit_code, kExitNormal) << run.streams.out;
  EXPECT_TRUE(testing::file_exists(dir / "tbbs/MSGHDR.BBS"));
  EXPECT_TRUE(testing::file_exists(dir / "tbbs/MSG.BBS"));
}

TEST(Driver, BadOrMissingDirectoriesStopWhenTheFileIsOpened) {
  ScratchDir dir;
  write_configuration(dir, "MSGHDR_PATH=C:\\TBBS\r\n");
  EXPECT_EQ(run_whole("PELKO.CFG", dir.path).exit_code, kBadFileName);
  write_configuration(dir, "MSGTXT_PATH \\NOWHERE\r\n");
  EXPECT_EQ(run_whole("PELKO.CFG", dir.path).exit_code, kPathNotFound);
  write_configuration(dir, "MSGHDR_PATH\tC:\\TBBS\r\n");
  EXPECT_EQ(run_whole("PELKO.CFG", dir.path).exit_code, kBadFileName);
}

HeaderRecord record(const std::string& texts, unsigned status = 0) {
  HeaderRecord r{};
  // The record starts as zeros, so whatever the texts do not fill stays NUL.
  std::copy(texts.begin(), texts.end(), r.begin() + kTextsOffset);
  r[kStatusOffset] = static_cast<unsigned char>(status);
  r[kBoardOffset] = 7;
  return r;
}

std::string bytes_of(std::initializer_list<HeaderRecord> records, std::size_t tail = 0) {
  std::string bytes;
  for (const HeaderRecord& r : records) bytes.append(r.begin(), r.end());
  return bytes + std::string(tail, 'x');
}

TEST(Driver, ARecordWithoutItsNulsIsIllegalUnlessPassedOver) {
  ScratchDir dir;
  write_configuration(dir);
  const std::string no_nuls(120, 'x');
  // The second record has no NUL in its texts, but status 64 gets it passed over, so the run still
  // ends normally.
  testing::write_file(dir / "tbbs/MSGHDR.BBS",
                      bytes_of({record(std::string("a\0b\0c\0", 6)), record(no_nuls, 64), HeaderRecord{}},
                               100 /* a trailing piece is no record */));
  EXPECT_EQ(run_whole("PELKO.CFG", dir.path).exit_code, kExitNormal);

  // 63 sets the six bits below 64 but not 64 itself, so none of those bits spares the record from
  // the check of its texts.
  testing::write_file(dir / "tbbs/MSGHDR.BBS", bytes_of({record(no_nuls, 63)}));
  auto run = run_whole("PELKO.CFG", dir.path);
  EXPECT_EQ(run.exit_code, kIllegalFunctionCall);
  EXPECT_EQ(report_without_location(run.streams.out), "\r\nIllegal function call in module PELKO    at address \r\n");
}

}  // namespace
}  // namespace pelko
