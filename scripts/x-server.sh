# Sourced by the scripts that run the program or its tests on an X server of
# their own: an Xvfb with a window manager on it, as on a person's desktop.
# The caller keeps an array `started`, to which each function adds the
# processes it starts, and ends them when it is done.

# ending_with PARENT COMMAND...: in a command run in the background (&),
# becomes COMMAND, which then ends with the shell PARENT (that shell's
# $BASHPID, taken before the &) however that shell ends, killed included,
# so that no X server or window manager outlives the run that started it:
# setpriv asks the kernel to kill it when its parent ends, and it starts
# only while PARENT is still its parent.
ending_with() {
  local parent=$1
  shift
  exec setpriv --pdeathsig KILL -- /bin/sh -c '[ "$PPID" = "$0" ] && exec "$@"' "$parent" "$@"
}

# x_server_start DIR SCREEN NAME: an Xvfb of SCREEN (for example 1366x768)
# with an authority file of its own in DIR; exports DISPLAY and XAUTHORITY.
# NAME only labels the messages.
x_server_start() {
  local dir=$1 screen=$2 name=$3 display self=$BASHPID
  # An authority entry for any display number: the number is known only
  # once the server has chosen it.
  printf 'ffff 0000  0000  0012 %s 0010 %s\n' \
    "$(printf MIT-MAGIC-COOKIE-1 | od -An -tx1 | tr -d ' \n')" "$(mcookie)" |
    xauth -q -f "$dir/auth" nmerge - 2>/dev/null
  mkfifo "$dir/displayfd"
  # -noreset: by default the server resets when its last client leaves, and
  # a client connecting meanwhile is refused; the probe below (xprop) could
  # leave while the window manager connects, and the programs come and go.
  ending_with "$self" Xvfb -displayfd 3 -screen 0 "${screen}x24" -dpi 96 -nolisten tcp -noreset \
    -auth "$dir/auth" 3>"$dir/displayfd" >"$dir/xvfb.log" 2>&1 &
  started+=($!)
  if ! read -r -t 30 display <"$dir/displayfd" || [ -z "$display" ]; then
    echo "[$name]: the X server did not start" >&2
    cat "$dir/xvfb.log" >&2
    return 1
  fi
  export DISPLAY=":$display" XAUTHORITY="$dir/auth"
}

# x_window_manager_start DIR MANAGER NAME: openbox (with the project's
# settings) or icewm (with an empty settings folder of its own, never the
# user's) on the current DISPLAY, waited for until it has announced itself on
# the root window and the work area has held still.
x_window_manager_start() {
  local dir=$1 manager=$2 name=$3 waited=0 pid self=$BASHPID
  case $manager in
    openbox)
      ending_with "$self" openbox --config-file "$root/scripts/x/openbox-rc.xml" \
        >"$dir/wm.log" 2>&1 &
      ;;
    icewm)
      mkdir -p "$dir/icewm"
      ICEWM_PRIVCFG="$dir/icewm" ending_with "$self" icewm >"$dir/wm.log" 2>&1 &
      ;;
    *)
      echo "[$name]: no window manager \"$manager\"" >&2
      return 1
      ;;
  esac
  pid=$!
  started+=("$pid")
  until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    if [ "$waited" -ge 300 ] || ! kill -0 "$pid" 2>/dev/null; then
      echo "[$name]: the window manager never answered on $DISPLAY" >&2
      cat "$dir/wm.log" >&2
      return 1
    fi
    sleep 0.1
    waited=$((waited + 1))
  done
  # A window manager with a panel (icewm's task bar) maps it after it has
  # announced itself, and the work area shrinks then; a person starts the
  # program on a desktop that is up. So the work area must have held still
  # for half a second (at most ten seconds are waited).
  local area="" last="" still=0
  waited=0
  while [ "$still" -lt 5 ] && [ "$waited" -lt 100 ]; do
    area=$(xprop -root _NET_WORKAREA 2>/dev/null || true)
    if [ -n "$area" ] && [ "$area" = "$last" ]; then still=$((still + 1)); else still=0; fi
    last=$area
    sleep 0.1
    waited=$((waited + 1))
  done
}
