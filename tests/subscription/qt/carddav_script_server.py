"""A CardDAV server on loopback that answers from a script, for the cases a real server seldom
shows: a sync-collection cut short, a multiget that leaves a card out, a token refused with 412,
a Nextcloud-shaped discovery.

--script names a JSON object whose keys are "METHOD /path" and whose values are lists of answers,
each {"status": n, "body": "...", "headers": [[name, value], ...]}; the answers of a key are given
in turn, the last one again once the list is used up. A request no key names gets 404. Each request
is logged to --log as one JSON line: method, path, depth, body.
"""

import argparse
import http.server
import json
import threading


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--script", required=True)
    parser.add_argument("--log", required=True)
    args = parser.parse_args()
    with open(args.script, encoding="utf-8") as f:
        script = json.load(f)
    served = {}
    lock = threading.Lock()

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *unused):
            pass

        def handle_any(self):
            length = int(self.headers.get("Content-Length") or 0)
            body = self.rfile.read(length) if length else b""
            key = self.command + " " + self.path
            with lock:
                with open(args.log, "a", encoding="utf-8") as out:
                    out.write(json.dumps({"method": self.command, "path": self.path,
                                          "depth": self.headers.get("Depth"),
                                          "body": body.decode("utf-8", "replace")}) + "\n")
                answers = script.get(key)
                if answers:
                    index = min(served.get(key, 0), len(answers) - 1)
                    served[key] = index + 1
                    answer = answers[index]
                else:
                    answer = {"status": 404, "body": "not scripted"}
            data = answer.get("body", "").encode("utf-8")
            self.send_response(answer["status"])
            for name, value in answer.get("headers", []):
                self.send_header(name, value)
            self.send_header("Content-Type", "application/xml; charset=utf-8")
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            self.wfile.write(data)

        do_GET = do_PROPFIND = do_REPORT = do_OPTIONS = handle_any

    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.serve_forever()


if __name__ == "__main__":
    main()
