// The header fields a reader of a message needs. No keyword should drop
// them, and pelko-check --fields never suggests one.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace pelko {

inline constexpr std::array<std::string_view, 8> kReaderFields = {
    "From:", "To:", "Cc:", "Subject:", "Date:", "Newsgroups:", "Reply-To:", "Followup-To:",
};

// The reader fields whose lines a keyword drops: those it is a prefix of,
// letter case kept, as the squeeze compares ("D" drops Date:, "Subj"
// Subject:). Joined as «From: and Followup-To:»; empty for none.
std::string reader_fields_dropped_by(std::string_view keyword);

// Whether a field name (up to and including its ":") is one of them, in
// any letter case.
bool is_reader_field(std::string_view name);

}  // namespace pelko
