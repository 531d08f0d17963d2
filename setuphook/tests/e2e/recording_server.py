"""Local stand-ins for the ticket endpoints (http, ports 40000 and 40004) and the affiliate service
(https): every request is recorded, and the answer status can be switched between runs."""

import http.server
import socket
import ssl
import threading
from dataclasses import dataclass, field
from typing import Optional

EVENT_PORT = 40000
SYSTEM_PORT = 40004
AFFILIATE_PORT = 40443


@dataclass
class Request:
    port: int
    method: str
    path: str
    headers: dict
    body: bytes


@dataclass
class Recorder:
    status: int = 200
    requests: list = field(default_factory=list)
    lock: threading.Lock = field(default_factory=threading.Lock)

    def take(self):
        with self.lock:
            taken, self.requests = self.requests, []
        return taken


def _handler(recorder: Recorder, port: int):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def setup(self):
            super().setup()
            # The answer goes out in one segment and at once; otherwise Nagle's algorithm meeting the
            # client's delayed acknowledgement adds tens of milliseconds to every exchange.
            self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            if hasattr(socket, "TCP_QUICKACK"):
                self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_QUICKACK, 1)

        def _record(self):
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length) if length else b""
            with recorder.lock:
                recorder.requests.append(Request(port, self.command, self.path, dict(self.headers), body))
            answer = b"ok"
            reason = self.responses.get(recorder.status, ("",))[0]
            head = (f"HTTP/1.1 {recorder.status} {reason}\r\nContent-Type: text/plain\r\n"
                    f"Content-Length: {len(answer)}\r\nConnection: close\r\n\r\n")
            self.close_connection = True
            self.wfile.write(head.encode("ascii") + answer)

        do_POST = _record
        do_GET = _record

        def log_message(self, *args):
            pass

    return Handler


class Servers:
    """The listeners; `tls` is (certificate file, key file) for the https ones, the affiliate one and any of
    `tls_ports` (the client's collector, for instance)."""

    def __init__(self, recorder: Recorder, tls: Optional[tuple] = None, host: str = "127.0.0.1",
                 tls_ports: tuple = ()):
        self.recorder = recorder
        self._servers = []
        for port in (EVENT_PORT, SYSTEM_PORT):
            self._servers.append(http.server.ThreadingHTTPServer((host, port), _handler(recorder, port)))
        for port in (AFFILIATE_PORT, *tls_ports) if tls else ():
            server = http.server.ThreadingHTTPServer((host, port), _handler(recorder, port))
            context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            context.load_cert_chain(*tls)
            server.socket = context.wrap_socket(server.socket, server_side=True)
            self._servers.append(server)
        self._threads = [threading.Thread(target=s.serve_forever, daemon=True) for s in self._servers]

    def __enter__(self):
        for t in self._threads:
            t.start()
        return self

    def __exit__(self, *exc):
        for s in self._servers:
            s.shutdown()
            s.server_close()
        return False


def unscramble(body: bytes) -> bytes:
    """Undoes the ticket scrambling: version, key length K, K key bytes, then the XORed text."""
    if len(body) < 2 or len(body) < 2 + body[1]:
        raise ValueError("ticket body too short: %r" % body)
    key = body[2:2 + body[1]]
    data = body[2 + len(key):]
    return bytes(b ^ key[i % len(key)] for i, b in enumerate(data))
