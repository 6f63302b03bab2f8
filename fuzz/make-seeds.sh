#!/bin/bash
# Captures real packets from Net-SNMP peers and the kernel's ICMP as seed corpora for the fuzzers.
# Runs everything inside a private network namespace of its own (needs root or user namespaces).
# Usage: fuzz/make-seeds.sh   (writes fuzz/corpus/<fuzzer>/)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
if [[ "${VIREO_SEEDS_INSIDE:-}" != 1 ]]; then
  exec env VIREO_SEEDS_INSIDE=1 unshare -rn "$0" "$@"
fi
ip link set lo up
work="$(mktemp -d)"
trap 'kill $(cat "$work/snmpd.pid" 2>/dev/null) 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/state/cert_indexes"
cat > "$work/snmpd.conf" <<CONF
agentAddress udp:127.0.0.1:1161
rocommunity public default
rwcommunity private default
sysName seed-agent
sysLocation seed lab
engineID seed-agent
createUser seedplain
createUser seedmd5 MD5 maplesyrup
createUser seedsha SHA-256 maplesyrup AES privphrase42
createUser seeddes SHA maplesyrup DES privphrase42
rouser seedplain noauth
rouser seedmd5 noauth
rouser seedsha noauth
rouser seeddes noauth
CONF
export SNMP_PERSISTENT_DIR="$work/state" MIBS=
snmpd -C -c "$work/snmpd.conf" -p "$work/snmpd.pid" -Lf "$work/snmpd.log"
sleep 1
/usr/bin/python3 - "$here/corpus" <<'PY'
import os, socket, struct, subprocess, sys, time
out = sys.argv[1]
def save(fuzzer, name, data):
    os.makedirs(os.path.join(out, fuzzer), exist_ok=True)
    with open(os.path.join(out, fuzzer, name), "wb") as f:
        f.write(data)

def tlv(tag, content):
    n = len(content)
    if n < 128:
        length = bytes([n])
    else:
        b = n.to_bytes((n.bit_length() + 7) // 8, "big")
        length = bytes([0x80 + len(b)]) + b
    return bytes([tag]) + length + content

def oid(text):
    parts = [int(p) for p in text.split(".")]
    body = bytes([parts[0] * 40 + parts[1]])
    for p in parts[2:]:
        enc = [p & 0x7F]
        p >>= 7
        while p:
            enc.insert(0, 0x80 | (p & 0x7F))
            p >>= 7
        body += bytes(enc)
    return tlv(6, body)

def request(pdu, community, name, value=tlv(4, b"")):
    binding = tlv(0x30, oid(name) + value)
    inner = b"\x02\x01\x00" * 3 + tlv(0x30, binding)
    return tlv(0x30, b"\x02\x01\x00" + tlv(4, community) + tlv(pdu, inner))

s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
s.settimeout(2)
asks = [
    ("get-sysname", 0xA0, b"public", "1.3.6.1.2.1.1.5.0", tlv(4, b"")),
    ("getnext-system", 0xA1, b"public", "1.3.6.1.2.1.1", tlv(4, b"")),
    ("getnext-ifdescr", 0xA1, b"public", "1.3.6.1.2.1.2.2.1.2", tlv(4, b"")),
    ("getnext-ipaddr", 0xA1, b"public", "1.3.6.1.2.1.4.20.1.1", tlv(4, b"")),
    ("get-uptime", 0xA0, b"public", "1.3.6.1.2.1.1.3.0", tlv(4, b"")),
    ("get-missing", 0xA0, b"public", "1.3.6.1.2.1.1.99.0", tlv(4, b"")),
    ("set-readonly", 0xA3, b"private", "1.3.6.1.2.1.1.5.0", tlv(4, b"x")),
    ("set-contact", 0xA3, b"private", "1.3.6.1.2.1.1.4.0", tlv(4, b"seed")),
]
for name, pdu, community, o, value in asks:
    req = request(pdu, community, o, value)
    save("parse_response_fuzzer", "request-" + name, req)
    s.sendto(req, ("127.0.0.1", 1161))
    data, _ = s.recvfrom(65535)
    save("parse_response_fuzzer", "response-" + name, data)
    save("ber_read_item_fuzzer", "response-" + name, data)

t = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
t.bind(("127.0.0.1", 1162))
t.settimeout(2)
traps = [
    ["public", "1.3.6.1.4.1.8072.2.3", "10.0.0.5", "6", "17", "4294967290",
     "1.3.6.1.2.1.1.5.0", "s", "edge", "1.3.6.1.2.1.2.2.1.8.3", "i", "-2",
     "1.3.6.1.2.1.4.20.1.1.10.0.0.5", "a", "10.0.0.5", "1.3.6.1.2.1.2.2.1.10.3", "c", "4294967295",
     "1.3.6.1.2.1.1.2.0", "o", "1.3.6.1.4.1.311", "1.3.6.1.2.1.1.3.0", "t", "12345",
     "1.3.6.1.2.1.2.2.1.5.1", "u", "1000000000", "1.3.6.1.2.1.2.2.1.6.1", "x", "00AABBCCDDEE"],
    ["private", "1.3.6.1.6.3.1.1.5", "192.168.1.1", "2", "0", "100", "1.3.6.1.2.1.2.2.1.1.2", "i", "2"],
    ["public", "1.3.6.1.4.1.9", "172.16.0.1", "0", "0", "0"],
]
for i, args in enumerate(traps):
    subprocess.run(["snmptrap", "-v", "1", "-c", args[0], "127.0.0.1:1162"] + args[1:], check=True)
    data, _ = t.recvfrom(65535)
    save("parse_trap_fuzzer", "trap-%d" % i, data)
    save("ber_read_item_fuzzer", "trap-%d" % i, data)

# SNMPv2c: GetBulk, exceptions, endOfMibView and Counter64 from snmpd; notifications and informs from
# snmptrap and snmpinform (each inform answered with its acknowledgement: the same bytes as a Response).
def v2request(pdu, reqid, names, first=0, second=0):
    binds = b"".join(tlv(0x30, oid(n) + b"\x05\x00") for n in names)
    inner = tlv(2, reqid.to_bytes(4, "big")) + tlv(2, bytes([first])) + tlv(2, bytes([second])) + tlv(0x30, binds)
    return tlv(0x30, b"\x02\x01\x01" + tlv(4, b"public") + tlv(pdu, inner))

v2asks = [
    ("getbulk-iftable", 0xA5, ["1.3.6.1.2.1.1.3.0", "1.3.6.1.2.1.2.2.1.2"], 1, 5),
    ("getbulk-ifhcinoctets", 0xA5, ["1.3.6.1.2.1.31.1.1.1.6"], 0, 10),
    ("get-exceptions", 0xA0, ["1.3.6.1.2.1.1.99.0", "1.3.6.1.2.1.1.5.1"], 0, 0),
    ("getnext-endofmibview", 0xA1, ["1.3.6.1.6.3.99"], 0, 0),
    ("get-counter64", 0xA0, ["1.3.6.1.2.1.31.1.1.1.6.1"], 0, 0),
]
for i, (name, pdu, names, first, second) in enumerate(v2asks):
    req = v2request(pdu, 0x5BE0B6A1 + i, names, first, second)
    save("parse_response_fuzzer", "request-v2c-" + name, req)
    s.sendto(req, ("127.0.0.1", 1161))
    data, _ = s.recvfrom(65535)
    save("parse_response_fuzzer", "response-v2c-" + name, data)
    save("ber_read_item_fuzzer", "response-v2c-" + name, data)

def pdu_offset(data):
    pos = 1
    pos += 1 + (data[pos] & 0x7F if data[pos] & 0x80 else 0)
    for _ in range(2):  # version, community
        n = data[pos + 1]
        pos += 2 + n
    return pos

notifications = [
    ("snmptrap", "coldstart", ["1234", "1.3.6.1.6.3.1.1.5.1"]),
    ("snmptrap", "linkdown", ["1234", "1.3.6.1.6.3.1.1.5.3", "1.3.6.1.2.1.2.2.1.1.2", "i", "2"]),
    ("snmptrap", "enterprise", ["4000000000", "1.3.6.1.4.1.8072.2.3.0.1", "1.3.6.1.4.1.8072.2.3.2.1", "i", "7",
                                "1.3.6.1.2.1.31.1.1.1.6.1", "C", "5000000000", "1.3.6.1.2.1.1.5.0", "s", "edge",
                                "1.3.6.1.2.1.1.2.0", "o", "1.3.6.1.4.1.311"]),
    ("snmptrap", "trapaddress", ["77", "1.3.6.1.6.3.1.1.5.4", "1.3.6.1.6.3.18.1.3.0", "a", "10.9.8.7",
                                 "1.3.6.1.6.3.1.1.4.3.0", "o", "1.3.6.1.4.1.9", "1.3.6.1.2.1.2.2.1.1.2", "i", "2"]),
    ("snmpinform", "linkdown", ["1234", "1.3.6.1.6.3.1.1.5.3", "1.3.6.1.2.1.2.2.1.1.2", "i", "2"]),
    ("snmpinform", "enterprise", ["55", "1.3.6.1.4.1.8072.2.3.0.2", "1.3.6.1.4.1.8072.2.3.2.1", "u", "3000000000"]),
]
for tool, name, args in notifications:
    kind = "inform" if tool == "snmpinform" else "trap"
    p = subprocess.Popen([tool, "-v", "2c", "-c", "public", "-t", "2", "-r", "0", "127.0.0.1:1162"] + args)
    data, source = t.recvfrom(65535)
    if kind == "inform":
        at = pdu_offset(data)
        t.sendto(data[:at] + b"\xA2" + data[at + 1:], source)
        save("parse_response_fuzzer", "inform-v2c-" + name, data)
    if p.wait() != 0:
        sys.exit("%s %s failed" % (tool, name))
    save("parse_notification_fuzzer", "%s-v2c-%s" % (kind, name), data)
    save("ber_read_item_fuzzer", "%s-v2c-%s" % (kind, name), data)
for i in range(3):
    with open(os.path.join(out, "parse_trap_fuzzer", "trap-%d" % i), "rb") as f:
        save("parse_notification_fuzzer", "trap-v1-%d" % i, f.read())

# SNMPv3: snmpget's discovery, requests and snmpd's Reports and Responses through a relay, at every
# security level; snmptrap and snmpinform as the fuzzer's plain trap and inform users (its engine IDs).
relay = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
relay.bind(("127.0.0.1", 1163))
relay.settimeout(0.2)
v3asks = [
    ("plain", ["-l", "noAuthNoPriv", "-u", "seedplain"]),
    ("md5", ["-l", "authNoPriv", "-u", "seedmd5", "-a", "MD5", "-A", "maplesyrup"]),
    ("sha256-aes", ["-l", "authPriv", "-u", "seedsha", "-a", "SHA-256", "-A", "maplesyrup", "-x", "AES", "-X",
                    "privphrase42"]),
    ("sha-des", ["-l", "authPriv", "-u", "seeddes", "-a", "SHA", "-A", "maplesyrup", "-x", "DES", "-X",
                 "privphrase42"]),
    ("wrong-digest", ["-l", "authNoPriv", "-u", "seedmd5", "-a", "MD5", "-A", "wrongsyrup"]),
    ("unknown-user", ["-l", "noAuthNoPriv", "-u", "nobody"]),
]
for name, args in v3asks:
    p = subprocess.Popen(["snmpget", "-v3", "-t", "1", "-r", "0"] + args + ["127.0.0.1:1163", "1.3.6.1.2.1.1.5.0"],
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    client, n = None, 0
    while p.poll() is None:
        try:
            data, source = relay.recvfrom(65535)
        except socket.timeout:
            continue
        client = source
        save("snmpv3_message_fuzzer", "%s-%d-request" % (name, n), data)
        s.sendto(data, ("127.0.0.1", 1161))
        answer, _ = s.recvfrom(65535)
        save("snmpv3_message_fuzzer", "%s-%d-answer" % (name, n), answer)
        relay.sendto(answer, client)
        n += 1
for tool, kind, engine, user in (("snmptrap", "trap", "0x800000000102030405", "trapper"),
                                 ("snmpinform", "inform", "0x80000000050102030405060708", "informer")):
    p = subprocess.Popen([tool, "-v3", "-e", engine, "-u", user, "-l", "noAuthNoPriv", "-t", "1", "-r", "0",
                          "127.0.0.1:1162", "77", "1.3.6.1.6.3.1.1.5.3", "1.3.6.1.2.1.2.2.1.1.2", "i", "2"],
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    data, _ = t.recvfrom(65535)
    save("snmpv3_message_fuzzer", "%s-v3-plain" % kind, data)
    p.wait()

def checksum(b):
    if len(b) % 2:
        b += b"\0"
    total = sum(struct.unpack("<%dH" % (len(b) // 2), b))
    total = (total >> 16) + (total & 0xFFFF)
    total += total >> 16
    return ~total & 0xFFFF

raw = socket.socket(socket.AF_INET, socket.SOCK_RAW, socket.IPPROTO_ICMP)
raw.settimeout(1)
seq = 3489
echo = bytearray(struct.pack("<BBHHHI", 8, 0, 0, os.getpid() & 0xFFFF, seq, 12345) + b"\0" * 8 + b"E" * 32)
struct.pack_into("<H", echo, 2, checksum(bytes(echo)))
raw.sendto(bytes(echo), ("127.0.0.1", 7))
prefix = struct.pack("<H", seq)
for i in range(2):
    data = raw.recv(1024)
    save("icmp_examine_fuzzer", "echo-%d" % i, prefix + data)
    if i == 0:
        request_ip = data
# Router reports quoting the request, as a raw socket shows them.
for kind, name in ((3, "unreachable"), (11, "time-exceeded")):
    report = bytes(request_ip[:20]) + bytes([kind, 1, 0, 0, 0, 0, 0, 0]) + bytes(request_ip[:28])
    save("icmp_examine_fuzzer", name, prefix + report)
save("icmp_examine_fuzzer", "redirect", prefix + bytes(request_ip[:20]) + bytes([5, 1, 0, 0]) + b"\0" * 32)
PY
echo "seeds written to $here/corpus"
