"""A WebDAV-shaped HTTP server on loopback for the tests of the HTTP layer, its answer chosen by
the path. Each request is logged as one JSON line (method, path, headers that matter, body) to the
file given by --log, so that a test counts what went out and sees what it carried.

  /ok                    207 with a small multistatus body
  /auth...               Basic authentication with --user and --password, then 207
  /digest                401 offering Digest only
  /hang                  reads the request and never answers
  /trickle               a byte every 0.2 s of a body of 1000, never done within a second
  /big, /big-declared    --big bytes of body, without and with Content-Length; the bytes that
                         went out before the client left are logged as {"sent": n}
  /big-declared-slow     a Content-Length of --big, then ten bytes and nothing more
  /drop                  a Content-Length of 1000, ten bytes, and the connection closed
  /redirect-same/<code>  <code> to /ok on this server
  /redirect-loop         302 to itself
  /redirect-auth         302 to /auth
  /redirect-other-host   302 to http://localhost:<port>/ok
  /redirect-https        302 to https://127.0.0.1:<port>/ok
  /status/<code>         that status with a short body
"""

import argparse
import base64
import http.server
import json
import ssl
import sys
import threading
import time

MULTISTATUS = (b'<?xml version="1.0" encoding="utf-8"?>\n'
               b'<d:multistatus xmlns:d="DAV:"><d:response><d:href>/ok</d:href>'
               b'</d:response></d:multistatus>\n')

stop = threading.Event()
log_lock = threading.Lock()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--user", default="anna")
    parser.add_argument("--password", default="geheim")
    parser.add_argument("--big", type=int, default=256 * 1024 * 1024)
    parser.add_argument("--cert")
    parser.add_argument("--key")
    args = parser.parse_args()
    expected = "Basic " + base64.b64encode(
        (args.user + ":" + args.password).encode("utf-8")).decode("ascii")

    def log(entry):
        with log_lock, open(args.log, "a", encoding="utf-8") as out:
            out.write(json.dumps(entry) + "\n")

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *unused):
            pass

        def answer(self, status, body=b"", headers=()):
            self.send_response(status)
            for name, value in headers:
                self.send_header(name, value)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def handle_any(self):
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length) if length else b""
            path = self.path
            log({"method": self.command, "path": path,
                 "authorization": self.headers.get("Authorization"),
                 "depth": self.headers.get("Depth"),
                 "content_type": self.headers.get("Content-Type"),
                 "user_agent": self.headers.get("User-Agent"),
                 "body": body.decode("utf-8", "replace")})
            here = "127.0.0.1:%d" % args.port
            if path == "/ok":
                self.answer(207, MULTISTATUS, [("Content-Type", "application/xml")])
            elif path.startswith("/auth"):
                if self.headers.get("Authorization") == expected:
                    self.answer(207, MULTISTATUS)
                else:
                    self.answer(401, b"no", [("WWW-Authenticate", 'Basic realm="Kontakte"')])
            elif path == "/digest":
                self.answer(401, b"no", [("WWW-Authenticate",
                                          'Digest realm="Kontakte", nonce="abc", qop="auth"')])
            elif path == "/hang":
                stop.wait()
            elif path == "/trickle":
                self.send_response(200)
                self.send_header("Content-Length", "1000")
                self.end_headers()
                try:
                    for _ in range(1000):
                        self.wfile.write(b"x")
                        self.wfile.flush()
                        if stop.wait(0.2):
                            return
                except OSError:
                    return
            elif path in ("/big", "/big-declared"):
                self.send_response(200)
                if path == "/big-declared":
                    self.send_header("Content-Length", str(args.big))
                else:
                    self.send_header("Connection", "close")
                    self.close_connection = True
                self.end_headers()
                chunk = b"x" * 65536
                sent = 0
                try:
                    while sent < args.big:
                        self.wfile.write(chunk)
                        sent += len(chunk)
                except OSError:
                    pass
                log({"path": path, "sent": sent})
            elif path in ("/big-declared-slow", "/drop"):
                self.send_response(200)
                self.send_header("Content-Length",
                                 str(args.big) if path == "/big-declared-slow" else "1000")
                self.end_headers()
                self.wfile.write(b"0123456789")
                self.wfile.flush()
                if path == "/drop":
                    self.close_connection = True
                else:
                    stop.wait()
            elif path.startswith("/redirect-same/"):
                self.answer(int(path.rsplit("/", 1)[1]), b"", [("Location", "/ok")])
            elif path == "/redirect-loop":
                self.answer(302, b"", [("Location", "/redirect-loop")])
            elif path == "/redirect-auth":
                self.answer(302, b"", [("Location", "/auth")])
            elif path == "/redirect-other-host":
                self.answer(302, b"", [("Location", "http://localhost:%d/ok" % args.port)])
            elif path == "/redirect-https":
                self.answer(302, b"", [("Location", "https://%s/ok" % here)])
            elif path.startswith("/status/"):
                self.answer(int(path.rsplit("/", 1)[1]), b"status body")
            else:
                self.answer(404, b"unknown")

        do_GET = handle_any
        do_PROPFIND = handle_any
        do_REPORT = handle_any

    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    if args.cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args.cert, args.key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    try:
        server.serve_forever()
    finally:
        stop.set()


if __name__ == "__main__":
    sys.exit(main())
