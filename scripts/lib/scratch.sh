# Scratch directories that are removed when the script ends, whether it
# passed, failed or was stopped, and steps that run then (before the
# directories go). Source it once, near the top; it owns the EXIT trap.
#
#   make_scratch VAR NAME    a fresh directory NAME.XXXXXX in the temporary
#                            directory; its path in VAR
#   at_exit 'COMMAND'        COMMAND runs at the end (its failure is ignored)

_pelko_scratch_dirs=()
_pelko_exit_steps=()
_pelko_at_exit() {
  local step
  for step in "${_pelko_exit_steps[@]}"; do eval "$step" || true; done
  [ ${#_pelko_scratch_dirs[@]} -eq 0 ] || rm -rf "${_pelko_scratch_dirs[@]}"
}
trap _pelko_at_exit EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

make_scratch() {
  local made
  made=$(mktemp -d "${TMPDIR:-/tmp}/$2.XXXXXX")
  _pelko_scratch_dirs+=("$made")
  printf -v "$1" %s "$made"
}

at_exit() { _pelko_exit_steps+=("$1"); }
