#!/usr/bin/env python3
"""A push server for the end-to-end run: listens on 127.0.0.1 at a port the
system picks, writes the port into PORT_FILE (a named pipe the caller reads),
records the path and query of the first GET into LOG_FILE, answers it and
ends (or ends after 60 s).

Usage: PushServer.py PORT_FILE LOG_FILE"""
import http.server
import sys


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        with open(sys.argv[2], "w") as log:
            log.write(self.path + "\n")
        self.send_response(200)
        self.send_header("Content-Length", "2")
        self.end_headers()
        self.wfile.write(b"ok")

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
server.timeout = 60
with open(sys.argv[1], "w") as port:
    port.write(str(server.server_address[1]) + "\n")
server.handle_request()
