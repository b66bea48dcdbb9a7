// The configuration reader with the number reading, on any file.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "platform/error_numbers.h"
#include "run/config.h"
#include "run/error_stop.h"
#include "run/number_reading.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  pelko::NumberReading number = pelko::read_number(bytes);
  FUZZ_CHECK(number.error == 0 || number.error == pelko::kOverflow || number.error == pelko::kTypeMismatch);
  FUZZ_CHECK(number.error == 0 || number.value == 0);

  fuzz::clear_scratch();
  fuzz::write_file(fuzz::scratch() + "/PELKO.CFG", bytes);
  pelko::StandardStreams streams = pelko::captured_streams();
  pelko::RunState run;
  run.file_system = pelko::make_file_system_view(fuzz::scratch(), fuzz::scratch());
  run.streams = &streams;
  run.config_name = run.config_name_written = "PELKO.CFG";
  try {
    pelko::read_configuration(run);
    const pelko::Configuration& c = run.config;
    FUZZ_CHECK(c.internet_board >= 1 && c.internet_board <= 63);
    for (const std::string* dir : {&c.header_dir, &c.text_dir, &c.strip_dir, &c.log_dir})
      FUZZ_CHECK(!dir->empty() && dir->back() == '\\' && dir->front() != ' ');
  } catch (const pelko::RunEnd& end) {
    const int e = end.error_number;
    FUZZ_CHECK(e == 0 || e == pelko::kOverflow || e == pelko::kTypeMismatch || e == pelko::kOutOfStringSpace);
    // The range stop says so; a file with LF line ends that passes the range
    // check stops with no line of its own.
    if (e == 0)
      FUZZ_CHECK(streams.err == "Internet_Board_Num should have a range of 1 to 63\n" ||
                 (run.config.lf_line_ends && streams.err.empty()));
  }
  return 0;
}
