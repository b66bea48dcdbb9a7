// Date and time texts in their fixed styles.
#pragma once

#include <string>

namespace pelko {

// A date: style 1 "yy/mm/dd", 2 "mm/dd/yy", 3 "dd/mm/yy", 4 "dd-Mon-yy",
// 5 "dd/mm/yyyy", 6 "dd-Mon-yyyy"; a leading "0" becomes a blank. Another
// style gives an empty text.
std::string DTEFMT(int style, int year, int month, int day);

// A time of day (hour 0..23): style 0 "hh:mm", 1 "hh:mmam", 2 "hh:mm am" on
// the 12-hour clock (hour 0 stays 0); a leading "0" becomes a blank. Another
// style gives an empty text.
std::string TIMFMT(int style, int hour, int minute);

}  // namespace pelko
