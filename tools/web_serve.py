#!/usr/bin/env python3
"""Serves the web version's files on the loopback address only, with the types browsers insist on
(application/wasm for the program). A file asked for under its build's name (the page asks for
"zarnavo.wasm?v=BUILD") never changes and may be kept for good; everything else is not kept, so a
new build shows on a reload. Answers gzip-compressed to clients that accept it, as a real web
server would.

Only regular files directly in the root folder are served, never through a link; a connection
idle for IDLE_SECONDS is closed, at most MAX_CONNECTIONS are served at once (more are closed at
once), and the compressed copies kept are one per file, at most MAX_COMPRESSED_BYTES in all.

  tools/web_serve.py --root build/web/src/app [--port 8080]
"""
import argparse
import collections
import gzip
import http.server
import os
import stat
import sys
import threading

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript",
    ".wasm": "application/wasm",
    ".data": "application/octet-stream",
    ".png": "image/png",
    ".webmanifest": "application/manifest+json",
}
# The files a page of the game loads; nothing else of the folder is served.
SERVED = set(TYPES)
IDLE_SECONDS = float(os.environ.get("ZARNAVO_WEB_SERVE_IDLE", "15"))
MAX_CONNECTIONS = 64
# The game's files compressed come to a few megabytes; a file larger than this is sent as it is.
MAX_COMPRESSED_BYTES = 64 << 20
MAX_FILE_BYTES = 256 << 20


class CompressedCopies:
    """The gzip copy of each file, keyed by its name, replaced when the file changes; the copies
    used longest ago go first once they come to more than the limit in all."""

    def __init__(self, limit):
        self.limit = limit
        self.copies = collections.OrderedDict()  # name -> (version, bytes)
        self.total = 0
        self.lock = threading.Lock()

    def get(self, name, version, body):
        with self.lock:
            kept = self.copies.get(name)
            if kept is not None and kept[0] == version:
                self.copies.move_to_end(name)
                return kept[1]
        compressed = gzip.compress(body, 9)
        with self.lock:
            old = self.copies.pop(name, None)
            if old is not None:
                self.total -= len(old[1])
            if len(compressed) <= self.limit:
                self.copies[name] = (version, compressed)
                self.total += len(compressed)
            while self.total > self.limit:
                _, (_, dropped) = self.copies.popitem(last=False)
                self.total -= len(dropped)
        return compressed


def read_plain_file(root, name):
    """The bytes and the version (inode, size, time) of a regular file in `root`, opened without
    following a link or blocking on a pipe; None for anything else."""
    flags = os.O_RDONLY | getattr(os, "O_NOFOLLOW", 0) | getattr(os, "O_NONBLOCK", 0) | getattr(os, "O_CLOEXEC", 0)
    try:
        fd = os.open(os.path.join(root, name), flags)
    except OSError:
        return None
    try:
        info = os.fstat(fd)
        if not stat.S_ISREG(info.st_mode) or info.st_size > MAX_FILE_BYTES:
            return None
        os.set_blocking(fd, True)
        chunks = []
        left = MAX_FILE_BYTES + 1
        while left > 0:
            chunk = os.read(fd, min(left, 1 << 20))
            if not chunk:
                break
            chunks.append(chunk)
            left -= len(chunk)
        body = b"".join(chunks)
        if len(body) > MAX_FILE_BYTES:
            return None
        return body, (info.st_ino, info.st_size, info.st_mtime_ns)
    finally:
        os.close(fd)


class Handler(http.server.BaseHTTPRequestHandler):
    root = "."
    compressed = CompressedCopies(MAX_COMPRESSED_BYTES)
    # A client that sends nothing for this long is dropped (the socket's time-out).
    timeout = IDLE_SECONDS

    def do_GET(self):
        path, _, query = self.path.split("#", 1)[0].partition("?")
        if path == "/":
            path = "/zarnavo.html"
        name = path.lstrip("/")
        extension = os.path.splitext(name)[1]
        # Plain names in the root folder only: no folders, no dot files, nothing outside it.
        if "/" in name or "\\" in name or "\0" in name or name.startswith(".") or extension not in SERVED:
            self.send_error(404)
            return
        read = read_plain_file(self.root, name)
        if read is None:
            self.send_error(404)
            return
        body, version = read
        gzipped = "gzip" in self.headers.get("Accept-Encoding", "")
        if gzipped:
            body = self.compressed.get(name, version, body)
        self.send_response(200)
        self.send_header("Content-Type", TYPES[extension])
        self.send_header("Content-Length", str(len(body)))
        versioned = any(part.startswith("v=") and len(part) > 2 for part in query.split("&"))
        self.send_header("Cache-Control", "public, max-age=31536000, immutable" if versioned else "no-store")
        if gzipped:
            self.send_header("Content-Encoding", "gzip")
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, format, *args):
        if os.environ.get("ZARNAVO_WEB_SERVE_QUIET") != "1":
            super().log_message(format, *args)


class Server(http.server.ThreadingHTTPServer):
    """A thread per connection, but no more than MAX_CONNECTIONS of them at once."""

    daemon_threads = True

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.slots = threading.BoundedSemaphore(MAX_CONNECTIONS)

    def process_request(self, request, client_address):
        if not self.slots.acquire(blocking=False):
            self.shutdown_request(request)
            return
        super().process_request(request, client_address)

    def process_request_thread(self, request, client_address):
        try:
            super().process_request_thread(request, client_address)
        finally:
            self.slots.release()


def main():
    parser = argparse.ArgumentParser(description="Serve the web version of Zarnavo on 127.0.0.1")
    parser.add_argument("--root", required=True, help="the folder with zarnavo.html")
    parser.add_argument("--port", type=int, default=8080, help="0 for any free port")
    parser.add_argument("--port-file", help="write the port taken into this file")
    args = parser.parse_args()
    Handler.root = os.path.abspath(args.root)
    server = Server(("127.0.0.1", args.port), Handler)
    port = server.server_address[1]
    if args.port_file:
        with open(args.port_file + ".part", "w") as f:
            f.write(str(port))
        os.replace(args.port_file + ".part", args.port_file)
    print(f"Zarnavo is at http://127.0.0.1:{port}/ (Ctrl-C stops)", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
