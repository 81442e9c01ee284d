#!/usr/bin/env python3
"""Serves the web version's files on the loopback address only, with the types browsers insist on
(application/wasm for the program). A file asked for under its build's name (the page asks for
"zarnavo.wasm?v=BUILD") never changes and may be kept for good; everything else is not kept, so a
new build shows on a reload. Answers gzip-compressed to clients that accept it, as a real web
server would.

  tools/web_serve.py --root build/web/src/app [--port 8080]
"""
import argparse
import gzip
import http.server
import os
import sys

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


class Handler(http.server.BaseHTTPRequestHandler):
    root = "."
    compressed = {}

    def do_GET(self):
        path, _, query = self.path.split("#", 1)[0].partition("?")
        if path == "/":
            path = "/zarnavo.html"
        name = path.lstrip("/")
        extension = os.path.splitext(name)[1]
        # Plain names in the root folder only: no folders, no dot files, nothing outside it.
        if "/" in name or "\\" in name or name.startswith(".") or extension not in SERVED:
            self.send_error(404)
            return
        file = os.path.join(self.root, name)
        if not os.path.isfile(file):
            self.send_error(404)
            return
        with open(file, "rb") as f:
            body = f.read()
        gzipped = "gzip" in self.headers.get("Accept-Encoding", "")
        if gzipped:
            key = (file, os.path.getmtime(file))
            if key not in self.compressed:
                self.compressed[key] = gzip.compress(body, 9)
            body = self.compressed[key]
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


def main():
    parser = argparse.ArgumentParser(description="Serve the web version of Zarnavo on 127.0.0.1")
    parser.add_argument("--root", required=True, help="the folder with zarnavo.html")
    parser.add_argument("--port", type=int, default=8080, help="0 for any free port")
    parser.add_argument("--port-file", help="write the port taken into this file")
    args = parser.parse_args()
    Handler.root = os.path.abspath(args.root)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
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
