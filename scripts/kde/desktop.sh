# The KDE flavour of scripts/desktop (sourced by it, after the GNOME 48 one,
# whose root and mounts it shares): a headless KWin 6 in the Debian 13 root
# of scripts/gnome48/build-root, seen through an overlay of its own at
# STATE_DIR/root, with a session bus, a stand-in system bus and AT-SPI.
# Inside run KWin, the buses and the applications as the desktop's user; on
# the host run the companion and the tests' tools, as that user too.
#
# KWin gives its privileged Wayland interfaces (fake input, the window
# management) only to a client that an installed .desktop file names by its
# executable's path: `grant` installs the companion's grant with Exec set to
# a program's absolute path, as its package installs it for the installed
# one, and rebuilds KWin's service cache. Permission checks stay on.

readonly kde_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
readonly kde_grant_template=$kde_dir/../../companion/platform/kde/tarnwick-companion-kwin.desktop.in

start_kde() {
  [ "$EUID" -eq 0 ] || die "the KDE desktop needs root (it mounts and enters a chroot)"
  [[ $state =~ ^[A-Za-z0-9/._-]+$ ]] || die "$state: a state directory's path may hold only letters, digits and / . _ -"
  ensure_user
  local base
  base=$("$gnome48_dir/build-root" "$(id -u "$desktop_user")" "$(id -g "$desktop_user")") ||
    die "the Debian 13 root could not be built"
  set_runas
  mkdir -p "$state"/{home,shared,root,overlay/upper,overlay/work,data/applications}
  mount_root "$base"
  # Not KDE_FULL_SESSION together with KDE_SESSION_VERSION: KWin 6.3 crashes
  # at its start with both.
  cat >>"$state/env" <<EOF2
HOME=$state/home
GDK_BACKEND=wayland
QT_QPA_PLATFORM=wayland
WAYLAND_DISPLAY=$state/runtime/wayland-0
DBUS_SESSION_BUS_ADDRESS=unix:path=$state/runtime/bus
DBUS_SYSTEM_BUS_ADDRESS=unix:path=$state/runtime/system_bus_socket
XDG_SESSION_TYPE=wayland
XDG_CURRENT_DESKTOP=KDE
XDG_DATA_DIRS=/usr/local/share:/usr/share
XDG_CONFIG_DIRS=/etc/xdg
PATH=/usr/local/bin:/usr/bin:/bin
EOF2
  # The keyboard layouts KWin offers, in its own configuration file (KWin
  # reads it at its start): TARNWICK_KDE_LAYOUTS=us,de.
  if [ -n "${TARNWICK_KDE_LAYOUTS:-}" ]; then
    [[ $TARNWICK_KDE_LAYOUTS =~ ^[a-z]+(,[a-z]+)*$ ]] || die "TARNWICK_KDE_LAYOUTS: layout names separated by commas"
    printf '[Layout]\nLayoutList=%s\nUse=true\n' "$TARNWICK_KDE_LAYOUTS" >"$state/config/kxkbrc"
  fi
  chmod 755 "$state"
  chown -R "$desktop_user:" "$state"/{runtime,home,config,data,cache,shared}
  printf '%s\n' "${runas[@]}" >"$state/runas"
  printf '%s\n' "${inroot[@]}" >"$state/inroot"
  write_bus_configs

  local system_bus bus a11y kwin
  spawn system_bus system-bus dbus-daemon --config-file="$state/config/system-bus.conf" --nofork
  await system-bus "$system_bus" test -S "$state/runtime/system_bus_socket"
  spawn bus dbus-daemon dbus-daemon --config-file="$state/config/session-bus.conf" --nofork
  await dbus-daemon "$bus" test -S "$state/runtime/bus"
  spawn a11y at-spi-bus-launcher /usr/libexec/at-spi-bus-launcher --launch-immediately
  await at-spi-bus-launcher "$a11y" a11y_ready
  # A grant asked for at start is in the cache KWin reads first (one made
  # later reaches KWin only once it has noticed the new cache).
  if [ -n "${TARNWICK_KDE_GRANT:-}" ]; then write_grant "$TARNWICK_KDE_GRANT" >/dev/null; fi
  kde_build_service_cache
  spawn kwin kwin_wayland env -u QT_QPA_PLATFORM kwin_wayland --virtual --width 1920 --height 1080 \
    --socket wayland-0 --no-lockscreen
  await kwin_wayland "$kwin" kwin_ready
  in_desktop gdbus call --session --timeout 5 -d org.freedesktop.DBus -o /org/freedesktop/DBus \
    -m org.freedesktop.DBus.UpdateActivationEnvironment \
    "{'WAYLAND_DISPLAY': '$state/runtime/wayland-0', 'GDK_BACKEND': 'wayland'}" >/dev/null
}

# Ready: KWin owns its name and its scripting answers.
kwin_ready() {
  test -S "$state/runtime/wayland-0" &&
  bus_call org.kde.KWin /Scripting org.freedesktop.DBus.Introspectable.Introspect >/dev/null
}

# KWin reads grants from the service cache; the cache is built from the
# installed .desktop files (the root's menu file lets every one in).
kde_build_service_cache() {
  (enter_env; exec "${inroot[@]}" env HOME="$state/home" kbuildsycoca6 --noincremental) \
    >>"$state/logs/kbuildsycoca6.log" 2>&1 || { tail -n 20 "$state/logs/kbuildsycoca6.log" >&2; return 1; }
}

# Installs the companion's grant for a copy of the program in the state
# directory and prints the copy's path, which is the program to run: KWin
# resolves Exec inside its root, so the path must lead to the same file on
# both sides. The service cache is rebuilt; KWin takes the grant from the
# program's next connection on.
grant() {
  load_env
  [ "$kind" = kde ] || die "grant needs a KDE desktop"
  write_grant "$1"
  kde_build_service_cache || die "kbuildsycoca6 failed"
}

write_grant() {
  local program=$1 copy
  [ -x "$program" ] || die "$program: not an executable"
  [ -f "$kde_grant_template" ] || die "no grant template at $kde_grant_template"
  copy=$(share_copy "$program")
  [[ $copy =~ ^[A-Za-z0-9/._+-]+$ ]] || die "$copy: a granted path may hold only letters, digits and / . _ + -"
  sed "s|@TARNWICK_COMPANION_PATH@|$copy|" "$kde_grant_template" \
    >"$state/data/applications/tarnwick-companion-kwin.desktop"
  chown "$desktop_user:" "$state/data/applications/tarnwick-companion-kwin.desktop" "$state/shared" -R
  echo "$copy"
}

# The internal id of the first window whose pid is the pid, as KWin lists them.
kwin_window_of() {
  in_desktop timeout 15 "$kde_dir/kwin-query" "report(workspace.windowList().filter(w => w.pid == $1 && w.normalWindow).map(w => w.internalId.toString()))" |
    /usr/bin/python3 -c 'import json, sys; ids = json.load(sys.stdin); print(ids[0]) if ids else sys.exit(1)'
}
