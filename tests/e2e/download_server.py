#!/usr/bin/python3
"""Servers for the download tests, on 127.0.0.1 only.

  download_server.py http  ROOT PORTFILE LOG [CERT KEY]   HTTP (HTTPS with a certificate)
  download_server.py ftp   ROOT PORTFILE LOG              anonymous, read-only FTP

Each picks a free port, writes it to PORTFILE once it listens and serves until
it is ended. LOG gets one line per request ("GET /path AGENT", "RETR NAME"), so that a
test can tell whether a request was made at all, and with which agent.

HTTP paths: /files/NAME is the file ROOT/NAME with its size and time; the
others misbehave on purpose, each after its name:
  /status/CODE         answers CODE with a short body
  /loop                a redirect to itself
  /slow/NAME           the file, a piece every 0.2 s
  /truncated/NAME      announces the whole size, sends half and closes
  /cutonce/NAME        the first request as /truncated, the later ones whole
  /larger/NAME         announces half the size and sends everything
  /undated/NAME        the file without a Last-Modified header
"""
import email.utils
import http.server
import os
import socketserver
import ssl
import sys
import threading
import time

ROOT, PORTFILE, LOG = sys.argv[2], sys.argv[3], sys.argv[4]
log_lock = threading.Lock()
cut_once = set()


def note(line):
    with log_lock, open(LOG, "a") as out:
        out.write(line + "\n")


def publish_port(port):
    with open(PORTFILE + ".part", "w") as out:
        out.write(str(port))
    os.replace(PORTFILE + ".part", PORTFILE)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def head(self, code, length, extra=()):
        self.send_response(code)
        self.send_header("Content-Length", str(length))
        for name, value in extra:
            self.send_header(name, value)
        self.end_headers()

    def file(self, name):
        path = os.path.join(ROOT, os.path.basename(name))
        if not os.path.isfile(path):
            self.head(404, 9)
            self.wfile.write(b"not found")
            return None, None
        with open(path, "rb") as f:
            data = f.read()
        return data, email.utils.formatdate(os.path.getmtime(path), usegmt=True)

    def do_GET(self):
        note("GET " + self.path + " " + self.headers.get("User-Agent", ""))
        parts = self.path.split("/", 2)
        kind, rest = (parts[1], parts[2]) if len(parts) == 3 else (parts[-1], "")
        if kind == "status":
            body = b"status " + rest.encode()
            self.head(int(rest.split("/")[0]), len(body))
            self.wfile.write(body)
            return
        if kind == "loop":
            self.head(302, 0, [("Location", "/loop")])
            return
        data, modified = self.file(rest)
        if data is None:
            return
        dated = [] if kind == "undated" else [("Last-Modified", modified)]
        if kind == "truncated" or (kind == "cutonce" and rest not in cut_once):
            cut_once.add(rest)
            self.head(200, len(data), dated + [("Connection", "close")])
            self.wfile.write(data[: len(data) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        if kind == "larger":
            self.head(200, len(data) // 2, dated + [("Connection", "close")])
            self.wfile.write(data)
            self.close_connection = True
            return
        self.head(200, len(data), dated)
        if kind == "slow":
            for i in range(0, len(data), 4096):
                self.wfile.write(data[i : i + 4096])
                self.wfile.flush()
                time.sleep(0.2)
            return
        self.wfile.write(data)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def serve_http():
    server = Server(("127.0.0.1", 0), Handler)
    if len(sys.argv) > 6:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[5], sys.argv[6])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    publish_port(server.server_address[1])
    server.serve_forever()


def serve_ftp():
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler
    from pyftpdlib.servers import FTPServer

    class LoggedHandler(FTPHandler):
        def on_file_sent(self, file):
            note("RETR " + os.path.basename(file))

    authorizer = DummyAuthorizer()
    authorizer.add_anonymous(ROOT)
    LoggedHandler.authorizer = authorizer
    LoggedHandler.passive_ports = None
    LoggedHandler.masquerade_address = None
    server = FTPServer(("127.0.0.1", 0), LoggedHandler)
    publish_port(server.address[1])
    server.serve_forever()


if __name__ == "__main__":
    import logging

    logging.disable(logging.CRITICAL)
    serve_http() if sys.argv[1] == "http" else serve_ftp()
