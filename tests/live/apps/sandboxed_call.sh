#!/bin/sh
# Runs COMMAND as a process whose root is a directory of its own, as an
# application sandbox's processes have: in a mount namespace of its own (so
# nothing mounted here is seen outside, and all of it goes when COMMAND
# ends), its root a tmpfs holding this machine's /usr, /etc, /dev and /tmp
# (where test desktops keep their buses) and DIR, each bound at its own
# path, and with --flatpak-info the file /.flatpak-info that a Flatpak
# sandbox puts at the top of its root.
# COMMAND's standard error goes with its output. Needs root.
#
#   sandboxed_call.sh [--flatpak-info] DIR -- COMMAND [ARGS...]
#
# The root's mount point is made in DIR (a test desktop's state directory,
# removed with the desktop).
set -eu
marker=false
if [ "$1" = --flatpak-info ]; then marker=true; shift; fi
dir=$1
shift
[ "$1" = -- ] && shift
root=$dir/sandbox-root.$$
mkdir -p "$root"
exec /usr/bin/unshare --mount --propagation private -- sh -eu -c '
  root=$1 dir=$2 marker=$3
  shift 3
  mount -t tmpfs -o mode=755 tmpfs "$root"
  for d in /usr /etc /dev /tmp "$dir"; do
    mkdir -p "$root$d"
    mount --bind "$d" "$root$d"
  done
  for link in bin sbin lib lib64; do
    if [ -e "/usr/$link" ]; then ln -s "usr/$link" "$root/$link"; fi
  done
  if $marker; then printf "[Application]\nname=org.example.Sandboxed\n" >"$root/.flatpak-info"; fi
  exec /usr/sbin/chroot "$root" "$@" 2>&1
' sh "$root" "$dir" "$marker" "$@"
