/*
 * Tries the hold once and turns its failure into an error stop, marking the run as refused only on
 * kPermissionDenied.
 */
#include "run/file_holds.h"

#include "run/console_output.h"

namespace pelko {

void hold_or_stop(RunState& run, File& file, HoldMode mode, const StopPlace& where, bool holder_told) {
  const Status held = hold_file(file, mode);
  if (held.ok()) return;
  if (held.error == kPermissionDenied) {
    run.refused_to_start = true;
    if (!holder_told) add_closing_line(run.report, refused_hold(file));
  }
  // A refusal carries no detail of its own, since a closing line already tells of the holder.
  error_stop(held.error, where, run.refused_to_start ? "" : file_failure("holding", held));
}

}  // namespace pelko
