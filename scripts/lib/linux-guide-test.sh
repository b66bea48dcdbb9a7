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
#   linux_guide_test GUIDE DEB MKBASE SCRATCH
# Sourced by scripts/package-test, which has made the package; needs root
# (the apt line installs it, and it is removed again at the end).
linux_guide_test() {
  local guide=$1 deb=$2 mkbase=$3 scratch=$4
  local base=$scratch/srv/tbbs out_log=$scratch/pelko.out shim=$scratch/shim
  mkdir -p "$base" "$shim"
  "$mkbase" "$base" >/dev/null
  printf '#!/bin/sh\n{ echo "mail $*"; cat; } >> "%s/mail.txt"\n' "$scratch" > "$shim/mail"
  chmod +x "$shim/mail"
  cp "$deb" "$scratch/"

  # The blocks' lines, each known as what it is.
  local session=$scratch/session.sh config=$scratch/PELKO.CFG n=0 line kind
  local -a kinds=() samples=()
  : > "$config"
  {
    echo 'set +e'
    # Root needs no sudo; the machine may have none.
    echo 'command -v sudo >/dev/null 2>&1 || sudo() { "$@"; }'
    echo "export PATH='$shim':\"\$PATH\""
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
    command=${command//\/var\/log\/pelko.out/$out_log}
    {
      printf 'echo "@@begin %s"\n' "$n"
      case $kind in
        # As cron runs it: by sh, with no terminal and nothing on standard input.
        cron) printf 'sh -c %q </dev/null\n' "${command#15 3 \* \* \*  }" ;;
        # No systemd here: the unit the command names, and what it starts,
        # the service's command with its instance's folder.
        timer)
          printf '%s\n' "instance=\$(systemd-escape --path '$base')" \
            '[ -f /usr/lib/systemd/system/pelko-nightly@.timer ] && [ -f /usr/lib/systemd/system/pelko-nightly@.service ] &&' \
            '  folder=$(systemd-escape --unescape --path "$instance") &&' \
            '  start=$(sed -n "s/^ExecStart=//p" /usr/lib/systemd/system/pelko-nightly@.service) &&' \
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

  # The apt line installs the package for real: removed again at the end.
  # One of another version installed on this machine is the sysop's own,
  # and stays; one of this version is what a run of this test that was
  # killed left.
  local installed ours
  installed=$(dpkg-query -W -f '${Version}' pelko 2>/dev/null || true)
  ours=$(dpkg-deb -f "$deb" Version)
  if [ -n "$installed" ] && [ "$installed" != "$ours" ]; then
    echo "pelko $installed is installed on this machine: the guide's commands were not followed" >&2
    return 1
  fi
  at_exit 'dpkg -r pelko >/dev/null 2>&1'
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
      install) [ "$status" = 0 ] && [ -x /usr/bin/pelko-nightly ] && [ -f /usr/share/man/man1/pelko-nightly.1.gz ] || fail=1 ;;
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
  stop=$(cd "$base" && pelko PELKO.CFG 2>&1 </dev/null) || true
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
  echo "the Linux guide, followed as written: ${n} commands and ${#samples[@]} samples, from the apt line to the timer"
}
