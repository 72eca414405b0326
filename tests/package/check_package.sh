#!/usr/bin/env bash
# The install rules and the Debian package, from the build tree given as $1:
# installed into a scratch prefix; the package built by CPack into a
# scratch directory, its fields and contents read with dpkg-deb, unpacked
# into a scratch root with dpkg-deb -x, and the unpacked programs run there.
set -euo pipefail
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# cmake --install into a scratch prefix: programs, runner, docs and man pages
# where the install rules put them, the runner not set-user-id.
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null || fail "cmake --install"
for path in bin/tarnwick-companion bin/tarnwick-companion-sim sbin/tarnwick-privileged-command \
            share/doc/tarnwick/protocol.md share/doc/tarnwick/examples/desktop.json \
            share/man/man1/tarnwick-companion.1.gz share/man/man1/tarnwick-companion-sim.1.gz \
            bin/tarnwick-mcp share/man/man1/tarnwick-mcp.1.gz \
            share/man/man8/tarnwick-privileged-command.8.gz; do
  [ -f "$scratch/prefix/$path" ] || fail "cmake --install did not put $path"
done
[ "$(stat -c %a "$scratch/prefix/sbin/tarnwick-privileged-command")" = 755 ] || fail "runner mode"

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out" >"$scratch/cpack.log" 2>&1 ||
  { cat "$scratch/cpack.log"; fail "cpack"; }
debs=("$scratch"/out/*.deb)
[ -f "${debs[0]}" ] || fail "cpack made no .deb"
deb=${debs[0]}

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tarnwick ] || fail "Package is $(field Package)"
version=$(field Version)
depends=$(field Depends)
# The list comes from the linked libraries and grows with them; the C
# library is always among them.
names_libc='(^|[ ,])libc6([ ,(]|$)'
[[ "$depends" =~ $names_libc ]] || fail "Depends does not name libc6: '$depends'"

# Every file the package installs: permissions, owner, path. No file is
# set-user-id, and nothing lies outside /usr.
expected=(
  "-rwxr-xr-x root/root ./usr/bin/tarnwick-companion"
  "-rwxr-xr-x root/root ./usr/bin/tarnwick-companion-sim"
  "-rwxr-xr-x root/root ./usr/bin/tarnwick-mcp"
  "-rw-r--r-- root/root ./usr/share/man/man1/tarnwick-mcp.1.gz"
  "-rwxr-xr-x root/root ./usr/sbin/tarnwick-privileged-command"
  "-rw-r--r-- root/root ./usr/share/man/man1/tarnwick-companion.1.gz"
  "-rw-r--r-- root/root ./usr/share/man/man1/tarnwick-companion-sim.1.gz"
  "-rw-r--r-- root/root ./usr/share/man/man8/tarnwick-privileged-command.8.gz"
  "-rw-r--r-- root/root ./usr/share/doc/tarnwick/README.md"
  "-rw-r--r-- root/root ./usr/share/doc/tarnwick/protocol.md"
  "-rw-r--r-- root/root ./usr/share/doc/tarnwick/sim-scenes.md"
  "-rw-r--r-- root/root ./usr/share/doc/tarnwick/examples/save-dialog.json"
  "-rw-r--r-- root/root ./usr/share/doc/tarnwick/examples/desktop.json"
  "-rw-r--r-- root/root ./usr/share/gnome-shell/extensions/companion-shell@tarnwick.org/metadata.json"
  "-rw-r--r-- root/root ./usr/share/gnome-shell/extensions/companion-shell@tarnwick.org/extension.js"
  "-rw-r--r-- root/root ./usr/share/gnome-shell/extensions/companion-shell@tarnwick.org/service.js"
)
dpkg-deb --contents "$deb" | awk '{print $1, $2, $6}' >"$scratch/contents"
for entry in "${expected[@]}"; do
  grep -qxF -- "$entry" "$scratch/contents" || fail "missing or wrong: $entry"$'\n'"$(cat "$scratch/contents")"
done
if awk '$1 ~ /[sS]/' "$scratch/contents" | grep -q .; then fail "set-user-id or set-group-id file"; fi
if awk '$3 !~ /^\.\/(usr\/.*)?$/' "$scratch/contents" | grep -q .; then fail "file outside /usr"; fi

root=$scratch/root
dpkg-deb -x "$deb" "$root"

# The extension's form is the one this machine's gnome-shell loads.
shell_major=$(gnome-shell --version | grep -oE '[0-9]+' | head -n1)
grep -q "\"$shell_major\"" "$root/usr/share/gnome-shell/extensions/companion-shell@tarnwick.org/metadata.json" ||
  fail "the packaged extension does not serve this machine's GNOME Shell $shell_major"

# The unpacked companion, with no display, answers "info" with the package's version.
reply=$(printf '%s\n' '{"id":1,"method":"info"}' | env -i "$root/usr/bin/tarnwick-companion" 2>/dev/null)
[[ "$reply" == *'"version":"'"$version"'"'* ]] || fail "info reply does not carry version $version: $reply"
[[ "$reply" == *'"platform":"linux"'* ]] || fail "info reply: $reply"

# The unpacked simulator serves the installed example scene.
reply=$(printf '%s\n' '{"id":2,"method":"frontmost-app"}' |
  "$root/usr/bin/tarnwick-companion-sim" "$root/usr/share/doc/tarnwick/examples/desktop.json" 2>/dev/null)
[[ "$reply" == '{"id":2,"ok":true,"result":{'* ]] || fail "sim reply: $reply"

# The unpacked MCP server reports the package's version, and its tools reach
# the unpacked simulator beside it.
[ "$("$root/usr/bin/tarnwick-mcp" --version)" = "tarnwick-mcp $version" ] || fail "tarnwick-mcp --version"
reply=$(printf '%s\n' '{"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"frontmost_application"}}' |
  env -i "$root/usr/bin/tarnwick-mcp" --sim "$root/usr/share/doc/tarnwick/examples/desktop.json" 2>/dev/null)
[[ "$reply" == *'"structuredContent":{"bundleId":"org.example.Editor"'* ]] || fail "tarnwick-mcp reply: $reply"

# The unpacked runner refuses a call without a request, with one JSON object.
reply=$("$root/usr/sbin/tarnwick-privileged-command" || true)
refusal='^\{"code":"[a-z_]+","ok":false\}$'
[[ "$reply" =~ $refusal ]] || fail "runner output: $reply"

# Each man page renders without a warning.
for page in "$root"/usr/share/man/man*/*.gz; do
  warnings=$(zcat "$page" | groff -man -ww -z 2>&1)
  [ -z "$warnings" ] || fail "$page: $warnings"
done
echo "package $(basename "$deb") checked; Depends: $depends"
