// mkbase DIR [--messages N] [--seed S] [--internet-share F] [--short-texts | --rare-fields] [--no-sample]
// Writes a sample TBBS message base, configuration and keyword list into DIR.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>

#include "base_maker.h"

namespace {

constexpr const char* kUsage =
    "usage: mkbase DIR [--messages N] [--seed S] [--internet-share F] [--short-texts | --rare-fields]\n"
    "                  [--no-sample]\n"
    "Writes a sample TBBS message base (MSGHDR.BBS, MSG.BBS), a PELKO.CFG and a\n"
    "PELKO.DAT into DIR, which is made when it is missing.\n"
    "  --messages N        how many messages (default 40)\n"
    "  --seed S            the random seed, for another base of the same shape\n"
    "  --internet-share F  the share of Internet and NEWS-to-ALL messages, 0 to 1 (default 0.6)\n"
    "  --short-texts       texts of 1 to 3 KB with long header blocks (20 to 40 lines)\n"
    "  --rare-fields       the same, their header blocks carrying rare fields of about the\n"
    "                      same weight (40 of them) instead of the usual ones\n"
    "  --no-sample         no hand-made sample messages, generated ones only\n";

// Ends the program with 2 for a wrong command line, while main returns 1 when making the base
// fails. It does not return, so callers go on knowing their value is good.
[[noreturn]] void refuse(const std::string& what) {
  std::fprintf(stderr, "mkbase: %s\n%s", what.c_str(), kUsage);
  std::exit(2);
}

// The whole of `text` as a whole number no greater than `most`.
std::uint64_t whole_number(const std::string& option, const char* text, std::uint64_t most) {
  char* end = nullptr;
  // strtoull sets errno on overflow but does not clear it, so an old error would otherwise refuse
  // a good number.
  errno = 0;
  const unsigned long long n = std::strtoull(text, &end, 10);
  // The first character must be a digit because strtoull would also take leading blanks and a
  // sign, turning "-1" into a huge number. The test of `end` refuses "12x", and errno catches a
  // number past 64 bits, which `n > most` cannot when `most` is UINT64_MAX.
  if (*text < '0' || *text > '9' || *end != '\0' || errno != 0 || n > most)
    refuse(option + " takes a whole number up to " + std::to_string(most) + ", not \"" + text + "\"");
  return n;
}

double share(const std::string& option, const char* text) {
  char* end = nullptr;
  const double f = std::strtod(text, &end);
  // Written as a negated range so that "nan", which strtod accepts, is refused too: its
  // comparisons are both false. make_base needs 0 to 1 for its bernoulli_distribution.
  if (end == text || *end != '\0' || !(f >= 0.0 && f <= 1.0))
    refuse(option + " takes a number from 0 to 1, not \"" + text + "\"");
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    // Looked for in every place before anything else is judged, so help wins over a missing DIR or
    // a wrong option.
    if (std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
  }
  if (argc < 2 || argv[1][0] == '-') refuse(argc < 2 ? "no DIR given" : std::string("no DIR given before ") + argv[1]);
  mkbase::BaseShape shape;
  for (int i = 2; i < argc; ++i) {
    std::string arg = argv[i];
    // Moves `i` on to the value, so the loop does not read it as an option next; `arg` is a copy
    // and still names the option.
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) refuse(arg + " needs a value");
      return argv[++i];
    };
    // Options apply from left to right, and the last one wins when repeated. The limit of 4000000
    // fits the 32-bit count, so the cast loses nothing.
    if (arg == "--messages")
      shape.messages = static_cast<std::uint32_t>(whole_number(arg, value(), 4000000));
    else if (arg == "--seed")
      shape.seed = whole_number(arg, value(), UINT64_MAX);
    else if (arg == "--internet-share")
      shape.internet_share = share(arg, value());
    else if (arg == "--short-texts")
      shape = mkbase::short_texts(shape);
    else if (arg == "--rare-fields")
      shape = mkbase::rare_fields(shape);
    else if (arg == "--no-sample")
      shape.sample = false;
    else
      refuse("unknown option " + arg);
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
