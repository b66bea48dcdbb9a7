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
#include "testing/base_fixture.h"
#include "testing/scratch.h"
#include "testing/whole_run.h"

namespace pelko {
namespace {

using testing::kNul;
using testing::ScratchDir;

// A holder of `path` for the test's life, as another program would hold it.
struct Holder {
  int fd = -1;
  File pelko;  // as another run of PELKO holds it
  ~Holder() {
    if (fd >= 0) close(fd);
  }
};

enum class HolderKind { kRecordLock, kFlock, kPelko };

void hold(const ScratchDir& dir, const std::string& name, HolderKind kind, Holder* holder) {
  const std::string path = dir / name;
  if (kind == HolderKind::kPelko) {
    ASSERT_EQ(open_for_update(make_file_system_view(dir.path, dir.path), name, &holder->pelko), 0);
    ASSERT_EQ(hold_file(holder->pelko, HoldMode::kExclusive), 0);
    return;
  }
  holder->fd = open(path.c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(holder->fd, 0);
  if (kind == HolderKind::kFlock) {
    ASSERT_EQ(flock(holder->fd, LOCK_EX), 0);
  } else {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(holder->fd, F_SETLK, &lock), 0);  // a classic record lock, as an emulator takes
  }
}

TEST(Holders, EveryHolderIsMetAndNamedAndNothingIsWritten) {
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
    testing::write_file(dir / "PELKO.CFG", testing::read_file(dir / "PELKO.CFG") + "LOGFILE_PATH LOGS\r\n");
    const std::string held = std::string(c.file) == "MSG.BBS" ? "MSG.BBS" : "logs/PELKO.LOG";
    const std::string text = testing::read_file(dir / "MSG.BBS");
    Holder holder;
    hold(dir, held, c.kind, &holder);
    const bool log_was_there = testing::file_exists(dir / "logs/PELKO.LOG");

    const testing::WholeRun run = testing::run_whole("pelko.cfg", dir.path);
    EXPECT_EQ(run.exit_code, kPermissionDenied) << run.streams.err;
    const std::string dos_name = std::string(c.file) == "MSG.BBS" ? ".\\MSG.BBS" : "LOGS\\PELKO.LOG";
    EXPECT_EQ(run.streams.err, "pelko: " + dos_name + " (" + dir / held + ") is " + c.words + ": nothing was done\n");
    EXPECT_EQ(testing::read_file(dir / "MSG.BBS"), text);
    EXPECT_EQ(testing::file_exists(dir / "logs/PELKO.LOG"), log_was_there) << "a refused run creates no file";
    if (log_was_there) {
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
         ASSERT_LT(path.size(), sizeof address.sun_path);
         std::copy(path.begin(), path.end(), address.sun_path);
         ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
         close(s);
       },
       "is not a plain file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    testing::write_base(dir.path, {{.number = 1, .text = "Path: a\rX-Mailer: m\r\rBody" + kNul}});
    c.make(dir);
    const std::string text = testing::read_file(dir / "MSG.BBS");
    const bool log_there = std::filesystem::exists(std::filesystem::symlink_status(dir / "PELKO.LOG"));
    const testing::WholeRun run = testing::run_whole("pelko.cfg", dir.path);
    EXPECT_EQ(run.exit_code, kPathFileAccessError) << run.streams.err;
    EXPECT_NE(run.streams.err.find(c.words), std::string::npos) << run.streams.err;
    EXPECT_EQ(testing::read_file(dir / "MSG.BBS"), text);
    EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(dir / "PELKO.LOG")), log_there)
        << "a refused run creates no file";
  }
}

}  // namespace
}  // namespace pelko
