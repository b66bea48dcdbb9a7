// A base or a log that someone else holds: every kind of holder is met,
// named, and nothing is written or created.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "platform/error_numbers.h"
#include "platform/file.h"
#include "programs/driver.h"
#include "testing/base_fixture.h"
#include "testing/journal_fixture.h"
#include "testing/scratch.h"
#include "testing/whole_run.h"

namespace pelko {
namespace {

using testing::kNul;
using testing::ScratchDir;

// A holder of `path` for the test's life, as another program would hold it.
struct Holder {
  // The value -1 means that no descriptor is held: it stays so for kPelko, which fills `pelko`
  // instead. 0 is a valid descriptor, so the destructor tests for >= 0.
  int fd = -1;
  File pelko;  // as another run of PELKO holds it
  ~Holder() {
    // Closing gives the lock up. The tests declare the Holder after their ScratchDir, so it is
    // destroyed first and the lock is gone before the directory object is.
    if (fd >= 0) close(fd);
  }
};

// kSharedLock: an open file description's read lock (a classic record lock
// of this test's own process would go with any close of the file in it).
enum class HolderKind { kRecordLock, kSharedLock, kFlock, kPelko };

// Takes the lock and leaves it in `*holder`, so that it outlasts this call. The ASSERT macros need
// a void function and return from this one alone: after a failure here the caller still goes on,
// with the failure recorded.
void hold(const ScratchDir& dir, const std::string& name, HolderKind kind, Holder* holder) {
  const std::string path = dir / name;
  // PELKO's own lock is taken through the program's own open_for_update and hold_file, so this
  // case follows whatever kind of lock those use. The other kinds call the system directly, as a
  // foreign program would.
  if (kind == HolderKind::kPelko) {
    ASSERT_EQ(open_for_update(make_file_system_view(dir.path, dir.path), name, &holder->pelko).error, 0);
    ASSERT_EQ(hold_file(holder->pelko, HoldMode::kExclusive).error, 0);
    return;
  }
  // O_CREAT matters for a log that is not there yet: it comes into being empty, so a held
  // PELKO.LOG exists before the run starts. O_RDWR serves both record locks, since F_WRLCK needs a
  // descriptor open for writing and F_RDLCK one open for reading.
  holder->fd = open(path.c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(holder->fd, 0);
  // On Linux, flock locks and fcntl record locks on a local file do not see each other. A program
  // that asks for one kind alone would miss a holder of the other, hence a case for both.
  if (kind == HolderKind::kFlock) {
    ASSERT_EQ(flock(holder->fd, LOCK_EX), 0);
  } else {
    // The zeros count: l_start 0 and l_len 0 from SEEK_SET lock the whole file, however far it
    // grows, and F_OFD_SETLK fails with EINVAL unless l_pid is 0. The word `struct` is needed
    // because the function flock hides the type of that name.
    struct flock lock {};
    lock.l_type = kind == HolderKind::kSharedLock ? F_RDLCK : F_WRLCK;
    lock.l_whence = SEEK_SET;
    // A classic record lock, as an emulator takes (shared: an open file description's).
    ASSERT_EQ(fcntl(holder->fd, kind == HolderKind::kSharedLock ? F_OFD_SETLK : F_SETLK, &lock), 0);
  }
}

TEST(Holders, EveryHolderIsMetAndNamedAndNothingIsWritten) {
  // The lock is taken in this test's process, so the process the message has to name is this one.
  const std::string other_program = "held by another program (process " + std::to_string(getpid()) + ")";
  const struct {
    const char* name;
    const char* file;
    HolderKind kind;
    std::string words;
  } cases[] = {
      {"MSG.BBS with a record lock", "MSG.BBS", HolderKind::kRecordLock, other_program},
      {"MSG.BBS with a flock lock", "MSG.BBS", HolderKind::kFlock, other_program},
      {"MSG.BBS by a run of PELKO", "MSG.BBS", HolderKind::kPelko, "in use by another run of PELKO"},
      {"PELKO.LOG with a record lock", "PELKO.LOG", HolderKind::kRecordLock, other_program},
      {"PELKO.LOG with a flock lock", "PELKO.LOG", HolderKind::kFlock, other_program},
      {"PELKO.LOG by a run of PELKO", "PELKO.LOG", HolderKind::kPelko, "in use by another run of PELKO"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    testing::make_dir(dir / "logs");
    testing::write_base(dir.path, {{.number = 1, .text = "Path: a\rX-Mailer: m\r\rBody" + kNul}});
    // The setting is appended to the configuration already in the directory, so write_base comes
    // first. It says LOGS while the directory is `logs`: the run has to find it in spite of the
    // case.
    testing::write_file(dir / "PELKO.CFG", testing::read_file(dir / "PELKO.CFG") + "LOGFILE_PATH LOGS\r\n");
    const std::string held = std::string(c.file) == "MSG.BBS" ? "MSG.BBS" : "logs/PELKO.LOG";
    // Read before the lock is taken, and the order matters: reading opens and closes MSG.BBS in
    // this process, and such a close would drop a classic record lock on it, leaving the run no
    // holder to meet.
    const std::string text = testing::read_file(dir / "MSG.BBS");
    Holder holder;
    hold(dir, held, c.kind, &holder);
    // Asked after hold(), which creates a log it is to lock: true for the PELKO.LOG cases, false
    // for the MSG.BBS ones, where the refused run must not create it.
    const bool log_was_there = testing::file_exists(dir / "logs/PELKO.LOG");

    const testing::WholeRun run = testing::run_whole("pelko.cfg", dir.path);
    EXPECT_EQ(run.exit_code, kPermissionDenied) << run.streams.err;
    const std::string dos_name = std::string(c.file) == "MSG.BBS" ? ".\\MSG.BBS" : "LOGS\\PELKO.LOG";
    // The whole output is compared, so one extra line fails the test. With MSG.BBS held by PELKO
    // it is "pelko: .\MSG.BBS (<dir>/MSG.BBS) is in use by another run of PELKO: nothing was
    // done". `/` binds tighter than `+`, so the host path is joined first.
    EXPECT_EQ(run.streams.err, "pelko: " + dos_name + " (" + dir / held + ") is " + c.words + ": nothing was done\n");
    EXPECT_EQ(testing::read_file(dir / "MSG.BBS"), text);
    EXPECT_EQ(testing::file_exists(dir / "logs/PELKO.LOG"), log_was_there) << "a refused run creates no file";
    if (log_was_there) {
      // hold() left the log empty, so a banner written before the refusal would show here.
      EXPECT_EQ(testing::read_file(dir / "logs/PELKO.LOG"), "");
    }
    EXPECT_FALSE(testing::file_exists(dir / "PELKO.JNL"));
  }
}

// Names that lead where no run may write: a log that is the message base
// itself, a journal's name taken by a socket. Refused with 75, and nothing
// is written or created.
TEST(Holders, NamesThatLeadWhereNoRunMayWriteAreRefused) {
  const struct {
    const char* name;
    std::function<void(const ScratchDir&)> make;
    std::string words;
  } cases[] = {
      {"PELKO.LOG a symbolic link to MSG.BBS",
       [](const ScratchDir& d) { ASSERT_EQ(symlink((d / "MSG.BBS").c_str(), (d / "PELKO.LOG").c_str()), 0); },
       "are one file: the log would be written into the message base; nothing was done"},
      {"PELKO.LOG a second name of MSG.BBS",
       [](const ScratchDir& d) { ASSERT_EQ(link((d / "MSG.BBS").c_str(), (d / "PELKO.LOG").c_str()), 0); },
       "are one file: the log would be written into the message base; nothing was done"},
      {"PELKO.JNL a socket",
       [](const ScratchDir& d) {
         const int s = socket(AF_UNIX, SOCK_STREAM, 0);
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         const std::string path = d / "PELKO.JNL";
         // sun_path is a fixed array, so a long scratch path may not fit. Strictly less leaves
         // room for the ending NUL, which the zeroed `address` supplies.
         ASSERT_LT(path.size(), sizeof address.sun_path);
         std::copy(path.begin(), path.end(), address.sun_path);
         // Binding is what creates the file of type socket under that name. It stays after the
         // close below, so the run meets the name with nobody behind it.
         ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         close(s);
       },
       "is not a plain file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    testing::write_base(dir.path, {{.number = 1, .text = "Path: a\rX-Mailer: m\r\rBody" + kNul}});
    // Comes after write_base, because a hard link needs an existing MSG.BBS.
    c.make(dir);
    const std::string text = testing::read_file(dir / "MSG.BBS");
    // symlink_status looks at the name itself and does not follow a link. It is true for the two
    // link cases and false for the socket case, where no log may appear.
    const bool log_there = std::filesystem::exists(std::filesystem::symlink_status(dir / "PELKO.LOG"));
    const testing::WholeRun run = testing::run_whole("pelko.cfg", dir.path);
    EXPECT_EQ(run.exit_code, kPathFileAccessError) << run.streams.err;
    EXPECT_NE(run.streams.err.find(c.words), std::string::npos) << run.streams.err;
    // Both link cases lead to these same bytes, so a log line written through PELKO.LOG would show
    // here as a changed base.
    EXPECT_EQ(testing::read_file(dir / "MSG.BBS"), text);
    EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(dir / "PELKO.LOG")), log_there)
        << "a refused run creates no file";
  }
}

// Whatever a run would stop on before it writes, pelko-check ends with the
// run's own exit code, says why, and neither of them changes a file.
TEST(Holders, PelkoCheckEndsWithTheCodeOfTheRunThatWouldStop) {
  const std::vector<testing::FixtureMessage> base = {{.number = 1, .text = "Path: a\rX-Mailer: m\r\rBody" + kNul}};
  const auto link_to = [](const std::string& target, const std::string& name) {
    ASSERT_EQ(symlink(target.c_str(), name.c_str()), 0);
  };
  const struct {
    const char* name;
    // The Holder comes from the caller because a lock kept inside `make` would be released before
    // either program starts.
    std::function<void(const ScratchDir&, Holder*)> make;
    int exit_code;
    std::string told;  // a part of pelko-check's line
  } cases[] = {
      {"PELKO.UND of another base",
       [&](const ScratchDir& d, Holder*) {
         // A real run on a second base makes a well-formed PELKO.UND, so the refusal comes from
         // whose it is and not from damage. `other` ends with this lambda, so the file is copied
         // while it still exists.
         ScratchDir other;
         testing::write_base(other.path, {{.number = 1, .text = "Path: b\rX-Mailer: n\r\rBody" + kNul}});
         ASSERT_EQ(testing::run_whole("pelko.cfg", other.path).exit_code, kExitNormal);
         testing::write_file(d / "PELKO.UND", testing::read_file(other / "PELKO.UND"));
       },
       kPathFileAccessError, "can undo only that base's runs (move it away"},
      {"PELKO.JNL of another base",
       [&](const ScratchDir& d, Holder*) {
         // Its text is not this base's: its journal's message is neither
         // old nor new here.
         const std::vector<testing::FixtureMessage> elsewhere = {
             {.number = 1, .text = "Path: b\rX-Mailer: n\r\rBody" + kNul}};
         ScratchDir other;
         testing::write_base(other.path, elsewhere);
         // The journal records the identity of its base's log, so a log has to stand there before
         // group_journal is called. It is empty, which fits the group's start of 0 in it.
         testing::write_file(other / "PELKO.LOG", "");
         testing::write_file(d / "PELKO.JNL",
                             testing::group_journal(other.path, elsewhere, {"Path:", "X-Mailer:"}, {"Msg: 00001"}, 0));
       },
       kPathFileAccessError, "if this base is a copy of that one, run pelko there first"},
      {"PELKO.JNL damaged",
       [](const ScratchDir& d, Holder*) { testing::write_file(d / "PELKO.JNL", std::string(4000, 'g')); },
       kPathFileAccessError, "holds a damaged record"},
      {"PELKO.JNL a symbolic link",
       [&](const ScratchDir& d, Holder*) {
         // The target is an empty plain file, and an empty PELKO.JNL by itself does not stop a
         // run, so the link alone is the reason for the refusal.
         testing::write_file(d / "elsewhere", "");
         link_to(d / "elsewhere", d / "PELKO.JNL");
       },
       kPathFileAccessError, "is not a plain file of its own"},
      {"PELKO.UND a directory", [](const ScratchDir& d, Holder*) { testing::make_dir(d / "PELKO.UND"); },
       kPathFileAccessError, "pelko will refuse it"},
      {"PELKO.UND a second name of another file",
       [](const ScratchDir& d, Holder*) {
         testing::write_file(d / "elsewhere", "");
         ASSERT_EQ(link((d / "elsewhere").c_str(), (d / "PELKO.UND").c_str()), 0);
       },
       kPathFileAccessError, "pelko will refuse it"},
      {"PELKO.LOG a symbolic link to MSG.BBS",
       [&](const ScratchDir& d, Holder*) { link_to(d / "MSG.BBS", d / "PELKO.LOG"); }, kPathFileAccessError,
       "the log would be written into the message base"},
      {"PELKO.LOG a second name of MSG.BBS",
       [](const ScratchDir& d, Holder*) { ASSERT_EQ(link((d / "MSG.BBS").c_str(), (d / "PELKO.LOG").c_str()), 0); },
       kPathFileAccessError, "the log would be written into the message base"},
      {"PELKO.LOG a directory", [](const ScratchDir& d, Holder*) { testing::make_dir(d / "PELKO.LOG"); },
       kPathFileAccessError, "PELKO.LOG"},
      {"MSG.BBS held shared by another program",
       [](const ScratchDir& d, Holder* holder) { hold(d, "MSG.BBS", HolderKind::kSharedLock, holder); },
       kPermissionDenied, "held by another program: pelko will stop before it writes anything"},
      {"MSG.BBS held by another program",
       [](const ScratchDir& d, Holder* holder) { hold(d, "MSG.BBS", HolderKind::kFlock, holder); }, kPermissionDenied,
       "held by another program"},
      {"PELKO.LOG held by another run",
       [](const ScratchDir& d, Holder* holder) {
         testing::write_file(d / "PELKO.LOG", "");
         hold(d, "PELKO.LOG", HolderKind::kPelko, holder);
       },
       kPermissionDenied, "PELKO.LOG"},
      {"MSGHDR.BBS held by a board that adds a message",
       [](const ScratchDir& d, Holder* holder) { hold(d, "MSGHDR.BBS", HolderKind::kFlock, holder); },
       kPermissionDenied, "MSGHDR.BBS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    testing::write_base(dir.path, base);
    Holder holder;
    c.make(dir, &holder);
    // Taken after `make`, so that files it or the holder created count as there before. The one
    // comparison at the end covers both programs.
    const auto before = testing::files_in(dir.path);
    const testing::WholeRun check = testing::check_whole("pelko.cfg", dir.path);
    EXPECT_EQ(check.exit_code, c.exit_code) << check.streams.err;
    EXPECT_NE(check.streams.err.find(c.told), std::string::npos) << check.streams.err;
    // The lock is still held and the check should have changed nothing, so the run meets the same
    // obstacle. Its exit code is compared with the check's expected one, but `told` is looked for
    // in the check's output alone.
    const testing::WholeRun run = testing::run_whole("pelko.cfg", dir.path);
    EXPECT_EQ(run.exit_code, c.exit_code) << run.streams.err;
    // The holder is named once, by the check and by the run.
    for (const testing::WholeRun* r : {&check, &run}) {
      const std::string& err = r->streams.err;
      // Output without these words passes unchecked, as in the cases that have no holder. Where
      // they occur, the second search starts one character further on and must find nothing.
      if (const std::size_t held = err.find("is held by"); held != std::string::npos) {
        EXPECT_EQ(err.find("is held by", held + 1), std::string::npos) << err;
      }
    }
    EXPECT_EQ(testing::files_in(dir.path), before) << "nothing written, nothing created";
  }
}

// A file of the base that is a device (a link to /dev/zero, read for ever)
// is refused by both programs before they read it.
TEST(Holders, ABaseFileThatIsADeviceIsRefusedBeforeItIsRead) {
  for (const char* name : {"MSGHDR.BBS", "MSG.BBS"}) {
    SCOPED_TRACE(name);
    ScratchDir dir;
    testing::write_base(dir.path, {{.number = 1, .text = "Path: a\rX-Mailer: m\r\rBody" + kNul}});
    // symlink fails when the name is already taken, so the real file has to go first.
    std::filesystem::remove(dir / name);
    // /dev/zero has no end of file: a program that read it before looking at its type would hang
    // here instead of failing an expectation.
    ASSERT_EQ(symlink("/dev/zero", (dir / name).c_str()), 0);
    for (const bool check_only : {true, false}) {
      const testing::WholeRun run =
          check_only ? testing::check_whole("pelko.cfg", dir.path) : testing::run_whole("pelko.cfg", dir.path);
      EXPECT_EQ(run.exit_code, kPathFileAccessError) << run.streams.err;
      EXPECT_NE(run.streams.err.find("is not a plain file (a device, a pipe or a socket)"), std::string::npos)
          << run.streams.err;
    }
    EXPECT_FALSE(testing::file_exists(dir / "PELKO.LOG")) << "nothing written or created";
  }
}

}  // namespace
}  // namespace pelko
