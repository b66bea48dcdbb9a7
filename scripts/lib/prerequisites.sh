# Makes sure that a compiler, CMake and GoogleTest are there (and tmux, for the
# tests that run PELKO on a pseudo-terminal, when PELKO_NEEDS_TMUX=1);
# installs what is missing with apt-get when run as root, or says what to
# install.
# Sets GENERATOR to Ninja when ninja is there, to Unix Makefiles otherwise.

# can_install: whether this script may install packages (root, with apt-get).
can_install() { [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null 2>&1; }

# apt_install [OPTION...] PACKAGE...: installs the packages with apt-get,
# saying in one line on standard error what it installs; apt's own output is
# shown only when it fails. The package lists are brought up to date once
# per script.
apt_install() {
  local log status=0
  log=$(mktemp "${TMPDIR:-/tmp}/pelko-apt.XXXXXX")
  echo "Installing with apt-get: $*" >&2
  if [ -z "${PELKO_APT_UPDATED:-}" ]; then
    DEBIAN_FRONTEND=noninteractive apt-get update -q >"$log" 2>&1 || status=$?
    export PELKO_APT_UPDATED=1
  fi
  [ $status -ne 0 ] ||
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$@" >>"$log" 2>&1 || status=$?
  [ $status -eq 0 ] || { echo "apt-get failed (exit $status):" >&2; cat "$log" >&2; }
  rm -f "$log"
  return $status
}

have_gtest() {
  [ -f /usr/include/gtest/gtest.h ] &&
    { [ -d /usr/lib/x86_64-linux-gnu/cmake/GTest ] || [ -d /usr/lib/cmake/GTest ] ||
      ls /usr/lib/*/cmake/GTest >/dev/null 2>&1 || ls /usr/lib/*/libgtest.a >/dev/null 2>&1; }
}

ensure_prerequisites() {
  local missing=()
  command -v cmake >/dev/null 2>&1 || missing+=(cmake)
  command -v g++ >/dev/null 2>&1 || missing+=(g++)
  command -v make >/dev/null 2>&1 || command -v ninja >/dev/null 2>&1 || missing+=(make)
  have_gtest || missing+=(libgtest-dev)
  [ -x /usr/bin/time ] || missing+=(time)
  [ "${PELKO_NEEDS_TMUX:-0}" = 1 ] && ! command -v tmux >/dev/null 2>&1 && missing+=(tmux)
  if [ ${#missing[@]} -gt 0 ]; then
    if can_install; then
      apt_install "${missing[@]}"
    elif [ "${missing[*]}" = tmux ]; then
      echo "tmux is missing: the pseudo-terminal tests will be skipped (apt-get install tmux)" >&2
    else
      echo "Missing: ${missing[*]}. Install them, for example: sudo apt-get install ${missing[*]}" >&2
      exit 2
    fi
  fi
  if command -v ninja >/dev/null 2>&1; then GENERATOR=Ninja; else GENERATOR="Unix Makefiles"; fi
}

# clang with libFuzzer, for scripts/fuzz. Installs it when run as root;
# otherwise fails with what to install.
ensure_fuzz_prerequisites() {
  ensure_prerequisites
  if ! command -v clang++ >/dev/null 2>&1 || ! fuzzer_links; then
    if can_install; then apt_install clang libclang-rt-dev; fi
    if ! command -v clang++ >/dev/null 2>&1 || ! fuzzer_links; then
      echo "Fuzzing needs clang with libFuzzer: apt-get install clang libclang-rt-dev" >&2
      return 2
    fi
  fi
}

# The mingw-w64 cross-compiler and wine, for the Windows build and its
# tests. Installs them when run as root; otherwise fails with what to
# install. Sets WINE and WINESERVER.
ensure_windows_prerequisites() {
  find_wine() {
    WINE=$(command -v wine64 || command -v wine || { [ -x /usr/lib/wine/wine64 ] && echo /usr/lib/wine/wine64; } || true)
    WINESERVER=$(command -v wineserver || { [ -x /usr/lib/wine/wineserver ] && echo /usr/lib/wine/wineserver; } || true)
  }
  find_wine
  if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || [ -z "$WINE" ] || [ -z "$WINESERVER" ] ||
     [ ! -f /usr/src/googletest/CMakeLists.txt ]; then
    local packages=(g++-mingw-w64-x86-64-posix wine64 googletest)
    if can_install; then
      apt_install --no-install-recommends "${packages[@]}"
      find_wine
    fi
    if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || [ -z "$WINE" ] || [ -z "$WINESERVER" ]; then
      echo "The Windows build needs: apt-get install ${packages[*]}" >&2
      return 2
    fi
  fi
}

fuzzer_links() {
  local dir
  dir=$(mktemp -d)
  echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' > "$dir/f.cpp"
  clang++ -fsanitize=fuzzer "$dir/f.cpp" -o "$dir/f" >/dev/null 2>&1
  local ok=$?
  rm -rf "$dir"
  return $ok
}

# say_skips BUILD_DIR: after ctest, one line for each test that skipped
# itself, with the reason it gave (ctest shows only that it was skipped).
say_skips() {
  local log=$1/Testing/Temporary/LastTest.log
  [ -f "$log" ] || return 0
  awk '/: Skipped\r?$/ { getline reason; sub(/\r$/, "", reason); next_reason = reason; next }
       /^\[  SKIPPED \] [^ ]+ \(/ { line = "skipped: " $4 ": " next_reason
                                   if (next_reason != "" && !(line in seen)) print line
                                   seen[line] = 1; next_reason = "" }' "$log"
}
