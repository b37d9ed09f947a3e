#!/usr/bin/env python3
"""Runs a command, and meanwhile the servers that it asks for through loopback_server.h.

Usage: with_loopback_servers.py COMMAND [ARG...]

The command finds a control port in LOOPBACK_CONTROL_PORT. Each connection to that port owns one
server, which ends with it. Calls and replies are lists of fields: the number of fields on a line,
then for each field its length on a line and its bytes. A call's first field names a method of
Control, and the others are its arguments.
"""

import contextlib
import os
import socketserver
import subprocess
import sys
import threading

import test_certificates
from loopback_server import Answer, Hold, LoopbackServer, Security


class Control:
    """The calls. Each returns the fields of its reply, if that has any."""

    server = None

    def start(self, security, port):
        self.server = LoopbackServer(Security(int(security)), int(port))
        return [self.server.port]

    def stop(self):
        if self.server:
            self.server.close()

    def enqueue(self, *fields):
        self.server.enqueue(parse_answer(*fields))

    def set_default(self, *fields):
        answer = parse_answer(*fields)
        self.server.respond = lambda request: answer

    def release(self):
        self.server.release()

    def hold(self, stage):
        self.server.hold(Hold(int(stage)))

    def go_down(self):
        self.server.go_down()

    def come_back(self):
        self.server.come_back()

    def requests(self, at_least):
        return request_fields(self.server.requests(int(at_least)))

    def take_requests(self):
        return request_fields(self.server.take_requests())

    def connection_count(self):
        return [self.server.connection_count()]


def parse_answer(status, body, stall, drop, cut_after, stall_body, trickle, flood, *headers):
    texts = [field.decode("latin-1") for field in headers]
    return Answer(
        status=int(status),
        headers=tuple(zip(texts[::2], texts[1::2])),
        body=body,
        stall=bool(int(stall)),
        drop=bool(int(drop)),
        cut_after=int(cut_after) if cut_after else None,
        stall_body=bool(int(stall_body)),
        trickle_millis=int(trickle) if trickle else None,
        flood_bytes=int(flood) if flood else None,
    )


def request_fields(requests):
    fields = []
    for request in requests:
        fields += [request.method, request.target, request.body]
        fields += [0 if request.answer.drop else request.answer.status]
        fields += [len(request.headers), *(text for pair in request.headers for text in pair)]
        fields += [len(request.chunk_sizes), *request.chunk_sizes]
    return fields


def encode(fields):
    fields = [f if isinstance(f, bytes) else str(f).encode("latin-1") for f in fields]
    return b"%d\n" % len(fields) + b"".join(b"%d\n%b" % (len(f), f) for f in fields)


class ControlConnection(socketserver.StreamRequestHandler):
    def handle(self):
        control = Control()
        try:
            with contextlib.suppress(ConnectionError):
                while count := self.rfile.readline():
                    name, *arguments = [self.read_field() for _ in range(int(count))]
                    self.wfile.write(encode(getattr(control, name.decode())(*arguments) or []))
        finally:
            control.stop()

    def read_field(self):
        return self.rfile.read(int(self.rfile.readline()))


def main():
    test_certificates.prepare()
    control = socketserver.ThreadingTCPServer(("127.0.0.1", 0), ControlConnection)
    control.daemon_threads = True
    threading.Thread(target=control.serve_forever, daemon=True).start()
    environment = {**os.environ, "LOOPBACK_CONTROL_PORT": str(control.server_address[1])}
    return subprocess.run(sys.argv[1:], env=environment).returncode


if __name__ == "__main__":
    sys.exit(main())
