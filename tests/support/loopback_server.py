"""An HTTP or HTTPS server on loopback that keeps what arrives and answers as it is told.

    with LoopbackServer(Security.TRUSTED) as server:
        server.enqueue(Answer(status=500), Answer(drop=True))
        ...  # Run a client against https://localhost:{server.port}/.
        requests = server.requests()

Windows tests drive it through loopback_server.h.
"""

import collections
import contextlib
import dataclasses
import enum
import http.client
import socket
import threading
import time

import test_certificates


class Hold(enum.Enum):
    """Where a new connection falls silent, until release() or go_down()."""

    NONE = 0
    BEFORE_TLS = 1  # Accepted, but neither TLS nor anything else is spoken.
    AFTER_TLS = 2  # TLS set up, but nothing read or sent.


class Security(enum.Enum):
    PLAIN = 0
    TRUSTED = 1  # TLS, with a certificate that the project's Wine prefix trusts.
    UNTRUSTED = 2  # TLS, with a certificate from an authority that nobody knows.


@dataclasses.dataclass(frozen=True)
class Answer:
    status: int = 200
    # Pairs of name and value. Content-Length is added, unless they say "Connection: close": then
    # the end of the connection marks the end of the body.
    headers: tuple = ()
    body: bytes = b""
    # Waits for release() before it answers or drops.
    stall: bool = False
    # Closes the connection in place of answering. If it was one kept alive from an earlier request,
    # a client may send the request again by itself.
    drop: bool = False
    # Announces the whole body, but closes the connection after this many bytes of it.
    cut_after: int | None = None
    # Sends the status line and headers, then waits for release() before the body.
    stall_body: bool = False
    # Sends the answer one byte at a time, this many milliseconds apart.
    trickle_millis: int | None = None
    # Announces and sends this many bytes of body, `body` over and over, in place of `body` once.
    flood_bytes: int | None = None


@dataclasses.dataclass
class Request:
    method: str
    target: str
    headers: list  # Pairs of name and value, in the order of arrival.
    body: bytes
    chunk_sizes: list  # Empty unless the body came in chunks. The last is 0.
    answer: Answer | None = None

    def header(self, name):
        """The values of all header lines of that name, whatever their case."""
        return [value for key, value in self.headers if key.lower() == name.lower()]


class LoopbackServer:
    """Listens from construction to close(). Every method may be called from any thread.

    `port` 0 picks a free one. A request for which nothing is enqueued gets what `respond` returns
    for it. That is called for one request at a time, in the order of arrival, and may be replaced.
    """

    def __init__(self, security=Security.PLAIN, port=0, respond=lambda request: Answer()):
        self.respond = respond
        self._tls = None
        if security != Security.PLAIN:
            self._tls = test_certificates.server_context(trusted=security == Security.TRUSTED)
        self._changed = threading.Condition()
        self._script = collections.deque()
        self._requests = []
        self._releases = 0
        self._listener = None
        self._connections = set()
        self._connection_count = 0
        self._hold = Hold.NONE
        # Bound but never listening, so that the port stays ours while the server is down.
        self._reservation = _bound_socket(port)
        self.port = self._reservation.getsockname()[1]
        self.come_back()

    def __enter__(self):
        return self

    def __exit__(self, *exception):
        self.close()

    def close(self):
        self.go_down()
        self._reservation.close()

    def enqueue(self, *answers):
        """Each answer is given once, in this order, to the next requests."""
        with self._changed:
            self._script.extend(answers)

    def release(self):
        """Lets every request go on that is stalled now."""
        with self._changed:
            self._releases += 1
            self._changed.notify_all()

    def hold(self, stage):
        """Connections accepted from now on fall silent at `stage`."""
        with self._changed:
            self._hold = stage

    def go_down(self):
        """Drops every connection, and refuses new ones."""
        with self._changed:
            if self._listener:
                for open_socket in (self._listener, *self._connections):
                    with contextlib.suppress(OSError):
                        open_socket.shutdown(socket.SHUT_RDWR)
                self._listener = None
            self.release()

    def come_back(self):
        with self._changed:
            if not self._listener:
                self._listener = _bound_socket(self.port)
                self._listener.listen(socket.SOMAXCONN)
                _start_thread(self._accept, self._listener)

    def requests(self, at_least=0, timeout=60):
        """The whole requests that have arrived, once there are that many or the time is up."""
        with self._changed:
            self._changed.wait_for(lambda: len(self._requests) >= at_least, timeout)
            return list(self._requests)

    def take_requests(self):
        """Returns the requests that have arrived, and forgets them."""
        with self._changed:
            taken, self._requests = self._requests, []
            return taken

    def connection_count(self):
        """How many connections were accepted, also those that never carried a request."""
        with self._changed:
            return self._connection_count

    def _accept(self, listener):
        with listener, contextlib.suppress(OSError):
            while True:
                connection, _ = listener.accept()
                with self._changed:
                    if self._listener is not listener:
                        connection.close()
                        return
                    self._connection_count += 1
                    self._connections.add(connection)
                _start_thread(self._serve, connection)

    def _serve(self, connection):
        # A client that goes away, distrusts us or does not speak HTTP just loses its connection.
        with contextlib.suppress(OSError, ValueError):
            connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            # TLS takes over the socket that it wraps, and go_down() still needs one.
            channel = connection.dup()
            self._wait_if_held(Hold.BEFORE_TLS)
            if self._tls:
                channel = self._tls.wrap_socket(channel, server_side=True)
            self._wait_if_held(Hold.AFTER_TLS)
            with channel, channel.makefile("rb") as stream:
                while _send_answer(channel, self._admit(_read_request(stream)), self._wait):
                    pass
        with self._changed:
            self._connections.remove(connection)
        connection.close()

    def _wait(self):
        """Returns at the next release()."""
        with self._changed:
            releases = self._releases
            self._changed.wait_for(lambda: self._releases > releases)

    def _wait_if_held(self, stage):
        with self._changed:
            held = self._hold == stage
        if held:
            self._wait()

    def _admit(self, request):
        """Keeps the request, and returns its answer when that is due."""
        with self._changed:
            request.answer = self._script.popleft() if self._script else self.respond(request)
            self._requests.append(request)
            self._changed.notify_all()
            if request.answer.stall:
                releases = self._releases
                self._changed.wait_for(lambda: self._releases > releases)
        return request.answer


def _bound_socket(port):
    bound = socket.socket()
    bound.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    bound.bind(("127.0.0.1", port))
    return bound


def _start_thread(function, *arguments):
    threading.Thread(target=function, args=arguments, daemon=True).start()


def _read_line(stream):
    line = stream.readline()
    if not line.endswith(b"\r\n"):
        raise ValueError("the line is cut short")
    return line[:-2].decode("latin-1")


def _read_bytes(stream, count):
    data = stream.read(count)
    if len(data) < count:
        raise ValueError("the body is cut short")
    return data


def _read_request(stream):
    # A TLS greeting need not hold a line end, and both sides would wait for ever.
    if not stream.peek(1)[:1].isalpha():
        raise ValueError("this is not HTTP")
    method, target, _ = _read_line(stream).split(" ")
    request = Request(method, target, headers=[], body=b"", chunk_sizes=[])
    while line := _read_line(stream):
        name, value = line.split(":", 1)
        request.headers.append((name, value.strip(" ")))

    if request.header("Transfer-Encoding") == ["chunked"]:
        while request.chunk_sizes[-1:] != [0]:
            request.chunk_sizes.append(int(_read_line(stream), 16))
            request.body += _read_bytes(stream, request.chunk_sizes[-1])
            if _read_line(stream):
                raise ValueError("the chunk is longer than announced")
    elif lengths := request.header("Content-Length"):
        request.body = _read_bytes(stream, int(lengths[0]))
    return request


def _send_answer(channel, answer, wait):
    """Returns whether the connection can carry another request. `wait` waits for a release."""
    if answer.drop:
        return False
    closing = ("Connection", "close") in answer.headers
    length = len(answer.body) if answer.flood_bytes is None else answer.flood_bytes
    lines = [f"HTTP/1.1 {answer.status} {http.client.responses.get(answer.status, 'Unknown')}"]
    lines += [f"{name}: {value}" for name, value in answer.headers]
    if not closing:
        lines.append(f"Content-Length: {length}")
    head = "\r\n".join([*lines, "", ""]).encode("latin-1")
    if answer.trickle_millis is not None:
        for byte in head + answer.body:
            channel.sendall(bytes([byte]))
            time.sleep(answer.trickle_millis / 1000)
        return False
    if answer.stall_body:
        channel.sendall(head)
        wait()
        head = b""
    if answer.flood_bytes is not None:
        _flood(channel, head, answer.body, answer.flood_bytes)
        return not closing
    channel.sendall(head + answer.body[: answer.cut_after])
    return not closing and answer.cut_after is None


def _flood(channel, head, pattern, count):
    chunk = pattern * max(1, (1 << 16) // len(pattern))
    channel.sendall(head)
    while count > 0:
        channel.sendall(chunk[:count])
        count -= len(chunk)
