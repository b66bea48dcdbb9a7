#include "squeeze/text_reader.h"

#include <cstring>

namespace pelko {
namespace {

// Most texts are a few kilobytes: the first read takes one block, a longer
// text is read on in larger ones.
constexpr std::size_t kFirstBlock = 16 * 1024;
constexpr std::size_t kNextBlock = 64 * 1024;

}  // namespace

int count_text(File& file, std::uint64_t offset, std::string* scratch, std::uint64_t* size) {
  *size = 0;
  std::size_t block = kFirstBlock;
  for (;;) {
    scratch->resize(block);
    std::size_t got = 0;
    if (int error = read_at(file, offset + *size, scratch->data(), block, &got); error != 0) return error;
    if (const void* nul = std::memchr(scratch->data(), 0, got)) {
      *size += static_cast<std::size_t>(static_cast<const char*>(nul) - scratch->data()) + 1;
      return 0;
    }
    *size += got;
    if (got < block) return 0;  // the end of the file
    block = kNextBlock;
  }
}

int read_text(File& file, std::uint64_t offset, std::string* text) {
  text->clear();
  std::size_t block = kFirstBlock;
  for (;;) {
    const std::size_t start = text->size();
    text->resize(start + block);
    std::size_t got = 0;
    if (int error = read_at(file, offset + start, text->data() + start, block, &got); error != 0) return error;
    if (const void* nul = std::memchr(text->data() + start, 0, got)) {
      text->resize(static_cast<std::size_t>(static_cast<const char*>(nul) - text->data()) + 1);
      return 0;
    }
    text->resize(start + got);
    if (got < block) return 0;
    block = kNextBlock;
  }
}

}  // namespace pelko
