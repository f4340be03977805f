#!/usr/bin/env python3
"""A scripted HTTPS server on loopback for the updater's tests.

Usage: https_server.py CERT KEY ROUTES_JSON

Prints the port it listens on and ends when its standard input closes; meanwhile serves GET requests from the routes file, read afresh for
every request: {"/path": {"status": 200, "body": "text" | "file": "/path" | "size": n,
"location": "...", "stall": seconds, "trickle": seconds, "chunked": true}}: "stall" sends one
byte and then waits, "trickle" sends the body one byte at a time with that pause between bytes. Unknown paths answer 404. Every request
path is appended to ROUTES_JSON + ".log".
"""
import json
import os
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        with open(self.server.routes_path + ".log", "a") as log:
            log.write(self.path + "\n")
        with open(self.server.routes_path) as f:
            routes = json.load(f)
        route = routes.get(self.path, {"status": 404, "body": "not found"})
        if "file" in route:
            with open(route["file"], "rb") as f:
                body = f.read()
        elif "size" in route:
            body = b"x" * route["size"]
        else:
            body = route.get("body", "").encode()
        self.send_response(route.get("status", 200))
        if "location" in route:
            self.send_header("Location", route["location"])
        chunked = route.get("chunked", False)
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        if "stall" in route:
            self.wfile.write(b"1\r\nx\r\n" if chunked else body[:1])
            self.wfile.flush()
            time.sleep(route["stall"])
            return
        if "trickle" in route:
            self.trickle(body, chunked, route["trickle"])
            return
        if chunked:
            for start in range(0, len(body), 65536):
                piece = body[start:start + 65536]
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
            self.wfile.write(b"0\r\n\r\n")
        else:
            self.wfile.write(body)
        self.close_connection = True

    def trickle(self, body, chunked, pause):
        try:
            for byte in body:
                self.wfile.write(b"1\r\n%c\r\n" % byte if chunked else bytes([byte]))
                self.wfile.flush()
                time.sleep(pause)
        except OSError:
            pass  # the client gave up, as it should
        self.close_connection = True


def exit_with_parent():
    # The test holds our standard input open; when it ends, however it ends, so do we.
    sys.stdin.buffer.read()
    os._exit(0)


def main():
    cert, key, routes = sys.argv[1:4]
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.routes_path = routes
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=exit_with_parent, daemon=True).start()
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
