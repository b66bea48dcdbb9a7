/*
 * Builds a squeezed message's new extent, always as long as the old one, either from the line
 * table or from stored pairs of start and length. next_kept_run() joins lines for both composing
 * and storing, so extents rebuilt from stored runs match those composed from the table. Both paths
 * put the same limit on size.
 */
#include "squeeze/text_rewrite.h"

#include "platform/coding.h"

namespace pelko {

bool next_kept_run(KeptRuns* runs, std::string_view* run) {
  const LineTable& table = *runs->table;
  int& i = runs->next;
  if (i >= table.used) return false;
  const std::string_view first = table.slots[static_cast<std::size_t>(i)];
  const char* run_end = first.data() + first.size();
  for (++i; i < table.used; ++i) {
    const std::string_view next = table.slots[static_cast<std::size_t>(i)];
    // The address is compared first, so *run_end is read only when the next slot starts just past
    // it. In "A\r\rB" the slots "A", "" and "B" join into one run of 4 bytes.
    if (next.data() != run_end + 1 || *run_end != '\r') break;
    run_end = next.data() + next.size();
  }
  *run = std::string_view(first.data(), static_cast<std::size_t>(run_end - first.data()));
  return true;
}

std::uint64_t kept_size(const LineTable& table) {
  std::uint64_t size = 0;
  for (int i = 0; i < table.used; ++i) size += table.slots[static_cast<std::size_t>(i)].size() + 1;
  return size;
}

bool kept_lines_fit(const LineTable& table, std::uint64_t old_size) {
  return table.used == 0 || kept_size(table) < old_size;
}

bool compose_extent(const LineTable& table, std::uint64_t old_size, std::string* extent) {
  extent->clear();
  if (!kept_lines_fit(table, old_size)) return false;
  extent->reserve(old_size);
  KeptRuns runs{&table, 0};
  std::string_view run;
  while (next_kept_run(&runs, &run)) {
    extent->append(run);
    extent->push_back('\r');
  }
  // Joined runs and their CRs add up to kept_size(), so the subtraction cannot wrap.
  extent->append(old_size - extent->size(), '\0');
  return true;
}

std::uint32_t put_kept_runs(const LineTable& table, std::string_view old_extent, std::string* out) {
  std::uint32_t count = 0;
  // Slot 0 is the marker line, which does not lie in old_extent and so has no offset there.
  KeptRuns kept{&table, 1};
  std::string_view run;
  while (next_kept_run(&kept, &run)) {
    put_fixed32(out, static_cast<std::uint32_t>(run.data() - old_extent.data()));
    put_fixed32(out, static_cast<std::uint32_t>(run.size()));
    ++count;
  }
  return count;
}

void make_kept_run_bytes(const LineTable& table, std::string_view old_extent, KeptRunBytes* runs) {
  runs->bytes.clear();
  runs->count = put_kept_runs(table, old_extent, &runs->bytes);
}

KeptRun kept_run_at(const char* runs, std::uint32_t i) {
  const char* at = runs + kKeptRunSize * i;
  return {decode_fixed32(at), decode_fixed32(at + 4)};
}

// `old` must not view *extent, which is cleared before `old` is read.
bool compose_extent_from_runs(const char* runs, std::uint32_t count, std::string_view old, std::string* extent) {
  extent->clear();
  return append_extent_from_runs(runs, count, old, extent);
}

bool append_extent_from_runs(const char* runs, std::uint32_t count, std::string_view old, std::string* extent) {
  std::string& out = *extent;
  const std::size_t from = out.size();
  const auto fail = [&] {
    out.resize(from);
    return false;
  };
  // No kept run: every line was dropped, and the extent is NULs only.
  if (count > 0) {
    out.append(kMarkerLine);
    out.push_back('\r');
    if (out.size() - from >= old.size()) return fail();
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    const KeptRun kept = kept_run_at(runs, i);
    const std::uint64_t start = kept.start, length = kept.length;
    // Checking start first keeps old.size() - start from wrapping. The last test counts the run's
    // CR: for a 13-byte `old`, 12 bytes pass and 13 fail.
    if (start > old.size() || length > old.size() - start || out.size() - from + length + 1 >= old.size())
      return fail();
    out.append(old.substr(start, length));
    out.push_back('\r');
  }
  out.append(old.size() - (out.size() - from), '\0');
  return true;
}

}  // namespace pelko
