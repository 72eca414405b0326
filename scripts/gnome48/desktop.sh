# The GNOME 48 flavour of scripts/desktop (sourced by it): gnome-shell 48 in
# a Debian 13 root (scripts/gnome48/build-root) that each desktop sees through
# an overlay of its own, at STATE_DIR/root. Inside run the shell, its buses,
# PipeWire, WirePlumber and the applications, as the desktop's user; on the
# host run the companion and the tests' tools against the same sockets, as
# that user too (the session bus lets in only its owner, and root for the
# tests' own calls). STATE_DIR is seen at the same path inside and outside,
# so every path and bus address handed out works on both sides.

readonly gnome48_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
readonly extension45_dir=$(cd "$gnome48_dir/../.." && pwd)/shell-extension/gnome45
readonly ready45_dir=$gnome48_dir/../gnome-desktop/ready-extension-45

prepare_gnome48() {
  [ "$EUID" -eq 0 ] || die "the GNOME 48 desktop needs root (it mounts and enters a chroot)"
  ensure_user
  "$gnome48_dir/build-root" "$(id -u "$desktop_user")" "$(id -g "$desktop_user")" >/dev/null
}

start_gnome48() {
  [ "$EUID" -eq 0 ] || die "the GNOME 48 desktop needs root (it mounts and enters a chroot)"
  [[ $state =~ ^[A-Za-z0-9/._-]+$ ]] || die "$state: a state directory's path may hold only letters, digits and / . _ -"
  ensure_user
  local base
  base=$("$gnome48_dir/build-root" "$(id -u "$desktop_user")" "$(id -g "$desktop_user")") ||
    die "the GNOME 48 root could not be built"
  set_runas
  mkdir -p "$state"/{home,shared,root,overlay/upper,overlay/work,data/gnome-shell/extensions}
  mount_root "$base"
  cat >>"$state/env" <<EOF2
HOME=$state/home
GDK_BACKEND=wayland
WAYLAND_DISPLAY=$state/runtime/wayland-0
DBUS_SESSION_BUS_ADDRESS=unix:path=$state/runtime/bus
DBUS_SYSTEM_BUS_ADDRESS=unix:path=$state/runtime/system_bus_socket
PIPEWIRE_RUNTIME_DIR=$state/runtime
XDG_SESSION_TYPE=wayland
XDG_CURRENT_DESKTOP=GNOME
PATH=/usr/local/bin:/usr/bin:/bin
EOF2
  # Extensions are copied: the root sees nothing of the checkout.
  cp -r "$extension45_dir" "$state/data/gnome-shell/extensions/$extension_uuid"
  cp -r "$ready45_dir" "$state/data/gnome-shell/extensions/$ready_uuid"
  chmod 755 "$state"
  chown -R "$desktop_user:" "$state"/{runtime,home,config,data,cache,shared}
  printf '%s\n' "${runas[@]}" >"$state/runas"
  printf '%s\n' "${inroot[@]}" >"$state/inroot"
  write_bus_configs

  local system_bus bus a11y pipewire wireplumber
  spawn system_bus system-bus dbus-daemon --config-file="$state/config/system-bus.conf" --nofork
  await system-bus "$system_bus" test -S "$state/runtime/system_bus_socket"
  spawn bus dbus-daemon dbus-daemon --config-file="$state/config/session-bus.conf" --nofork
  await dbus-daemon "$bus" test -S "$state/runtime/bus"
  spawn a11y at-spi-bus-launcher /usr/libexec/at-spi-bus-launcher --launch-immediately
  await at-spi-bus-launcher "$a11y" a11y_ready
  spawn pipewire pipewire pipewire
  await pipewire "$pipewire" test -S "$state/runtime/pipewire-0"
  spawn wireplumber wireplumber wireplumber

  in_desktop dconf write /org/gnome/shell/enabled-extensions "['$extension_uuid', '$ready_uuid']"
  in_desktop dconf write /org/gnome/shell/disable-user-extensions false
  in_desktop dconf write /org/gnome/shell/welcome-dialog-last-shown-version "'999'"
  in_desktop gdbus call --session --timeout 5 -d org.freedesktop.DBus -o /org/freedesktop/DBus \
    -m org.freedesktop.DBus.UpdateActivationEnvironment \
    "{'WAYLAND_DISPLAY': '$state/runtime/wayland-0', 'GDK_BACKEND': 'wayland'}" >/dev/null
  [ "$displays" = 0 ] || write_monitors_xml
  launch_shell
}

# The desktop's root: an overlay on the cached root (so desktops never
# share what they write), the kernel's file systems, its own /run and /tmp,
# and the state directory at its own path.
mount_root() {
  local r=$state/root
  mount -t overlay overlay -o "lowerdir=$1,upperdir=$state/overlay/upper,workdir=$state/overlay/work" "$r"
  local dir
  for dir in /proc /sys /dev /dev/pts /dev/shm; do
    [ -d "$dir" ] && mount --bind "$dir" "$r$dir"
  done
  mount -t tmpfs -o mode=755 tmpfs "$r/run"
  mount -t tmpfs -o mode=1777 tmpfs "$r/tmp"
  mkdir -p "$r$state"
  mount --bind "$state" "$r$state"
}

write_bus_configs() {
  # gnome-shell asks logind and others on the system bus and is told no: a
  # private bus that lets everyone in stands in for the machine's.
  cat >"$state/config/system-bus.conf" <<EOF2
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>custom</type>
  <listen>unix:path=$state/runtime/system_bus_socket</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
EOF2
  # The session bus as a session has it, at a path the host reaches, and
  # open to root as well as its owner: the tests call the shell themselves.
  cat >"$state/config/session-bus.conf" <<EOF2
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$state/runtime/bus</listen>
  <auth>EXTERNAL</auth>
  <standard_session_servicedirs/>
  <policy context="default">
    <allow user="root"/>
    <allow user="$desktop_user"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
  <include ignore_missing="yes">/etc/dbus-1/session-local.conf</include>
</busconfig>
EOF2
  chmod a+r "$state/config"/*.conf
}

# Ends, by pid, whatever still runs inside the desktop's root (a service its
# bus started, say): TERM, then KILL after the grace period.
end_root_processes() {
  local victims=() link pid p_state p_start
  for link in /proc/[0-9]*/root; do
    [ "$(readlink "$link" 2>/dev/null)" = "$state/root" ] || continue
    pid=${link#/proc/}; pid=${pid%/root}
    proc_info "$pid" && victims+=("$pid $p_start")
  done
  [ ${#victims[@]} -gt 0 ] || return 0
  signal TERM "${victims[@]}"
  local deadline=$((SECONDS + grace))
  while [ $SECONDS -lt $deadline ] && any_alive "${victims[@]}"; do sleep 0.05; done
  signal KILL "${victims[@]}"
  deadline=$((SECONDS + patience))
  while [ $SECONDS -lt $deadline ] && any_alive "${victims[@]}"; do sleep 0.05; done
}

# Undoes every mount at or below the root, deepest first; fails when one
# stays (the state directory is then left for a look, never removed).
unmount_root() {
  local m
  for m in $(awk -v r="$state/root" '$2 == r || index($2, r "/") == 1 { print length($2), $2 }' /proc/self/mounts |
             sort -rn | cut -d' ' -f2-); do
    umount "$m" 2>/dev/null || umount -l "$m" 2>/dev/null || true
  done
  if awk -v r="$state/root" '$2 == r || index($2, r "/") == 1 { found = 1 } END { exit !found }' /proc/self/mounts; then
    echo "desktop: mounts remain under $state/root" >&2
    return 1
  fi
}
