# The Windows sysop's guide followed word for word under wine: every line of
# its blocks (indented four blanks) is known here as a command, a setting or
# a sample of what PELKO writes, or the test fails, so that the guide cannot
# drift from it. The commands run as written, one after the other in one
# cmd, as a sysop types them at the prompt (a batch file is started with
# call, as the prompt would run it and come back), from the zip unpacked to
# C:\PELKO as the guide says, on a base in C:\TBBS; each must do what the
# guide says, exit codes included.
#
#   windows_guide_test GUIDE DRIVE_C MKBASE
# Sourced by scripts/windows-test, with WINE set and the zip unpacked in
# DRIVE_C/PELKO.
windows_guide_test() {
  local guide=$1 drive_c=$2 mkbase=$3
  local base=$drive_c/TBBS snaps=$drive_c/GUIDE-SNAPSHOTS session=$drive_c/GUIDE.BAT
  rm -rf "$base" "$drive_c/TBBS-BEFORE-PELKO" "$snaps"
  mkdir -p "$base" "$snaps"
  "$mkbase" "$base" --messages 300 >/dev/null
  # "Copy PELKO.CFG and PELKO.DAT to C:\TBBS ... and edit PELKO.CFG": the
  # example keyword list, and the settings the guide shows.
  cp "$drive_c/PELKO/PELKO.DAT" "$base/PELKO.DAT"
  : > "$base/PELKO.CFG"

  local n=0 line kind
  local -a kinds=() samples=()
  printf '@echo off\r\n' > "$session"
  while IFS= read -r line; do
    line=${line%$'\r'}
    case $line in
      'MSGHDR_PATH C:\TBBS' | 'MSGTXT_PATH C:\TBBS' | 'KEYWORD_PATH C:\TBBS' | 'LOGFILE_PATH C:\TBBS' | \
        'INTERNET_BOARD_NUM '[0-9]*)
        printf '%s\r\n' "$line" >> "$base/PELKO.CFG"
        continue ;;
      # A network folder, shown as a setting: no network here.
      'MSGHDR_PATH \\'*) continue ;;
      'cd /d C:\TBBS') kind='cd' ;;
      'C:\PELKO\pelko-check.exe PELKO.CFG') kind=check ;;
      'echo %ERRORLEVEL%') kind=echo_code ;;
      'C:\PELKO\pelko-check.exe --fields PELKO.CFG') kind=fields ;;
      'C:\PELKO\pelko-check.exe --write-keywords PELKO.CFG') kind=write_keywords ;;
      'xcopy C:\TBBS C:\TBBS-BEFORE-PELKO\ /E /I /H /K') kind=backup ;;
      'C:\PELKO\pelko.exe PELKO.CFG') kind=run ;;
      'C:\PELKO\pelko.exe --undo PELKO.CFG') kind=undo ;;
      'C:\PELKO\PELKO-NIGHTLY.BAT C:\TBBS') kind=nightly ;;
      'Total: '* | 'Processed '* | 'File not found in module PELKO'* | 'pelko: opening '* | 'file specified.')
        samples+=("$line")
        continue ;;
      *) echo "the Windows guide's block line is known to no test: $line" >&2; return 1 ;;
    esac
    n=$((n + 1))
    kinds[n]=$kind
    local command=$line
    [ "$kind" != nightly ] || command="call $line"
    printf 'echo @@begin %s\r\n%s\r\necho @@end %s %%ERRORLEVEL%%\r\n' "$n" "$command" "$n" >> "$session"
    # MSG.BBS as the command left it, for the commands that change it (the
    # error level kept for the next command, which may echo it).
    printf 'set "GUIDE_CODE=%%ERRORLEVEL%%"\r\ncopy /b /y C:\\TBBS\\MSG.BBS C:\\GUIDE-SNAPSHOTS\\%s.BBS >NUL\r\ncmd /c exit %%GUIDE_CODE%%\r\n' \
      "$n" >> "$session"
  done < <(sed -n 's/^    \([^ ].*\)$/\1/p' "$guide")
  [ -s "$base/PELKO.CFG" ] || { echo "the Windows guide shows no configuration" >&2; return 1; }

  local transcript=$drive_c/GUIDE.OUT
  (cd "$drive_c" && timeout 600 "$WINE" cmd /c 'C:\GUIDE.BAT' < /dev/null 2>&1 | tr -d '\r' > "$transcript") || true

  local i status text previous=
  for ((i = 1; i <= n; i++)); do
    text=$(awk -v n="$i" '$0 == "@@begin " n { on = 1; next } on && $1 == "@@end" && $2 == n { exit } on' "$transcript")
    status=$(awk -v n="$i" '$1 == "@@end" && $2 == n { print $3 }' "$transcript")
    local fail=
    case ${kinds[i]} in
      cd) [ "$status" = 0 ] || fail=1 ;;
      check) [[ $status =~ ^[02]$ ]] && grep -q '^Total: [0-9,]* chosen, [0-9,]* to squeeze' <<< "$text" || fail=1 ;;
      echo_code) [ "$text" = "$previous" ] || fail=1 ;;
      fields) [[ $status =~ ^[02]$ ]] && grep -q '^Header fields of ' <<< "$text" || fail=1 ;;
      write_keywords) [[ $status =~ ^[02]$ ]] && [ -f "$base/PELKO.BAK" ] || fail=1 ;;
      backup) [ "$status" = 0 ] && cmp -s "$snaps/$i.BBS" "$drive_c/TBBS-BEFORE-PELKO/MSG.BBS" || fail=1 ;;
      run)
        [ "$status" = 0 ] && grep -q '^Processed [1-9][0-9,]* Messages, [0-9,]* bytes removed$' <<< "$text" &&
          ! cmp -s "$snaps/$i.BBS" "$drive_c/TBBS-BEFORE-PELKO/MSG.BBS" || fail=1 ;;
      undo) [ "$status" = 0 ] && cmp -s "$snaps/$i.BBS" "$drive_c/TBBS-BEFORE-PELKO/MSG.BBS" || fail=1 ;;
      nightly)
        [[ $status =~ ^[02]$ ]] && tr -d '\r' < "$base/PELKO-NIGHTLY.LOG" | tail -1 | grep -qx "==== exit $status" ||
          fail=1 ;;
    esac
    if [ -n "$fail" ]; then
      echo "the Windows guide's command ${kinds[i]} (exit $status) did not do what the guide says:" >&2
      printf '%s\n' "$text" >&2
      return 1
    fi
    previous=$status
  done

  # The samples of what PELKO writes are what it writes: a stop for a
  # PELKO.DAT that is not there, its report and the line that names it (up
  # to the system's words, which are wine's here).
  mv "$base/PELKO.DAT" "$drive_c/PELKO.DAT.KEPT"
  local stop
  stop=$(cd "$drive_c" && "$WINE" cmd /c 'cd /d C:\TBBS && C:\PELKO\pelko.exe PELKO.CFG' < /dev/null 2>&1 | tr -d '\r') || true
  mv "$drive_c/PELKO.DAT.KEPT" "$base/PELKO.DAT"
  local sample shape
  for sample in "${samples[@]}"; do
    case $sample in
      'Total: '*) shape='^Total: [0-9,]* chosen, [0-9,]* to squeeze, [0-9,]* bytes to remove$' ;;
      'Processed '*) shape='^Processed [0-9,]* Messages, [0-9,]* bytes removed$' ;;
      'File not found in module PELKO'*) shape='^File not found in module PELKO    at address [0-9A-F]{4}:[0-9A-F]{4}' ;;
      'pelko: opening '*) shape='^pelko: opening C:\\TBBS\\PELKO\.DAT \(C:\\TBBS\\PELKO\.DAT\): ' ;;
      'file specified.') continue ;;  # the system's words, as Windows words them
    esac
    case $sample in
      'Total: '* | 'Processed '*) text=$(cat "$transcript") ;;
      *) text=$stop ;;
    esac
    grep -Eq -- "$shape" <<< "$text" ||
      { echo "the Windows guide's sample is not what PELKO writes: $sample" >&2; printf '%s\n' "$text" >&2; return 1; }
  done
  echo "the Windows guide, followed as written under wine's cmd: ${n} commands and ${#samples[@]} samples"
}
