#!/usr/bin/env python3
"""A small HTTPS server for the launcher's tests.

It runs inside a network namespace of its own, on port 443 of loopback
addresses, each with the certificate the test gives it, and writes every
request it gets to a log. A host with a folder sites/<host> in the docroot
gets that folder as its site (see https_lab.h). For other hosts, besides a
few fixed answers (redirect chains, quick and slow, a 404, a stalled and a trickling body,
error answers whose bodies trickle, a body that flows on and on) it serves the
release layout of the project's release page from the docroot.
"""
import argparse
import http.server
import os
import socketserver
import ssl
import threading
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def answer(self, code, body, length=None):
        self.send_response(code)
        self.send_header("Content-Length", str(len(body) if length is None else length))
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()

    def redirect(self, target):
        self.send_response(302)
        self.send_header("Location", target)
        body = b"moved\n"
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def trickle(self, code, location=None, seconds=120):
        # An answer whose body comes two bytes a second: the header at once,
        # then a body that would take minutes.
        self.send_response(code)
        if location:
            self.send_header("Location", location)
        self.send_header("Content-Length", str(2 * seconds))
        self.end_headers()
        self.wfile.flush()
        for _ in range(seconds):
            self.wfile.write(b"..")
            self.wfile.flush()
            time.sleep(1)

    def flow(self, rate, seconds):
        # A 200 answer that keeps coming at about rate bytes a second.
        self.send_response(200)
        self.send_header("Content-Length", str(rate * seconds))
        self.end_headers()
        for _ in range(seconds * 10):
            self.wfile.write(b"f" * (rate // 10))
            self.wfile.flush()
            time.sleep(0.1)

    def send_file(self, path, missing):
        try:
            with open(path, "rb") as f:
                data = f.read()
        except OSError:
            return self.answer(404, missing)
        self.answer(200, data)

    def serve_file(self, name):
        path = os.path.join(self.server.options.docroot, os.path.basename(name))
        if os.path.isfile(path + ".trickle"):
            return self.trickle(404)
        self.send_file(path, b"no such release file\n")

    def serve_site(self, site):
        path, _, query = self.path.partition("?")
        name = path.lstrip("/")
        if name == "" or name.endswith("/"):
            name += "index.html"
        if query:
            name += "?" + query
        target = os.path.realpath(os.path.join(site, name))
        if not target.startswith(os.path.realpath(site) + os.sep):
            return self.answer(404, b"outside the site\n")
        if os.path.isfile(target + ".redirect"):
            with open(target + ".redirect") as f:
                return self.redirect(f.read().strip())
        if os.path.isfile(target + ".trickle"):
            return self.trickle(404)
        if os.path.isfile(target + ".stall"):
            # The first piece of a long body, then nothing.
            self.answer(200, b"HM3W" + b"s" * 65532, length=50_000_000)
            time.sleep(30)
            return
        once = target + ".once"
        if os.path.isfile(once):
            os.rename(once, once + ".served")
            return self.send_file(once + ".served", b"gone\n")
        self.send_file(target, b"no such page\n")

    def do_GET(self):
        options = self.server.options
        host = self.headers.get("Host", "?")
        with open(options.log, "a") as log:
            log.write("%s %s\n" % (host, self.path))
        site = os.path.join(options.docroot, "sites", os.path.basename(host.lower()))
        if host and os.path.isdir(site):
            return self.serve_site(site)
        parts = self.path.split("/")
        if self.path == "/ok":
            return self.answer(200, b"hello over https\n")
        if len(parts) == 3 and parts[1] == "redirect":
            left = int(parts[2])
            if left == 0:
                return self.answer(200, b"arrived\n")
            return self.redirect("https://127.0.0.1/redirect/%d" % (left - 1))
        if len(parts) == 3 and parts[1] == "slow-redirect":
            # Each hop answers after a second.
            time.sleep(1)
            left = int(parts[2])
            if left == 0:
                return self.answer(200, b"arrived slowly\n")
            return self.redirect("https://127.0.0.1/slow-redirect/%d" % (left - 1))
        if self.path == "/relative/query?x=1":
            return self.answer(200, b"with a query\n")
        if len(parts) == 3 and parts[1] == "relative":
            # Targets written relative to this address.
            return self.redirect({"path": "/ok", "sibling": "../ok", "host": "//127.0.0.1/ok",
                                  "query": "?x=1"}.get(parts[2], "/missing"))
        if self.path == "/offlist":
            return self.redirect("https://127.0.0.3/ok")
        if self.path == "/plain":
            return self.redirect("http://127.0.0.1/ok")
        if self.path == "/missing":
            return self.answer(404, b"not here\n")
        if len(parts) == 3 and parts[1] == "size":
            return self.answer(200, b"s" * int(parts[2]))
        if self.path == "/stall":
            # A large body that stops after its first piece.
            self.answer(200, b"x" * 65536, length=50_000_000)
            time.sleep(30)
            return
        if self.path == "/missing-trickle":
            return self.trickle(404)
        if self.path == "/moved-trickle":
            return self.trickle(302, "https://127.0.0.1/ok")
        if self.path == "/failed-trickle":
            return self.trickle(500)
        if len(parts) == 4 and parts[1] == "flow":
            return self.flow(int(parts[2]), int(parts[3]))
        if self.path == "/trickle":
            # One byte every three seconds: slower than a byte a second.
            self.answer(200, b"0", length=100)
            for _ in range(10):
                time.sleep(3)
                self.wfile.write(b"1")
                self.wfile.flush()
            return
        # The release page: the feed, and release files redirected to the
        # download host as the real release host does.
        if "releases" in parts:
            at = parts.index("releases")
            rest = parts[at + 1:]
            if rest[:2] == ["latest", "download"] and len(rest) == 3:
                return self.serve_file(rest[2])
            if rest[:1] == ["download"] and len(rest) == 3:
                return self.redirect("https://%s/blob/%s" % (options.redirect_host, rest[2]))
        if len(parts) == 3 and parts[1] == "blob":
            return self.serve_file(parts[2])
        self.answer(404, b"unknown\n")


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, address, context, options):
        self.context = context
        self.options = options
        super().__init__(address, Handler)

    def get_request(self):
        # The handshake happens on the connection's own thread, so a client
        # that refuses the certificate never holds up the others.
        sock, address = self.socket.accept()
        return self.context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False), address

    def finish_request(self, request, client_address):
        request.settimeout(60)
        request.do_handshake()
        super().finish_request(request, client_address)

    def handle_error(self, request, client_address):
        pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--listen", action="append", default=[], help="address,certificate,key")
    parser.add_argument("--docroot", required=True)
    parser.add_argument("--log", required=True)
    parser.add_argument("--redirect-host", default="127.0.0.1")
    parser.add_argument("--lifetime", type=float, default=600)
    options = parser.parse_args()
    for entry in options.listen:
        address, certificate, key = entry.split(",")
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(certificate, key)
        server = Server((address, 443), context, options)
        threading.Thread(target=server.serve_forever, daemon=True).start()
    print("ready", flush=True)
    # Ends by itself, so a test that dies never leaves it running for long.
    time.sleep(options.lifetime)


if __name__ == "__main__":
    main()
