// Journals as a run would leave them, for the recovery tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "squeeze/rewrite_journal.h"
#include "testing/base_fixture.h"

namespace pelko::testing {

// The committed journal of one group holding `messages` (as write_base laid
// them out in `dir`, each one squeezed by `keywords`) with their log
// `entries`, for the base in `dir` whose log was `log_length` bytes long at
// the group's start. `change` may alter the group's head first; `only`,
// when not empty, names the messages (by their place in `messages`) that
// the group holds.
std::string group_journal(const std::string& dir, const std::vector<FixtureMessage>& messages,
                          const std::vector<std::string>& keywords, const std::vector<std::string>& entries,
                          std::uint64_t log_length, const std::function<void(GroupHead&)>& change = nullptr,
                          const std::vector<std::size_t>& only = {});

}  // namespace pelko::testing
