/*
 * Squeezes fixture messages, gathers them into a group journal, writes that to a temporary file
 * and returns its bytes. The head takes the identities of MSG.BBS and PELKO.LOG from the files
 * themselves, so both must be in the directory before the call. A failed step marks the test as
 * failed through EXPECT but does not stop the function.
 */
#include "testing/journal_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "squeeze/header_squeeze.h"
#include "squeeze/strip_list.h"
#include "store/journal_store.h"
#include "testing/scratch.h"

namespace pelko::testing {
namespace {

// As the file layer tells it: the journal must name the files as a run
// finds them.
FileIdentity identity_of(const std::string& dir, const std::string& name) {
  File file;
  FileIdentity identity;
  EXPECT_EQ(open_for_reading(make_file_system_view(dir, dir), name, &file).error, 0) << dir << " " << name;
  EXPECT_EQ(file_identity(file, &identity).error, 0);
  return identity;
}

}  // namespace

std::string group_journal(const std::string& dir, const std::vector<FixtureMessage>& messages,
                          const std::vector<std::string>& keywords, const std::vector<std::string>& entries,
                          std::uint64_t log_length, const std::function<void(GroupHead&)>& change,
                          const std::vector<std::size_t>& only) {
  const std::string path = dir + static_cast<char>(std::filesystem::path::preferred_separator) + "MSG.BBS";
  GroupHead head;
  head.base = identity_of(dir, "MSG.BBS");
  head.base_path = path;
  head.log = identity_of(dir, "PELKO.LOG");
  head.log_length = log_length;
  // Applied before begin_group receives the head, so the group is begun with the altered values.
  if (change) change(head);
  StripList strip;
  for (const std::string& k : keywords) EXPECT_TRUE(add_strip_line(k, &strip));
  GroupJournal group;
  begin_group(head, &group);
  // Computed over the whole list, so messages left out still count: with texts of 10, 5 and 8
  // bytes and `only` = {2}, the group holds one text, at offset 15.
  const std::vector<std::uint32_t> offsets = text_offsets(messages);
  for (std::size_t i = 0; i < messages.size(); ++i) {
    if (!only.empty() && std::find(only.begin(), only.end(), i) == only.end()) continue;
    LineTable table;
    EXPECT_EQ(squeeze_text(messages[i].text, strip, &table).result, SqueezeResult::kDone);
    KeptRunBytes runs;
    make_kept_run_bytes(table, messages[i].text, &runs);
    // Entries go by place in `messages`, not in `only`; a place past their end gets an empty
    // entry.
    add_to_group(offsets[i], messages[i].text, runs, i < entries.size() ? entries[i] : "", &group);
  }
  finish_group(&group);
  // Written as a run writes it, through the file layer.
  const std::string name = "journal.tmp";
  File file;
  OwnFileProblem problem;
  EXPECT_EQ(open_own_file(make_file_system_view(dir, dir), name, OwnFileMode::kCreate, &file, &problem).error, 0);
  EXPECT_TRUE(write_group(file, group).ok());
  EXPECT_EQ(close_file(file).error, 0);
  const std::string bytes = read_file(dir + "/" + name);
  // The directory must not keep the temporary file, as the caller gets the journal as bytes alone.
  std::remove((dir + "/" + name).c_str());
  return bytes;
}

}  // namespace pelko::testing
