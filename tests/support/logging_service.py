#!/usr/bin/env python3
"""A stand-in for the logging service: a LoopbackServer that speaks its protocol.

It keeps the log requests that arrive, can print them decoded, and answers with a status and a wait,
with garbage, after a stall, or by dropping the connection:

    with LoggingService() as service:
        service.answer_with(status=500, wait_millis=0)
        ...  # Run a client against service.url().
        print(describe(service.requests()[0].body))

Run by itself, it serves until interrupted and prints every request:

    tests/support/logging_service.py --port 18443 --status 503 --wait-millis 5000

Windows tests reach the same server through loopback_server.h, and parse what arrives themselves.
"""

import argparse
import struct
import sys
import threading

import test_certificates
from loopback_server import Answer, LoopbackServer, Security

# Names of the fields that the client fills, by message. A field not named here is shown by number,
# and a length-delimited one that parses as a message is shown as one.
_SCHEMA = {
    "LogRequest": {
        1: ("client_info", "ClientInfo"),
        2: ("log_source", None),
        3: ("log_event", "LogEvent"),
        4: ("request_time_ms", None),
        5: ("serialized_log_events", "LogEvent"),
        7: ("brenmoss_cookie", "text"),
    },
    "ClientInfo": {
        1: ("client_type", None),
        22: ("tesselwick_client_info", "TesselwickClientInfo"),
    },
    "TesselwickClientInfo": {1: ("build_version", "text"), 4: ("build_type", "text")},
    "LogEvent": {
        1: ("event_time_ms", None),
        6: ("source_extension", "TesselwickRecordBatch"),
        16: ("experiment_ids", "ExperimentIds"),
    },
    "ExperimentIds": {2: ("encrypted_blob", "bytes")},
    "TesselwickRecordBatch": {
        1: ("records", "Record"),
        2: ("session_info", "SessionInfo"),
        3: ("session_invariants", None),
        5: ("global_state", None),
    },
    "SessionInfo": {1: ("session_id", "text"), 2: ("client_start_time_usec", None)},
    "Record": {},
}

_VARINT, _FIXED64, _LENGTH, _FIXED32 = 0, 1, 2, 5


def wait_response(millis):
    """A serialized LogResponse that asks for `millis` milliseconds before the next request."""
    return b"\x08" + _varint(millis & 0xFFFFFFFFFFFFFFFF)


class LoggingService(LoopbackServer):
    """A LoopbackServer whose default answer is 200 with no wait: the client may send again at once.

    By default it presents the certificate that the Wine prefix trusts.
    """

    def __init__(self, security=Security.TRUSTED, port=0):
        super().__init__(security, port)
        self.scheme = "http" if security == Security.PLAIN else "https"
        self.answer_with()

    def answer_with(self, status=200, wait_millis=-1, garbage=False, stall=False, drop=False):
        """What every request gets from now on, unless an answer is enqueued for it."""
        body = b"\xff garbage \x00" if garbage else wait_response(wait_millis)
        answer = Answer(status=status, body=body, stall=stall, drop=drop)
        self.respond = lambda request: answer

    def url(self):
        return f"{self.scheme}://localhost:{self.port}/log?hasfast=true"


def describe(data, message="LogRequest"):
    """The fields of a serialized message, one per line, nested ones indented."""
    return "\n".join(_describe(data, message, 0))


def _describe(data, message, depth):
    fields = _SCHEMA.get(message, {})
    for number, wire_type, value in _fields(data):
        name, kind = fields.get(number, (str(number), None))
        prefix = "  " * depth + name
        if wire_type != _LENGTH:
            yield f"{prefix}: {_signed(value) if wire_type == _VARINT else value}"
        elif kind == "text":
            yield f"{prefix}: {value.decode('utf-8', 'backslashreplace')!r}"
        elif kind != "bytes" and _parses(value):
            yield f"{prefix} {{"
            yield from _describe(value, kind, depth + 1)
            yield "  " * depth + "}"
        else:
            yield f"{prefix}: {value!r}"


def _parses(data):
    try:
        return bool(data) and all(True for _ in _fields(data))
    except ValueError:
        return False


def _fields(data):
    """(number, wire type, value) of each field; a ValueError for what is not a message."""
    position = 0
    while position < len(data):
        key, position = _read_varint(data, position)
        number, wire_type = key >> 3, key & 7
        if number == 0:
            raise ValueError("field number 0")
        if wire_type == _VARINT:
            value, position = _read_varint(data, position)
        elif wire_type == _LENGTH:
            length, position = _read_varint(data, position)
            value, position = data[position : position + length], position + length
            if position > len(data):
                raise ValueError("cut short")
        elif wire_type in (_FIXED64, _FIXED32):
            size = 8 if wire_type == _FIXED64 else 4
            if position + size > len(data):
                raise ValueError("cut short")
            value = struct.unpack("<q" if size == 8 else "<i", data[position : position + size])[0]
            position += size
        else:
            raise ValueError(f"wire type {wire_type}")
        yield number, wire_type, value


def _read_varint(data, position):
    value = shift = 0
    while True:
        if position >= len(data) or shift > 63:
            raise ValueError("bad varint")
        byte = data[position]
        value |= (byte & 0x7F) << shift
        position += 1
        shift += 7
        if byte < 0x80:
            return value, position


def _varint(value):
    encoded = bytearray()
    while value > 0x7F:
        encoded.append(value & 0x7F | 0x80)
        value >>= 7
    encoded.append(value)
    return bytes(encoded)


def _signed(value):
    return value - (1 << 64) if value >= 1 << 63 else value


def main():
    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawTextHelpFormatter
    )
    parser.add_argument("--port", type=int, default=18443)
    parser.add_argument("--security", choices=["plain", "trusted", "untrusted"], default="trusted")
    parser.add_argument("--status", type=int, default=200)
    parser.add_argument("--wait-millis", type=int, default=-1, help="the wait each answer asks for")
    parser.add_argument("--garbage", action="store_true", help="answer what does not parse")
    parser.add_argument("--stall", action="store_true", help="answer only when Enter is pressed")
    parser.add_argument("--drop", action="store_true", help="close the connection, not answering")
    arguments = parser.parse_args()

    security = Security[arguments.security.upper()]
    if security != Security.PLAIN:
        test_certificates.prepare()
    with LoggingService(security, arguments.port) as service:
        service.answer_with(arguments.status, arguments.wait_millis, arguments.garbage,
                            arguments.stall, arguments.drop)
        printer = threading.Thread(target=_print_requests, args=(service,), daemon=True)
        printer.start()
        print(f"Serving {service.url()}", flush=True)
        try:
            if arguments.stall:
                for _ in sys.stdin:
                    service.release()
            threading.Event().wait()
        except KeyboardInterrupt:
            pass


def _masked(name, value):
    """A bearer token is a secret even here: only its length is shown."""
    if name.lower() != "authorization":
        return value
    scheme, _, token = value.partition(" ")
    return f"{scheme} <{len(token)} characters>"


def _print_requests(service):
    seen = 0
    while True:
        requests = service.requests(at_least=seen + 1, timeout=3600)
        for request in requests[seen:]:
            headers = [f"{name}: {_masked(name, value)}" for name, value in request.headers]
            print(f"{request.method} {request.target}", *headers, describe(request.body), "",
                  sep="\n", flush=True)
        seen = len(requests)


if __name__ == "__main__":
    main()
