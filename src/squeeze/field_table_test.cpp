#include "squeeze/field_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelko {
namespace {

// The blocks whose bits are set, of `blocks`.
std::vector<std::uint64_t> blocks_of(const std::vector<std::uint64_t>& bits, std::uint64_t blocks) {
  std::vector<std::uint64_t> held;
  for (std::uint64_t b = 0; b < blocks; ++b)
    if (holds_block(bits, b)) held.push_back(b);
  return held;
}

// 300 header blocks: "A:" in each (its postings soon a bit a block),
// "Bee:" in every 150th (gaps of two bytes), and a short folded
// continuation in block 7.
FieldTable counted(std::size_t budget) {
  FieldTable table;
  table.posting_budget = budget;
  const StripList none;
  for (std::uint64_t b = 0; b < 300; ++b) {
    const std::string text = std::string("A: xxxx\r") + (b % 150 == 0 ? "Bee: yyyy\r" : "") +
                             (b == 7 ? "   abcd\r" : "") + "\rBody\r" + std::string(1, '\0');
    (void)count_fields(text, none, &table, b);
  }
  return table;
}

TEST(FieldTable, PostingsTellTheBlocksAndTheBytesThatAListDrops) {
  const FieldTable table = counted(kPostingBytes);
  StripList bee;
  add_strip_line("Bee:", &bee);
  const PostedDrops d = posted_drops(table, bee, 300);
  ASSERT_TRUE(d.known);
  EXPECT_EQ(blocks_of(d.blocks, 300), (std::vector<std::uint64_t>{0, 7, 150}));
  EXPECT_EQ(blocks_of(d.short_blocks, 300), (std::vector<std::uint64_t>{7}));
  EXPECT_EQ(d.bytes, 2u * 10 + 8);  // the lines with their CRs, the continuation among them

  StripList a;
  add_strip_line("A:", &a);
  const PostedDrops all = posted_drops(table, a, 300);
  ASSERT_TRUE(all.known);
  EXPECT_EQ(blocks_of(all.blocks, 300).size(), 300u);
  EXPECT_EQ(all.bytes, 300u * 8 + 8);
}

TEST(FieldTable, PostingsLargerThanTheirBudgetAreGivenUp) {
  const FieldTable table = counted(64);
  StripList bee;
  add_strip_line("Bee:", &bee);
  EXPECT_FALSE(posted_drops(table, bee, 300).known);
  EXPECT_TRUE(table.postings_lost);
  EXPECT_EQ(table.posting_bytes, 0u);
}

}  // namespace
}  // namespace pelko
