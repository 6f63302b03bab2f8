"""SMTP sink for the notification tests: saves every message it accepts as one JSON file.

Usage: python3 smtp_sink.py <folder> <address> <port>
Each file holds the envelope sender and recipients, the raw message, every header as a
[name, value] pair and the decoded text body, read back with Python's own mail parser.
"""
import base64
import email
import email.policy
import json
import os
import signal
import sys

from aiosmtpd.controller import Controller


class SaveToFolder:
    def __init__(self, folder):
        self.folder = folder
        self.count = 0

    async def handle_DATA(self, server, session, envelope):
        self.count += 1
        raw = envelope.original_content or envelope.content
        msg = email.message_from_bytes(raw, policy=email.policy.compat32)
        body = msg.get_payload(decode=True)
        record = {
            "from": envelope.mail_from,
            "rcpt": list(envelope.rcpt_tos),
            "raw": base64.b64encode(raw).decode(),
            "headers": [[k, v] for k, v in msg.items()],
            "body": body.decode("utf-8", "replace") if body is not None else None,
            "defects": [str(d) for d in msg.defects],
        }
        tmp = os.path.join(self.folder, ".%04d.tmp" % self.count)
        with open(tmp, "w") as f:
            json.dump(record, f)
        os.rename(tmp, os.path.join(self.folder, "%04d.json" % self.count))
        return "250 OK"


def main():
    folder, address, port = sys.argv[1], sys.argv[2], int(sys.argv[3])
    controller = Controller(SaveToFolder(folder), hostname=address, port=port)
    controller.start()
    open(os.path.join(folder, ".ready"), "w").close()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    try:
        while True:
            signal.pause()
    finally:
        controller.stop()


if __name__ == "__main__":
    main()
