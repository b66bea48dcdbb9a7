// A journal that a stopped run seems to have left, whose body is made of the
// input and checks out: the harness puts the base's own identity and path in
// front of it, and a head with its size and check sum and a commit mark
// around it, so that every input reaches the decoding of the messages and
// their putting back. The first 4 bytes of the input give the log's length
// at the group's start, the next 4 the number of messages. pelko-check must
// write nothing; a run must end with one of its reports, and never leave a
// journal behind but a damaged one, as it was.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "platform/coding.h"
#include "platform/error_numbers.h"
#include "platform/file.h"
#include "programs/driver.h"
#include "squeeze/rewrite_journal.h"
#include "store/journal_store.h"

namespace {

const std::string kText =
    "Path: a!b\rX-Mailer: m\r   folded\rSubject: s\r\rThe body of the message\r" + std::string(1, '\0');
const std::string kLog = "PELKO v1.10 run on  5-Mar-1998 at  9:07 am\r\nMsg: 00001  Subj: s\r\n";

pelko::FileIdentity identity_of(const std::string& dir, const std::string& name) {
  pelko::File file;
  pelko::FileIdentity identity;
  FUZZ_CHECK(pelko::open_for_reading(pelko::make_file_system_view(dir, dir), name, &file).ok());
  FUZZ_CHECK(pelko::file_identity(file, &identity).ok());
  (void)pelko::close_file(file);
  return identity;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  const std::string& dir = fuzz::scratch();
  fuzz::clear_scratch();
  const std::string text = kText + std::string(600, 'x') + kText;
  fuzz::write_file(dir + "/MSGHDR.BBS", "");
  fuzz::write_file(dir + "/MSG.BBS", text);
  fuzz::write_file(dir + "/PELKO.DAT", "Path:\r\nX-Mailer:\r\n");
  fuzz::write_file(dir + "/PELKO.LOG", kLog);
  fuzz::write_file(dir + "/PELKO.CFG",
                   "MSGHDR_PATH .\r\nMSGTXT_PATH .\r\nKEYWORD_PATH .\r\nLOGFILE_PATH .\r\nINTERNET_BOARD_NUM 7\r\n");

  // The group, as a run writes it, its messages the input's.
  const std::string path = dir + "/MSG.BBS";
  pelko::GroupHead head;
  head.base = identity_of(dir, "MSG.BBS");
  head.base_path = path;
  head.log = identity_of(dir, "PELKO.LOG");
  head.log_length = pelko::decode_fixed32(reinterpret_cast<const char*>(data)) % (kLog.size() + 64);
  pelko::GroupJournal group;
  pelko::begin_group(head, &group);
  group.bytes.append(reinterpret_cast<const char*>(data) + 8, size - 8);
  group.messages = pelko::decode_fixed32(reinterpret_cast<const char*>(data) + 4) % 8;
  pelko::finish_group(&group);
  pelko::File file;
  pelko::OwnFileProblem problem = pelko::OwnFileProblem::kNone;
  FUZZ_CHECK(pelko::open_own_file(pelko::make_file_system_view(dir, dir), "PELKO.JNL", pelko::OwnFileMode::kCreate,
                                  &file, &problem)
                 .ok());
  FUZZ_CHECK(pelko::write_group(file, group).ok());
  FUZZ_CHECK(pelko::close_file(file).ok());
  const std::string journal = fuzz::read_file(dir + "/PELKO.JNL");

  // pelko-check looks and writes nothing; a journal that a run refuses it
  // tells with the run's own code.
  const int check_code = fuzz::run_pelko(dir, "PELKO.CFG", /*check_only=*/true);
  FUZZ_CHECK(check_code == 0 || check_code == 2 || check_code == pelko::kPathFileAccessError);
  FUZZ_CHECK(fuzz::read_file(dir + "/MSG.BBS") == text);
  FUZZ_CHECK(fuzz::read_file(dir + "/PELKO.LOG") == kLog);
  FUZZ_CHECK(fuzz::read_file(dir + "/PELKO.JNL") == journal);

  const int exit_code = fuzz::run_pelko(dir, "PELKO.CFG", /*check_only=*/false);
  FUZZ_CHECK(exit_code == 0 || exit_code == pelko::kExitLeftAlone || exit_code == pelko::kPathFileAccessError ||
             exit_code == pelko::kBadRecordNumber || exit_code == pelko::kDeviceIoError ||
             exit_code == pelko::kDiskFull);
  FUZZ_CHECK((check_code == pelko::kPathFileAccessError) == (exit_code == pelko::kPathFileAccessError));
  FUZZ_CHECK(fuzz::read_file(dir + "/MSGHDR.BBS").empty());
  // A journal that was damaged stays as it was; any other is gone.
  if (exit_code == pelko::kPathFileAccessError) {
    FUZZ_CHECK(fuzz::read_file(dir + "/PELKO.JNL") == journal);
  } else {
    FUZZ_CHECK(!std::filesystem::exists(dir + "/PELKO.JNL"));
  }
  return 0;
}
