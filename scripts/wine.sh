# Running our 32-bit Windows programs under Wine, here and on any Debian machine.
# Sourced by every script that starts a Windows program (e2e.sh, run-sample.sh,
# the Win32 checks, bench.sh); the one place that knows how.
#
# The programs we ship are i686 programs, and almost every Windows that runs
# them is 64-bit: they run under WoW64, with Program Files (x86), SysWOW64 and
# the registry's 32-bit view. So every prefix here is a 64-bit (WoW64) prefix,
# and 32-bit programs are started in it one of two ways:
#   native  the kernel runs i386 code: Wine's 32-bit loader is started directly;
#   qemu    the kernel runs no i386 code ("32-bit emulation disabled"): the same
#           32-bit loader runs under qemu-user (qemu-i386-static). A 32-bit
#           program that starts another 32-bit program needs the kernel to
#           hand i386 ELF files to qemu: wine_binfmt_begin registers that with
#           binfmt_misc for the run, wine_binfmt_end removes it again.
# Helpers of the tests (window lister, reg.exe) are 64-bit programs run with
# wine64 in the same prefix: they start in a fraction of a second either way.
#
# After wine_setup:
#   WINE_MODE          native | qemu
#   WINE64, WINESERVER the 64-bit loader and server (exported with WINELOADER)
#   wine32 ARGS...     runs a 32-bit program (or a 32-bit Wine tool) in $WINEPREFIX
#   wine_make_prefix DIR   a fresh WoW64 prefix in DIR
# WINE32_COMMAND holds the command line prefix of wine32, for the Python driver.

WINE_LOADER32=/usr/lib/wine/wine
WINE64=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver64
WINE_QEMU=/usr/bin/qemu-i386-static
# Wine reserves the low 2 GB and more of the guest's address space; qemu must
# be told to reserve enough for it up front, or the reservation loop spins for
# minutes (0x80000000 is too small: the page at 0x7ffe0000 is then taken).
WINE_QEMU_RESERVE=0x90000000
WINE_BINFMT_NAME=tolq-qemu-i386
WINE_BINFMT_DIR=/proc/sys/fs/binfmt_misc
WINE_BINFMT_HOLDERS=/run/tolq-binfmt

wine_native32() {
  # With our own registration active, the loader would "work" through qemu;
  # switch it off for the question.
  local entry=$WINE_BINFMT_DIR/$WINE_BINFMT_NAME was_on=0 status=1
  if [ -e "$entry" ] && head -n 1 "$entry" | grep -qx enabled; then
    was_on=1
    echo 0 >"$entry" 2>/dev/null || true
  fi
  "$WINE_LOADER32" --version >/dev/null 2>&1 && status=0
  [ "$was_on" = 1 ] && echo 1 >"$entry" 2>/dev/null
  return $status
}

wine_setup() {
  [ -x "$WINE64" ] || { echo "wine: no $WINE64 (scripts/install-deps.sh installs wine64)" >&2; return 1; }
  [ -x "$WINE_LOADER32" ] || { echo "wine: no $WINE_LOADER32 (scripts/install-deps.sh installs wine32:i386)" >&2; return 1; }
  export WINEARCH=win64 WINELOADER=$WINE64 WINESERVER
  if wine_native32; then
    WINE_MODE=native
    WINE32_COMMAND="$WINE_LOADER32"
  elif [ -x "$WINE_QEMU" ]; then
    WINE_MODE=qemu
    WINE32_COMMAND="$WINE_QEMU -R $WINE_QEMU_RESERVE $WINE_LOADER32"
    # Wine must not re-exec itself through its preloader (which qemu cannot
    # run); the reservation size reaches qemu for programs started by binfmt.
    export WINELOADERNOEXEC=1 QEMU_RESERVED_VA=$WINE_QEMU_RESERVE
  else
    echo "wine: this kernel runs no 32-bit code and qemu-user-static is missing (scripts/install-deps.sh)" >&2
    return 1
  fi
  export WINE_MODE WINE32_COMMAND
}

wine32() {
  # shellcheck disable=SC2086  # WINE32_COMMAND is a command line prefix
  $WINE32_COMMAND "$@"
}

wine_describe() {
  local how="natively"
  [ "$WINE_MODE" = qemu ] && how="through qemu-user ($WINE_QEMU -R $WINE_QEMU_RESERVE; binfmt_misc: $(wine_binfmt_state))"
  echo "$(env -u WINELOADERNOEXEC "$WINE64" --version), WoW64 prefix, 32-bit programs run $how"
}

wine_binfmt_state() {
  if [ -e "$WINE_BINFMT_DIR/$WINE_BINFMT_NAME" ]; then echo "registered"; else echo "not registered"; fi
}

# binfmt_misc is one table for the whole machine; runs of the suite that
# overlap share one registration. Each holder leaves a file named by its
# process id; the last one to leave removes the registration.
wine_binfmt_begin() {
  [ "$WINE_MODE" = qemu ] || return 0
  if [ ! -e "$WINE_BINFMT_DIR/register" ]; then
    mount -t binfmt_misc binfmt_misc "$WINE_BINFMT_DIR" 2>/dev/null || {
      echo "wine: cannot mount binfmt_misc: 32-bit programs cannot start other 32-bit programs" >&2
      return 0
    }
  fi
  mkdir -p "$WINE_BINFMT_HOLDERS"
  touch "$WINE_BINFMT_HOLDERS/$$"
  (
    flock 9
    if [ ! -e "$WINE_BINFMT_DIR/$WINE_BINFMT_NAME" ]; then
      # i386 ELF executables and shared objects; flag F opens the interpreter
      # now, so it works inside any mount namespace or chroot later.
      printf '%s' ":$WINE_BINFMT_NAME:M::\\x7fELF\\x01\\x01\\x01\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x00\\x02\\x00\\x03\\x00:\\xff\\xff\\xff\\xff\\xff\\xfe\\xfe\\x00\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xff\\xfe\\xff\\xff\\xff:$WINE_QEMU:F" \
        >"$WINE_BINFMT_DIR/register" 2>/dev/null ||
        echo "wine: cannot register qemu with binfmt_misc: 32-bit programs cannot start other 32-bit programs" >&2
    fi
  ) 9>"$WINE_BINFMT_HOLDERS/.lock"
}

wine_binfmt_end() {
  [ "$WINE_MODE" = qemu ] || return 0
  [ -d "$WINE_BINFMT_HOLDERS" ] || return 0
  (
    flock 9
    rm -f "$WINE_BINFMT_HOLDERS/$$"
    local holder
    for holder in "$WINE_BINFMT_HOLDERS"/*; do
      [ -e "$holder" ] || continue
      kill -0 "$(basename "$holder")" 2>/dev/null || rm -f "$holder"
    done
    if [ -z "$(ls -A "$WINE_BINFMT_HOLDERS" 2>/dev/null | grep -v '^\.lock$')" ] &&
      [ -e "$WINE_BINFMT_DIR/$WINE_BINFMT_NAME" ]; then
      echo -1 >"$WINE_BINFMT_DIR/$WINE_BINFMT_NAME" 2>/dev/null || true
    fi
  ) 9>"$WINE_BINFMT_HOLDERS/.lock"
}

# A fresh WoW64 prefix in $1 (WINEPREFIX is set to it). The 64-bit half comes
# from wineboot; where 32-bit Wine cannot run natively wineboot fails to set up
# the 32-bit half, which is then done here: Wine's i386 DLLs copied into
# syswow64 and wine.inf's Wow64Install section run by the 32-bit rundll32 (it
# writes the 32-bit registry view: Program Files (x86), ...). Whether that is
# needed is read from the registry, not from syswow64: when another run has
# qemu registered with binfmt_misc, wineboot starts its 32-bit half itself and,
# on a busy machine, can leave it with the DLLs copied but the registry unset.
wine_make_prefix() {
  export WINEPREFIX=$1
  mkdir -p "$WINEPREFIX"
  "$WINE64" wineboot -i >/dev/null 2>&1 || true
  "$WINESERVER" -w
  local syswow64=$WINEPREFIX/drive_c/windows/syswow64
  for _ in 1 2 3; do
    wine_prefix_has_32_bit_half && return 0
    cp -a /usr/lib/i386-linux-gnu/wine/i386-windows/. "$syswow64/"
    wine32 'C:\windows\syswow64\rundll32.exe' setupapi,InstallHinfSection Wow64Install 128 \
      '\\?\unix/usr/share/wine/wine.inf' >"$WINEPREFIX/wow64-install.log" 2>&1 || true
    "$WINESERVER" -w
  done
  wine_prefix_has_32_bit_half && return 0
  echo "wine: the prefix in $WINEPREFIX has no 32-bit half (the last try's output: $WINEPREFIX/wow64-install.log)" >&2
  return 1
}

wine_prefix_has_32_bit_half() {
  "$WINE64" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion' /v ProgramFilesDir /reg:32 2>/dev/null |
    grep -q 'Program Files (x86)'
}
