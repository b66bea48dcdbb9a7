// What only a Windows host shows: drive letters that mean drives, the
// system's error codes, files held without sharing, and consoles.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/dos_name.h"
#include "platform/error_numbers.h"
#include "platform/file.h"
#include "platform/host_commands.h"
#include "platform/io_error.h"
#include "platform/streams.h"
#include "platform/wide_text_win32.h"
#include "testing/base_fixture.h"
#include "testing/scratch.h"
#include "testing/whole_run.h"

namespace pelko {
namespace {

using testing::ScratchDir;

// The first drive letter after C that is there (want_there) or not.
char drive_letter(bool want_there) {
  for (char d = 'D'; d <= 'Z'; ++d) {
    const std::string root = std::string(1, d) + ":\\";
    if ((GetDriveTypeA(root.c_str()) != DRIVE_NO_ROOT_DIR) == want_there) return d;
  }
  return '\0';
}

TEST(Win32Names, ADriveLetterMeansThatDrive) {
  ScratchDir dir;
  const FileSystemView view = make_file_system_view(dir.path, dir.path);
  // The view's root (a scratch directory) stands for drive C.
  EXPECT_EQ(resolve_dos_name(view, "C:\\X.BBS").host_path, dir / "X.BBS");
  EXPECT_EQ(resolve_dos_name(view, "c:X.BBS").host_path, dir / "X.BBS");

  const char missing = drive_letter(false);
  ASSERT_NE(missing, '\0');
  const ResolvedName none = resolve_dos_name(view, std::string(1, missing) + ":\\TBBS\\MSG.BBS");
  EXPECT_EQ(none.error, kDeviceUnavailable);
  EXPECT_EQ(none.why, "there is no drive " + std::string(1, missing) + ":");

  const char other = drive_letter(true);
  if (other == '\0') GTEST_SKIP() << "no drive here but C";
  const std::string root = std::string(1, other) + ":\\";
  const ResolvedName there = resolve_dos_name(view, root + "PELKO-NO-SUCH.BBS");
  EXPECT_EQ(there.error, 0);
  EXPECT_FALSE(there.exists);
  EXPECT_EQ(there.host_path, root + "PELKO-NO-SUCH.BBS");
  // "D:X" is X in that drive's own current directory.
  const ResolvedName here = resolve_dos_name(view, std::string(1, other) + ":PELKO-NO-SUCH.BBS");
  EXPECT_EQ(here.error, 0);
  EXPECT_EQ(here.host_path.rfind(root, 0), 0u) << here.host_path;
}

// "\\SERVER\SHARE\DIR" names that share's directory, not a folder SERVER on
// the current drive; a share that cannot be reached is said to be one.
TEST(Win32Names, AUncNameIsTheSharesDirectory) {
  ScratchDir dir;
  const FileSystemView view = make_file_system_view(dir.path, dir.path);
  const ResolvedName unreached = resolve_dos_name(view, "\\\\PELKO-NO-SUCH-SERVER\\TBBS\\MSGS\\MSG.BBS");
  EXPECT_EQ(unreached.error, kPathNotFound);
  EXPECT_EQ(unreached.why.rfind("the network share \\\\PELKO-NO-SUCH-SERVER\\TBBS\\ cannot be reached: ", 0), 0u)
      << unreached.why;
  for (const char* cut : {"\\\\SERVER", "\\\\SERVER\\SHARE", "\\\\SERVER\\SHARE\\", "\\\\\\SHARE\\X.BBS"}) {
    SCOPED_TRACE(cut);
    EXPECT_EQ(resolve_dos_name(view, cut).error, kBadFileName);
  }
}

TEST(Win32Names, ANameKeepsTheSpellingOfTheEntryOnTheDisk) {
  ScratchDir dir;
  testing::make_dir(dir / "Tbbs");
  testing::write_file(dir / "Tbbs/Msg.Bbs", "t");
  const ResolvedName r = resolve_dos_name(make_file_system_view(dir.path, dir.path), "\\TBBS\\MSG.BBS");
  EXPECT_EQ(r.error, 0);
  EXPECT_TRUE(r.exists);
  EXPECT_EQ(r.host_path, dir / "Tbbs/Msg.Bbs");
}

// A DOS name is code page 437: its bytes reach the system as the
// characters they stand for, and the reports show them in UTF-8.
TEST(Win32Names, NameBytesAreCodePage437) {
  ScratchDir dir;
  const FileSystemView view = make_file_system_view(dir.path, dir.path);
  File file;
  ASSERT_EQ(open_for_update(view, "M\x84L\x9B.BBS", &file).error, 0);  // ä and ¢
  EXPECT_EQ(file.host_path, dir / "M\xC3\xA4L\xC2\xA2.BBS");
  ASSERT_EQ(close_file(file).error, 0);
  EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(dir.path) / std::filesystem::path(L"M\u00e4L\u00a2.BBS")));
}

// The command line reaches the run in the bytes of DOS names.
TEST(Win32Names, TheSystemsTextInCodePage437) {
  EXPECT_EQ(dos_text_from(L"C:\\B\u00d6X\\M\u00fcLL.CFG"), "C:\\B\x99X\\M\x81LL.CFG");  // Ö and ü
  EXPECT_EQ(dos_text_from(L"\u4e2d.CFG"), "?.CFG");
}

TEST(Win32Errors, TheSystemsCodesMapByWhatWasBeingDone) {
  struct Case {
    DWORD code;
    IoOp op;
    int error;
  } cases[] = {
      {ERROR_SHARING_VIOLATION, IoOp::kOpenForWriting, kPermissionDenied},
      {ERROR_LOCK_VIOLATION, IoOp::kRead, kPermissionDenied},
      {ERROR_ACCESS_DENIED, IoOp::kOpenForWriting, kPathFileAccessError},
      {ERROR_WRITE_PROTECT, IoOp::kWrite, kPermissionDenied},
      {ERROR_DISK_FULL, IoOp::kWrite, kDiskFull},
      {ERROR_DISK_FULL, IoOp::kCreate, kTooManyFiles},
      {ERROR_FILE_NOT_FOUND, IoOp::kOpenForReading, kFileNotFound},
      {ERROR_PATH_NOT_FOUND, IoOp::kCreate, kPathNotFound},
      {ERROR_NOT_READY, IoOp::kOpenForReading, kDiskNotReady},
      {ERROR_INVALID_DRIVE, IoOp::kOpenForReading, kDeviceUnavailable},
      {ERROR_TOO_MANY_OPEN_FILES, IoOp::kOpenForReading, kTooManyFiles},
      {ERROR_INVALID_NAME, IoOp::kOpenForReading, kBadFileName},
      {ERROR_CRC, IoOp::kRead, kDiskMediaError},
      {ERROR_GEN_FAILURE, IoOp::kWrite, kDeviceIoError},
      {ERROR_WRITE_FAULT, IoOp::kWrite, kDeviceFault},
  };
  for (const Case& c : cases) EXPECT_EQ(map_host_error(c.code, c.op), c.error) << c.code;
}

// A board that holds the base without sharing it: the run gets 70 and
// writes nothing.
TEST(Win32Holds, AFileHeldWithoutSharingIsPermissionDenied) {
  ScratchDir dir;
  testing::write_base(dir.path, {{.number = 1, .text = "Path: a!b\rSubject: s\r\rbody\r" + std::string(1, '\0')}});
  const std::string before = testing::read_file(dir / "MSG.BBS");
  const HANDLE board = CreateFileA((dir / "MSG.BBS").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                   FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(board, INVALID_HANDLE_VALUE);
  File file;
  EXPECT_EQ(open_for_update(make_file_system_view(dir.path, dir.path), "MSG.BBS", &file).error, kPermissionDenied);
  const testing::WholeRun run = testing::run_whole("pelko.cfg", dir.path);
  CloseHandle(board);
  EXPECT_EQ(run.exit_code, kPermissionDenied) << run.streams.out;
  EXPECT_EQ(testing::read_file(dir / "MSG.BBS"), before);
  EXPECT_EQ(testing::read_file(dir / "PELKO.LOG"), "") << "not even a banner";
}

// A file the system will not let be written: the run reads it, and a write
// is refused with 75.
TEST(Win32Holds, AReadOnlyFileFallsBackToReading) {
  ScratchDir dir;
  testing::write_file(dir / "MSG.BBS", "text");
  ASSERT_TRUE(SetFileAttributesA((dir / "MSG.BBS").c_str(), FILE_ATTRIBUTE_READONLY));
  File file;
  const int error = open_for_update(make_file_system_view(dir.path, dir.path), "MSG.BBS", &file).error;
  SetFileAttributesA((dir / "MSG.BBS").c_str(), FILE_ATTRIBUTE_NORMAL);
  ASSERT_EQ(error, 0);
  if (file.can_write) GTEST_SKIP() << "this host lets a read-only file be written (wine as root)";
  EXPECT_TRUE(file.can_read);
  EXPECT_EQ(write_at(file, 0, "x", 1).error, kPathFileAccessError);
}

// Two runs at once: the second one's hold is refused.
TEST(Win32Holds, AHeldFileIsRefusedToASecondHolder) {
  ScratchDir dir;
  testing::write_file(dir / "MSG.BBS", "text");
  const FileSystemView view = make_file_system_view(dir.path, dir.path);
  File first, second, reader;
  ASSERT_EQ(open_for_update(view, "MSG.BBS", &first).error, 0);
  ASSERT_EQ(hold_file(first, HoldMode::kExclusive).error, 0);
  ASSERT_EQ(open_for_update(view, "MSG.BBS", &second).error, 0);
  EXPECT_EQ(hold_file(second, HoldMode::kExclusive).error, kPermissionDenied);
  ASSERT_EQ(open_for_reading(view, "MSG.BBS", &reader).error, 0);
  EXPECT_EQ(hold_file(reader, HoldMode::kShared).error, kPermissionDenied);
  ASSERT_EQ(close_file(first).error, 0);
  EXPECT_EQ(hold_file(reader, HoldMode::kShared).error, 0);
}

// pelko-check asks whether a run could hold the log: an exclusive holder
// (another run) is met, and the log is left as it was, unheld.
TEST(Win32Holds, AProbeMeetsAnExclusiveHolderAndHoldsNothing) {
  ScratchDir dir;
  testing::write_file(dir / "PELKO.LOG", "log");
  const FileSystemView view = make_file_system_view(dir.path, dir.path);
  File holder, looker;
  ASSERT_EQ(open_for_reading(view, "PELKO.LOG", &looker).error, 0);
  EXPECT_EQ(probe_hold(looker, HoldMode::kExclusive).error, 0);
  ASSERT_EQ(open_for_update(view, "PELKO.LOG", &holder).error, 0);
  ASSERT_EQ(hold_file(holder, HoldMode::kExclusive).error, 0) << "the probe let go of what it asked for";
  EXPECT_EQ(probe_hold(looker, HoldMode::kExclusive).error, kPermissionDenied);
  ASSERT_EQ(close_file(holder).error, 0);
  EXPECT_EQ(probe_hold(looker, HoldMode::kExclusive).error, 0);
}

// NUL is no terminal, though the C runtime's isatty() says it is.
TEST(Win32Console, NulIsNoTerminal) {
  const HANDLE saved = GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE nul = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(nul, INVALID_HANDLE_VALUE);
  SetStdHandle(STD_OUTPUT_HANDLE, nul);
  const StandardStreams streams = process_streams();
  SetStdHandle(STD_OUTPUT_HANDLE, saved);
  CloseHandle(nul);
  EXPECT_FALSE(streams.stdout_is_terminal);
}

TEST(Win32Commands, TheLineEndCommandIsAPowerShellOneQuotedForIt) {
  // cmd.exe passes the double-quoted script to PowerShell whole; a quote in
  // the path is doubled in PowerShell's single-quoted string; no "$", which a
  // PowerShell prompt would expand inside the double quotes.
  const std::string latin1 = "[Text.Encoding]::GetEncoding(28591)";
  EXPECT_EQ(line_end_conversion_command("C:\\TBBS\\IT'S.CFG"),
            "powershell -NoProfile -Command \"[IO.File]::WriteAllText('C:\\TBBS\\IT''S.CFG', "
            "([IO.File]::ReadAllText('C:\\TBBS\\IT''S.CFG', " +
                latin1 + ") -replace '\\r*\\n', ([string][char]13 + [char]10)), " + latin1 + ")\"");
  for (const std::string& command :
       {line_end_conversion_command("C:\\TBBS\\PELKO.DAT"), text_conversion_command("C:\\TBBS\\PELKO.DAT")})
    EXPECT_EQ(command.find('$'), std::string::npos) << command;
}

// The form a host path is given to the file API in: near MAX_PATH or past
// it the "\\?\" form, which takes "\" alone between the parts (wine takes
// any length in any form, so the whole run below cannot show it).
TEST(Win32LongNames, ALongPathIsGivenInTheLongForm) {
  const std::string parts = "\\" + std::string(200, 'L') + "\\" + std::string(60, 'M');
  EXPECT_EQ(file_api_path("C:" + parts + "\\PELKO.UND"), L"\\\\?\\" + wide_path("C:" + parts + "\\PELKO.UND"));
  EXPECT_EQ(file_api_path("C:" + parts + "/PELKO.UND"), L"\\\\?\\" + wide_path("C:" + parts + "\\PELKO.UND"));
  EXPECT_EQ(file_api_path("\\\\HOST\\SHARE" + parts), L"\\\\?\\UNC\\" + wide_path("HOST\\SHARE" + parts));
  EXPECT_EQ(file_api_path("\\\\?\\C:" + parts), wide_path("\\\\?\\C:" + parts));      // already long
  EXPECT_EQ(file_api_path("C:\\TBBS\\MSG.BBS"), L"C:\\TBBS\\MSG.BBS");                // short: as it is
  EXPECT_EQ(file_api_path(std::string(300, 'R')), wide_path(std::string(300, 'R')));  // relative: as it is
}

// A base in a folder of 250 characters: MSG.BBS's name is 258 long, and the
// files made beside it (PELKO.UND, PELKO.JNL, PELKO.LCK, PELKO.LOG, the
// archive's new copy when an undo cuts it) pass MAX_PATH. Each is opened in
// the "\\?\" form: the run and its undo go through.
TEST(Win32LongNames, ABaseInAFolderOf250CharactersIsSqueezedAndUndone) {
  ScratchDir dir;
  const std::string made = dir / "BASE";
  testing::make_dir(made);
  testing::write_base(made,
                      {{.number = 1, .text = "Path: a\rX-Mailer: m\rSubject: one\r\rBody one\r" + testing::kNul},
                       {.number = 2, .text = "Path: b\r      folded\rSubject: two\r\rBody two\r" + testing::kNul}});
  const std::string parent = dir.path + "\\" + std::string(200, 'L');
  const std::string base = parent + "\\" + std::string(250 - parent.size() - 1, 'M');
  ASSERT_EQ(base.size(), 250u);
  ASSERT_TRUE(CreateDirectoryW(file_api_path(parent).c_str(), nullptr));
  ASSERT_TRUE(MoveFileExW(file_api_path(made).c_str(), file_api_path(base).c_str(), 0));
  const auto there = [&](const char* name) {
    return GetFileAttributesW(file_api_path(base + "\\" + name).c_str()) != INVALID_FILE_ATTRIBUTES;
  };

  const testing::WholeRun run = testing::run_whole("PELKO.CFG", base);
  EXPECT_EQ(run.exit_code, 0) << run.streams.out << run.streams.err;
  EXPECT_TRUE(there("PELKO.UND") && there("PELKO.LOG"));
  EXPECT_FALSE(there("PELKO.JNL") || there("PELKO.LCK"));
  const testing::WholeRun undo = testing::run_whole("--undo PELKO.CFG", base);
  EXPECT_EQ(undo.exit_code, 0) << undo.streams.out << undo.streams.err;
  EXPECT_NE(undo.streams.out.find("Put back 2 Messages"), std::string::npos) << undo.streams.out;
  EXPECT_FALSE(there("PELKO.UND") || there("PELKO.UN$"));

  // Back to a short name, which the scratch directory's removal reaches.
  EXPECT_TRUE(MoveFileExW(file_api_path(base).c_str(), file_api_path(made).c_str(), 0));
}

}  // namespace
}  // namespace pelko
