# The Linux sysop's guide followed word for word: every line of its blocks
# (indented four blanks) is known here as a command, a setting or a sample
# of what PELKO writes, or the test fails, so that the guide cannot drift
# from it. The commands run as written, one after the other in one shell as
# a sysop types them, with the package installed by the guide's own apt line
# and only the base folder (/srv/tbbs) and the cron line's log put in place;
# each must do what the guide says, exit codes included. What cannot run on
# a test machine (systemctl with no systemd) is followed as far as it goes:
# the unit it names, and the command that unit runs.
#
# The apt line installs the package for real only on a machine where no
# pelko is installed, and the test removes only what it installed itself.
# Before the apt line runs it writes a marker (pelko_guide_marker): the
# process that installs, by its number and start time, which no later
# process shares, and the package, by its version and the digest of its
# md5sums, which dpkg keeps as they came. It removes the package again at
# its end, or at its script's exit when it fails or is stopped; a run that
# was killed leaves the marker behind, and the next run removes what the
# marker names once that process is gone, if the pelko installed is still
# the one it names. A pelko that no marker of ours names is the machine's
# own, of whatever version: it is left alone, one line says so, and the
# guide's commands run on the package unpacked into a scratch root instead
# (the apt line becomes dpkg-deb -x of the same file there, and /usr/bin and
# the units are looked for there).
#
#   linux_guide_test GUIDE DEB MKBASE SCRATCH
# Sourced by scripts/package-test, which has made the package, and by
# scripts/package-host-test; needs root and dpkg, and apt to install; it
# registers its removal with at_exit (scripts/lib/scratch.sh).

pelko_guide_marker=/var/lib/pelko-guide-test.installed

# pelko_process_id PID: the process's number and start time, or nothing
# when there is no such process.
pelko_process_id() {
  local pid=$1 stat
  stat=$(cat "/proc/$pid/stat" 2>/dev/null) || return 0
  # (Past the name in brackets, which may hold blanks: the start time is
  # the 22nd field, the 20th from the state.)
  set -- ${stat##*) }
  printf '%s:%s\n' "$pid" "${20}"
}

# pelko_deb_identity DEB: the package's version and the digest of its
# md5sums. pelko_installed_identity: the same of the pelko installed, or
# nothing when none is (a pelko only known to dpkg, removed and purged, is
# none).
pelko_deb_identity() {
  printf '%s %s\n' "$(dpkg-deb -f "$1" Version)" "$(dpkg-deb -I "$1" md5sums 2>/dev/null | md5sum | cut -d' ' -f1)"
}
pelko_installed_state() { dpkg-query -W -f '${db:Status-Status}' pelko 2>/dev/null || true; }
pelko_installed_identity() {
  local state sums
  state=$(pelko_installed_state)
  [ -n "$state" ] && [ "$state" != not-installed ] || return 0
  sums=$(dpkg-query --control-path pelko md5sums 2>/dev/null || true)
  printf '%s %s\n' "$(dpkg-query -W -f '${Version}' pelko)" \
    "$(if [ -n "$sums" ] && [ -f "$sums" ]; then md5sum < "$sums" | cut -d' ' -f1; else echo none; fi)"
}

# pelko_write_marker MARKER IDENTITY: the marker that this process installs
# the package IDENTITY names; made whole, under its own name, and then
# linked to MARKER, so that another run never reads half of it and two runs
# cannot both make it. Fails when MARKER is there already.
pelko_write_marker() {
  local marker=$1 identity=$2 made
  made=$marker.$$
  printf 'owner %s\npackage %s\n' "$(pelko_process_id $$)" "$identity" > "$made"
  if ln "$made" "$marker" 2>/dev/null; then rm -f "$made"; else rm -f "$made"; return 1; fi
}
pelko_marker_field() { sed -n "s/^$2 //p" "$1" 2>/dev/null || true; }

# pelko_clear_leftover MARKER: when MARKER names a process that is gone, the
# pelko it names is removed if it is the one installed, and then the
# marker. A marker of a process still running is left as it is.
pelko_clear_leftover() {
  local marker=$1 owner named claimed
  [ -f "$marker" ] || return 0
  owner=$(pelko_marker_field "$marker" owner)
  [ -z "$owner" ] || [ "$(pelko_process_id "${owner%%:*}")" != "$owner" ] || return 0
  named=$(pelko_marker_field "$marker" package)
  # Taken under a name of this process's, so that of two runs that find
  # the same leftover only one removes it.
  claimed=$marker.clearing.$$
  mv "$marker" "$claimed" 2>/dev/null || return 0
  if [ -n "$named" ] && [ "$(pelko_installed_identity)" = "$named" ]; then
    if ! dpkg -r pelko >/dev/null 2>&1; then
      ln "$claimed" "$marker" 2>/dev/null || true
      rm -f "$claimed"
      echo "pelko ${named%% *}, left installed by a run of this test that was killed (process ${owner%%:*}; $marker), could not be removed: dpkg -r pelko" >&2
      return 1
    fi
    echo "pelko ${named%% *} was left installed by a run of this test that was killed (process ${owner%%:*}; $marker): removed" >&2
  elif [ -n "$(pelko_installed_identity)" ]; then
    echo "a run of this test that was killed noted pelko ${named%% *} as its install ($marker), and the pelko installed is another: kept, and the note removed" >&2
  fi
  rm -f "$claimed"
}

# pelko_remove_ours MARKER: when this process made MARKER, the pelko it
# names is removed if it is the one installed, and then the marker.
pelko_remove_ours() {
  local marker=$1 named
  [ -f "$marker" ] && [ "$(pelko_marker_field "$marker" owner)" = "$(pelko_process_id $$)" ] || return 0
  named=$(pelko_marker_field "$marker" package)
  if [ "$(pelko_installed_identity)" = "$named" ]; then
    dpkg -r pelko >/dev/null 2>&1 || { echo "pelko ${named%% *}, installed by this test, could not be removed: dpkg -r pelko" >&2; return 1; }
  fi
  rm -f "$marker"
}

# pelko_guide_claim DEB: 0 when this run may install DEB for real, its
# marker written; 1, with one line on standard error, when a pelko that is
# not ours is installed or another run of this test is about to install
# one; 2 when a killed run's install could not be removed.
pelko_guide_claim() {
  local deb=$1 owner
  pelko_clear_leftover "$pelko_guide_marker" || return 2
  if [ -n "$(pelko_installed_identity)" ] || ! pelko_write_marker "$pelko_guide_marker" "$(pelko_deb_identity "$deb")"; then
    owner=$(pelko_marker_field "$pelko_guide_marker" owner)
    if [ -n "$owner" ]; then
      echo "pelko is installed, or about to be, by another run of this test (process ${owner%%:*}): the guide's commands run on the package unpacked into a scratch root instead of its apt line" >&2
    else
      echo "pelko $(dpkg-query -W -f '${Version}' pelko 2>/dev/null) is installed on this machine, and not by this test: it is left alone, and the guide's commands run on the package unpacked into a scratch root instead of its apt line" >&2
    fi
    return 1
  fi
  # A pelko installed between the look and the marker is not ours either.
  if [ -n "$(pelko_installed_identity)" ]; then
    rm -f "$pelko_guide_marker"
    echo "pelko $(dpkg-query -W -f '${Version}' pelko 2>/dev/null) came to be installed on this machine while this test looked: it is left alone, and the guide's commands run on the package unpacked into a scratch root instead of its apt line" >&2
    return 1
  fi
}

linux_guide_test() {
  local guide=$1 deb=$2 mkbase=$3 scratch=$4
  local base=$scratch/srv/tbbs out_log=$scratch/pelko.out shim=$scratch/shim
  mkdir -p "$base" "$shim"
  "$mkbase" "$base" >/dev/null
  printf '#!/bin/sh\n{ echo "mail $*"; cat; } >> "%s/mail.txt"\n' "$scratch" > "$shim/mail"
  chmod +x "$shim/mail"
  cp "$deb" "$scratch/"

  # The apt line installs the package for real where this run may (removed
  # again at the end); elsewhere the package is unpacked into root, and the
  # machine's own pelko is left as it is (and checked for that at the end).
  local root='' host claimed=0
  pelko_guide_claim "$deb" || claimed=$?
  host=$(pelko_installed_identity)
  case $claimed in
    0) at_exit 'pelko_remove_ours "$pelko_guide_marker"' ;;
    1) root=$scratch/root; mkdir "$root" ;;
    *) return 1 ;;
  esac
  local units=$root/usr/lib/systemd/system

  # The blocks' lines, each known as what it is.
  local session=$scratch/session.sh config=$scratch/PELKO.CFG n=0 line kind
  local -a kinds=() samples=()
  : > "$config"
  {
    echo 'set +e'
    # Root needs no sudo; the machine may have none.
    echo 'command -v sudo >/dev/null 2>&1 || sudo() { "$@"; }'
    # The package's programs before any others of the same name.
    printf 'export PATH=%q:%q:"$PATH"\n' "$shim" "$root/usr/bin"
    printf 'root=%q\n' "$root"
    echo "cd '$scratch'"
  } > "$session"
  while IFS= read -r line; do
    case $line in
      "sudo apt install ./pelko_"*"_amd64.deb") kind=install ;;
      "MSGHDR_PATH /srv/tbbs" | "MSGTXT_PATH /srv/tbbs" | "KEYWORD_PATH /srv/tbbs" | "LOGFILE_PATH /srv/tbbs" | \
        "INTERNET_BOARD_NUM "[0-9]*)
        printf '%s\r\n' "${line//\/srv\/tbbs/$base}" >> "$config"
        continue ;;
      'cd /srv/tbbs && pelko-check PELKO.CFG > check.txt; echo "exit $?"; tail -1 check.txt') kind=first_look ;;
      "pelko-check --fields PELKO.CFG") kind=fields ;;
      "pelko-check --write-keywords PELKO.CFG"*) kind=write_keywords ;;
      "cp -a /srv/tbbs /srv/tbbs.before-pelko") kind=backup ;;
      "cd /srv/tbbs && pelko PELKO.CFG") kind=run ;;
      "pelko --undo PELKO.CFG") kind=undo ;;
      "15 3 * * *  /usr/bin/pelko-nightly /srv/tbbs "*) kind=cron ;;
      'sudo systemctl enable --now "pelko-nightly@$(systemd-escape --path /srv/tbbs).timer"') kind=timer ;;
      "Total: "* | "Processed "* | "File not found in module PELKO"* | "pelko: opening "*)
        samples+=("$line")
        continue ;;
      *) echo "the Linux guide's block line is known to no test: $line" >&2; return 1 ;;
    esac
    n=$((n + 1))
    kinds[$n]=$kind
    local command=${line//\/srv\/tbbs/$base}
    command=${command//\"\$HOME\/pelko.out\"/\"$out_log\"}
    command=${command//\/usr\/bin\//"$root/usr/bin/"}
    # Unpacked, not installed: the file the apt line names, into root.
    [ "$kind" != install ] || [ -z "$root" ] || command="dpkg-deb -x ${line#sudo apt install } \"\$root\""
    {
      printf 'echo "@@begin %s"\n' "$n"
      case $kind in
        # As cron runs it: by sh, with no terminal and nothing on standard input.
        cron) printf 'sh -c %q </dev/null\n' "${command#15 3 \* \* \*  }" ;;
        # No systemd here: the unit the command names, and what it starts,
        # the service's command with its instance's folder.
        timer)
          printf '%s\n' "instance=\$(systemd-escape --path '$base')" \
            "[ -f '$units/pelko-nightly@.timer' ] && [ -f '$units/pelko-nightly@.service' ] &&" \
            '  folder=$(systemd-escape --unescape --path "$instance") &&' \
            "  start=\$(sed -n 's/^ExecStart=//p' '$units/pelko-nightly@.service') &&" \
            '  start=${start/#\/usr\/bin\//"$root/usr/bin/"} &&' \
            '  sh -c "${start//%f/$folder}" </dev/null' ;;
        *) printf '%s\n' "$command" ;;
      esac
      printf 'echo "@@end %s $?"\n' "$n"
      # MSG.BBS as the command left it, for the commands that change it.
      printf 'echo "@@sum %s $(md5sum < %q 2>/dev/null)"\n' "$n" "$base/MSG.BBS"
    } >> "$session"
  done < <(sed -n 's/^    \([^ ].*\)$/\1/p' "$guide")
  [ -s "$config" ] || { echo "the Linux guide shows no configuration" >&2; return 1; }
  cp "$config" "$base/PELKO.CFG"

  local transcript=$scratch/session.out
  (cd "$scratch" && bash "$session" > "$transcript" 2>&1)

  # Each command's output and exit code, from the transcript.
  local i status text sum before
  before=$(md5sum < "$base.before-pelko/MSG.BBS" | cut -d' ' -f1)
  for ((i = 1; i <= n; i++)); do
    text=$(awk -v n="$i" '$0 == "@@begin " n { on = 1; next } on && $1 == "@@end" && $2 == n { exit } on' "$transcript")
    status=$(awk -v n="$i" '$1 == "@@end" && $2 == n { print $3 }' "$transcript")
    sum=$(awk -v n="$i" '$1 == "@@sum" && $2 == n { print $3 }' "$transcript")
    local fail=
    case ${kinds[$i]} in
      install)
        [ "$status" = 0 ] && [ -x "$root/usr/bin/pelko-nightly" ] && [ -f "$root/usr/share/man/man1/pelko-nightly.1.gz" ] ||
          fail=1 ;;
      first_look)
        grep -qx 'exit [02]' <<< "$text" && tail -1 <<< "$text" | grep -q '^Total: [0-9,]* chosen, [0-9,]* to squeeze, [0-9,]* bytes to remove$' ||
          fail=1 ;;
      fields) [[ $status =~ ^[02]$ ]] && grep -q '^Header fields of ' <<< "$text" || fail=1 ;;
      write_keywords) [[ $status =~ ^[02]$ ]] && [ -f "$base/PELKO.BAK" ] || fail=1 ;;
      backup) [ "$status" = 0 ] && [ "$sum" = "$before" ] || fail=1 ;;
      run)
        [ "$status" = 0 ] && grep -q '^Processed [1-9][0-9,]* Messages, [0-9,]* bytes removed$' <<< "$text" &&
          [ "$sum" != "$before" ] || fail=1 ;;
      undo) [ "$status" = 0 ] && [ "$sum" = "$before" ] || fail=1 ;;
      cron)
        [ "$status" = 0 ] && grep -q '^[0-9-]* [0-9:]* Processed [1-9][0-9]* Messages, ' "$out_log" &&
          [ ! -e "$scratch/mail.txt" ] || fail=1 ;;
      timer) [ "$status" = 0 ] || fail=1 ;;
    esac
    if [ -n "$fail" ]; then
      echo "the Linux guide's command ${kinds[$i]} (exit $status) did not do what the guide says:" >&2
      printf '%s\n' "$text" >&2
      return 1
    fi
  done

  # The samples of what PELKO writes are what it writes: a stop for a
  # PELKO.DAT that is not there, its report and the line that names it.
  mv "$base/PELKO.DAT" "$scratch/PELKO.DAT.kept"
  local stop
  stop=$(cd "$base" && "$root/usr/bin/pelko" PELKO.CFG 2>&1 </dev/null) || true
  mv "$scratch/PELKO.DAT.kept" "$base/PELKO.DAT"
  local sample shape
  for sample in "${samples[@]}"; do
    shape=${sample//\/srv\/tbbs/$base}
    case $sample in
      "Total: "*) shape='^Total: [0-9,]* chosen, [0-9,]* to squeeze, [0-9,]* bytes to remove$'; text=$(cat "$base/check.txt") ;;
      "Processed "*) shape='Processed [0-9,]* Messages, [0-9,]* bytes removed$'; text=$(cat "$out_log") ;;
      "File not found in module PELKO"*) shape='^File not found in module PELKO    at address [0-9A-F]{4}:[0-9A-F]{4}'; text=$stop ;;
      "pelko: opening "*) shape="^$(printf '%s' "$shape" | sed 's/[][\\.*^$()+?{}|]/\\&/g')\$"; text=$stop ;;
    esac
    grep -Eq -- "$shape" <<< "$(tr -d '\r' <<< "$text")" ||
      { echo "the Linux guide's sample is not what PELKO writes: $sample" >&2; printf '%s\n' "$text" >&2; return 1; }
  done

  # The machine as it was: what this run installed removed, and the
  # machine's own pelko, if any, as it found it.
  if [ -z "$root" ]; then
    pelko_remove_ours "$pelko_guide_marker" || return 1
    [ -z "$(pelko_installed_identity)" ] ||
      { echo "the pelko the guide's apt line installed is still installed after its removal" >&2; return 1; }
    echo "the Linux guide, followed as written: ${n} commands and ${#samples[@]} samples, from the apt line to the timer"
  else
    [ "$(pelko_installed_identity)" = "$host" ] ||
      { echo "the guide's commands on the unpacked package changed this machine's pelko ($host)" >&2; return 1; }
    echo "the Linux guide, followed on the package unpacked into a scratch root: ${n} commands and ${#samples[@]} samples, from its unpacking to the timer"
  fi
}
