// mkbase DIR [--messages N] [--seed S] [--internet-share F] [--no-sample]
// Writes a sample TBBS message base, configuration and keyword list into DIR.
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "base_maker.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: mkbase DIR [--messages N] [--seed S] [--internet-share F] [--no-sample]\n");
    return 2;
  }
  mkbase::BaseShape shape;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "mkbase: %s needs a value\n", arg.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (arg == "--messages")
      shape.messages = static_cast<std::uint32_t>(std::strtoul(value(), nullptr, 10));
    else if (arg == "--seed")
      shape.seed = std::strtoull(value(), nullptr, 10);
    else if (arg == "--internet-share")
      shape.internet_share = std::strtod(value(), nullptr);
    else if (arg == "--no-sample")
      shape.sample = false;
    else {
      std::fprintf(stderr, "mkbase: unknown option %s\n", arg.c_str());
      return 2;
    }
  }
  try {
    std::filesystem::create_directories(argv[1]);  // a missing DIR is made
    mkbase::BaseSummary s = mkbase::make_base(argv[1], shape);
    std::printf("%u messages, %llu bytes of text in %s\n", s.messages, static_cast<unsigned long long>(s.text_bytes),
                argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "mkbase: %s\n", e.what());
    return 1;
  }
  return 0;
}
