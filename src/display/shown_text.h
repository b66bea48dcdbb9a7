// Numbers and bytes of the base as the programs' lines show them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pelko {

// A figure with its thousands grouped, as the run's summary writes them.
std::string figure(std::uint64_t n);

// `bytes` as glyphs (utf8) or ASCII stand-ins.
std::string shown_text(std::string_view bytes, bool utf8);

// A keyword as loaded, its control and non-ASCII bytes written out: \t, \n,
// \r, or \xHH.
std::string shown_keyword(std::string_view keyword);

}  // namespace pelko
