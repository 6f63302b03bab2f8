#!/usr/bin/env bash
# The Debian package: builds it from the build folder, runs lintian, validates the desktop entry and
# the AppStream metainfo, and checks its file list and control fields. As root (CI's throwaway
# machine) it then installs it, runs the installed station as an unprivileged user and as the
# service's system user inside a private network namespace (traps on port 162, raw ICMP echo,
# the station folders), and purges it. Nothing is sent outside that namespace.
#   tests/package/package-test.sh [BUILD_DIR]
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
export VIREO_BUILD_DIR=$(realpath -m "${1:-${VIREO_BUILD_DIR:-$root/build}}")
work=$(mktemp -d /tmp/vireo-package-test.XXXXXX)
chmod 755 "$work"
failures=0
passes=0
installed=0
netns=""
testuser=vireo-pkgtest
station_pid=""

pass() { passes=$((passes + 1)); echo "ok: $*"; }
fail() { failures=$((failures + 1)); echo "FAILED: $*"; }
check() { local what=$1; shift; if "$@"; then pass "$what"; else fail "$what"; fi; }
# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local deadline=$((SECONDS + $1)); shift
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.2
  done
}

cleanup() {
  [[ -n $station_pid ]] && kill -KILL "$station_pid" 2>/dev/null
  [[ -n $netns ]] && ip netns delete "$netns" 2>/dev/null
  getent passwd "$testuser" >/dev/null && userdel --remove "$testuser" 2>/dev/null
  ((installed)) && dpkg --purge vireo-nms >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

echo "== Building the package"
deb=$("$root/scripts/package" | tail -n 1) || { echo "FAILED: scripts/package"; exit 1; }
echo "$deb"
version=$(dpkg-deb -f "$deb" Version)
pkgroot="$work/extracted"
dpkg-deb -x "$deb" "$pkgroot"

echo "== Checking the package"
lintian --fail-on error --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1
lintian_rc=$?
cat "$work/lintian.log"
check "lintian reports no error" test "$lintian_rc" -eq 0
check "desktop-file-validate accepts the desktop entry" \
  desktop-file-validate "$pkgroot/usr/share/applications/vireo-nms.desktop"
check "appstreamcli accepts the metainfo" \
  appstreamcli validate --no-net "$pkgroot/usr/share/metainfo/vireo-nms.metainfo.xml"
check "the changelog's latest entry is the package's version" \
  test "$(zcat "$pkgroot/usr/share/doc/vireo-nms/changelog.gz" | sed -n '1s/^vireo-nms (\([^)]*\)).*/\1/p')" = "$version"

# Files and links (not folders) with their modes, against the expected list.
mibs="HOST-RESOURCES-MIB IANAifType-MIB IF-MIB RFC-1212 RFC-1215 RFC1155-SMI RFC1213-MIB SNMPv2-CONF SNMPv2-MIB SNMPv2-SMI SNMPv2-TC"
{
  echo "-rwxr-xr-x /usr/bin/vireo-nms"
  echo "lrwxrwxrwx /usr/bin/vireo-setup -> ../libexec/vireo-nms/Vireo-Setup"
  echo "-rwxr-xr-x /usr/libexec/vireo-nms/Vireo-Setup"
  echo "lrwxrwxrwx /usr/libexec/vireo-nms/Vireo-NMS/Vireo-NMS -> ../../../bin/vireo-nms"
  for d in config DataBases MIBs; do
    echo "lrwxrwxrwx /usr/libexec/vireo-nms/Vireo-NMS/$d -> ../../../share/vireo-nms/$d"
  done
  echo "-rw-r--r-- /usr/lib/systemd/system/vireo-nms.service"
  for f in config/Enterprises.txt config/MIBs.txt config/options.txt DataBases/trapNotification.mdb; do
    echo "-rw-r--r-- /usr/share/vireo-nms/$f"
  done
  for m in $mibs; do echo "-rw-r--r-- /usr/share/vireo-nms/MIBs/$m.mib"; done
  echo "-rw-r--r-- /usr/share/applications/vireo-nms.desktop"
  echo "-rw-r--r-- /usr/share/metainfo/vireo-nms.metainfo.xml"
  echo "-rw-r--r-- /usr/share/icons/hicolor/scalable/apps/vireo-nms.svg"
  echo "-rw-r--r-- /usr/share/man/man1/vireo-nms.1.gz"
  echo "-rw-r--r-- /usr/share/man/man1/vireo-setup.1.gz"
  echo "-rw-r--r-- /usr/share/doc/vireo-nms/copyright"
  echo "-rw-r--r-- /usr/share/doc/vireo-nms/changelog.gz"
} | sort >"$work/expected-files"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { $2 = $3 = $4 = $5 = ""; print }' |
  sed -E 's/^([^ ]+) +\./\1 /' | sort >"$work/files"
if diff -u "$work/expected-files" "$work/files"; then pass "file list"; else fail "file list"; fi
check "every file belongs to root" test -z "$(dpkg-deb -c "$deb" | awk '$2 != "root/root"')"
depends=$(dpkg-deb -f "$deb" Depends)
for dep in libqt6widgets6 libqt6sql6 libsmi2ldbl libcurl4 libssl3 libqt6sql6-sqlite qt6-qpa-plugins adduser libcap2-bin; do
  check "Depends names $dep" grep -qE "(^|, )$dep( |,|$)" <<<"$depends"
done
check "the station is stripped" sh -c "file -L '$pkgroot/usr/bin/vireo-nms' | grep -q ', stripped'"

if [[ $(id -u) -ne 0 ]]; then
  echo "SKIPPED: installing the package needs root"
  echo "package test: $passes passed, $failures failed"
  exit $((failures > 0))
fi

echo "== Installing the package"
if dpkg --status vireo-nms >/dev/null 2>&1; then
  echo "FAILED: vireo-nms is installed on this machine already; the test installs and purges its own"
  exit 1
fi
installed=1
dpkg -i "$deb" >"$work/dpkg-install.log" 2>&1 || { cat "$work/dpkg-install.log"; fail "dpkg -i"; exit 1; }
pass "dpkg -i"
check "the station has the raw ICMP and port binding capabilities" \
  sh -c 'getcap /usr/bin/vireo-nms | grep -qE "cap_net_bind_service,cap_net_raw[+=]ep"'
check "the service's system user exists with its folder in /var/lib" \
  test "$(getent passwd vireo-nms | cut -d: -f6)" = /var/lib/vireo-nms
check "the installer's medium is complete" sh -c '
  cd /usr/libexec/vireo-nms/Vireo-NMS && test -x Vireo-NMS && test -f config/options.txt && test -f config/MIBs.txt &&
  test -f config/Enterprises.txt && test -f DataBases/trapNotification.mdb && test -f MIBs/IF-MIB.mib'
unit_verified() {
  local out
  out=$(systemd-analyze verify /usr/lib/systemd/system/vireo-nms.service 2>&1) && [[ -z $out ]] || { echo "$out"; return 1; }
}
check "systemd-analyze accepts the unit" unit_verified

if ! grep -rqs '"headless"' "$root/station" --include=*.cpp; then
  echo "SKIPPED: the headless station runs (this station has no --headless yet)"
else
  echo "== Running the installed station headless in a private network namespace"
  netns=vireo-pkg-$$
  ip netns add "$netns"
  in_ns() { ip netns exec "$netns" "$@"; }
  in_ns ip link set lo up
  in_ns ip addr add 10.77.0.2/32 dev lo
  # No unprivileged ICMP sockets and no unprivileged low ports here: an echo answered and port 162
  # bound can only come from the package's capabilities.
  in_ns sysctl -qw net.ipv4.ping_group_range="1 0" net.ipv4.ip_unprivileged_port_start=1024

  # Starts the installed station headless as user $1 in folder $2 (its log in $work/$1.log), with the
  # environment after them; sets station_pid once port 162 is bound by it.
  start_station() {
    local user=$1 cwd=$2; shift 2
    local log="$work/$user.log"
    install -d -o "$user" -g "$user" -m 0700 "$work/runtime-$user"
    (cd "$cwd" && exec ip netns exec "$netns" setpriv --reuid="$user" --regid="$user" --init-groups --reset-env \
      env XDG_RUNTIME_DIR="$work/runtime-$user" "$@" /usr/bin/vireo-nms --headless) 2>"$log" &
    station_pid=$!
    if wait_for 60 sh -c "ip netns exec '$netns' ss -Hlunp 'sport = :162' | grep -q 'pid=$station_pid,'"; then
      pass "$user: the station binds port 162"
    else
      fail "$user: the station binds port 162"; cat "$log"
    fi
  }
  stop_station() {
    local user=$1
    kill -TERM "$station_pid" 2>/dev/null
    if wait_for 10 sh -c "! kill -0 $station_pid 2>/dev/null"; then
      wait "$station_pid"; local rc=$?
      check "$user: the station ends on SIGTERM with status 0" test "$rc" -eq 0
    else
      fail "$user: the station ends on SIGTERM"
    fi
    station_pid=""
    echo "-- $user's station log:"; cat "$work/$user.log"
  }
  icmp_flag() { # the kept device list's ICMP flag of address $2 in folder $1
    python3 - "$1/DataBases/devices.mdb" "$2" <<'PY'
import sqlite3, sys
try:
    db = sqlite3.connect("file:%s?mode=ro" % sys.argv[1], uri=True)
    row = db.execute("SELECT ICMPprotocol FROM Devices WHERE IPstring = ?", (sys.argv[2],)).fetchone()
    print(row[0] if row else "absent")
except sqlite3.Error as e:
    print("unreadable: %s" % e)
PY
  }

  # An ordinary user, whose station folder is made per user from the shipped files. Its kept device
  # list is laid down first: an address on the namespace's loopback, which answers the echo, and
  # one without a route, which cannot; both known by SNMP only, so the echo's answer shows as the
  # ICMP flag. Polling every 2 seconds.
  userdel --remove "$testuser" >/dev/null 2>&1
  useradd --create-home --home-dir "$work/home" --shell /usr/sbin/nologin --user-group "$testuser"
  folder="$work/home/.local/share/vireo-nms"
  mkdir -p "$folder/config" "$folder/DataBases"
  printf '2\r\n500\r\n500\r\n5\r\n' >"$folder/config/options.txt"
  python3 - "$folder/DataBases/devices.mdb" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("CREATE TABLE Devices (IPstring TEXT(50), communityStr TEXT(50), SNMPprotocol BIT, ICMPprotocol BIT, "
           "typeString TEXT(50), nameString TEXT(50), vendorString TEXT(50), SNMPversion INTEGER, PRIMARY KEY (IPstring))")
for address, name in (("10.77.0.2", "answering"), ("10.77.1.9", "unreachable")):
    db.execute("INSERT INTO Devices VALUES (?, 'public', 1, 0, 'unknown', ?, 'unknown', 1)", (address, name))
db.commit()
PY
  chown -R "$testuser:$testuser" "$work/home"
  chmod -R go-rwx "$work/home/.local"

  start_station "$testuser" "$work/home" XDG_DATA_HOME=
  if [[ -n $station_pid ]]; then
    # cap_net_bind_service is bit 10, cap_net_raw bit 13: 0x2400.
    no_other_capability() {
      local eff
      eff=$(sed -n 's/^CapEff:[[:space:]]*//p' "/proc/$station_pid/status")
      [[ -n $eff ]] && (( (16#$eff & ~16#2400) == 0 ))
    }
    check "$testuser: the station holds no capability beyond the two" no_other_capability
    check "$testuser: the station folder is laid out from the shipped files" sh -c "
      test -f '$folder/MIBs/IF-MIB.mib' && test -f '$folder/config/MIBs.txt' &&
      test -f '$folder/DataBases/trapNotification.mdb' && test \"\$(stat -c %a '$folder/config/MIBs.txt')\" = 600 &&
      test \"\$(stat -c %U '$folder/config/MIBs.txt')\" = '$testuser' && grep -q '^2' '$folder/config/options.txt'"
    in_ns snmptrap -v 2c -c public -m '' -M /dev/null 127.0.0.1:162 '' 1.3.6.1.6.3.1.1.5.1 \
      1.3.6.1.2.1.1.5.0 s "package test"
    check "$testuser: the station lists a trap sent to port 162" \
      wait_for 60 grep -q "Trap received" "$work/$testuser.log"
    echo_answered() { [[ $(icmp_flag "$folder" 10.77.0.2) == 1 ]]; }
    check "$testuser: polling finds the address that answers the echo up" wait_for 60 echo_answered
    check "$testuser: the echo goes over a raw ICMP socket" \
      sh -c "ip netns exec '$netns' ss -Hwp | grep -q 'pid=$station_pid,'"
    check "$testuser: the address without a route stays without an echo" \
      test "$(icmp_flag "$folder" 10.77.1.9)" = 0
    stop_station "$testuser"
  fi

  # The service's system user, started as its unit says (systemd makes the folder, StateDirectory).
  unit=/usr/lib/systemd/system/vireo-nms.service
  unit_value() { sed -n "s/^$1=//p" "$unit"; }
  service_user=$(unit_value User)
  service_dir=$(unit_value WorkingDirectory)
  service_env=$(unit_value Environment)
  check "the unit names the folder it works in" test "$service_env" = "VIREO_NMS_FOLDER=$service_dir"
  check "the unit starts the headless station" test "$(unit_value ExecStart)" = "/usr/bin/vireo-nms --headless"
  install -d -o "$service_user" -g "$service_user" -m 0700 "$service_dir"
  start_station "$service_user" "$service_dir" "$service_env"
  if [[ -n $station_pid ]]; then
    check "$service_user: the service's folder is laid out" sh -c "
      test -f '$service_dir/MIBs/IF-MIB.mib' && test -f '$service_dir/DataBases/trapNotification.mdb' &&
      test \"\$(stat -c %U '$service_dir/config/options.txt')\" = '$service_user'"
    stop_station "$service_user"
  fi
  ip netns delete "$netns"
  netns=""
  userdel --remove "$testuser" 2>/dev/null
fi

echo "== Purging the package"
# Its files and links, and the folders that are its own.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print substr($6, 2) }' >"$work/paths"
printf '%s\n' /usr/share/vireo-nms /usr/libexec/vireo-nms /usr/share/doc/vireo-nms >>"$work/paths"
if dpkg --purge vireo-nms >"$work/dpkg-purge.log" 2>&1; then pass "dpkg --purge"; else cat "$work/dpkg-purge.log"; fail "dpkg --purge"; fi
installed=0
left=""
while read -r p; do
  if [[ -e $p || -L $p ]]; then left+=" $p"; fi
done <"$work/paths"
check "purge leaves none of the package's files (left:$left)" test -z "$left"
check "purge removes the service's folder" test ! -e /var/lib/vireo-nms
check "purge leaves no file with the package's capabilities" sh -c '! getcap -r /usr/bin /usr/lib 2>/dev/null | grep -q vireo'
check "dpkg no longer knows the package" sh -c '! dpkg --status vireo-nms >/dev/null 2>&1'

echo "package test: $passes passed, $failures failed"
exit $((failures > 0))
