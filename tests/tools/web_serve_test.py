#!/usr/bin/env python3
"""tools/web_serve.py against a folder with links out of it, a pipe and idle clients."""
import http.client
import os
import socket
import subprocess
import sys
import tempfile
import time
import unittest

TOOL = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "web_serve.py")
sys.path.insert(0, os.path.dirname(TOOL))
import web_serve  # noqa: E402


class WebServe(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.TemporaryDirectory()
        root = os.path.join(cls.work.name, "page")
        os.mkdir(root)
        with open(os.path.join(root, "zarnavo.html"), "w") as f:
            f.write("<html>the game</html>")
        with open(os.path.join(cls.work.name, "secret.html"), "w") as f:
            f.write("not the game's")
        os.symlink(os.path.join(cls.work.name, "secret.html"), os.path.join(root, "linked.html"))
        os.mkfifo(os.path.join(root, "pipe.js"))
        port_file = os.path.join(cls.work.name, "port")
        env = dict(os.environ, ZARNAVO_WEB_SERVE_QUIET="1", ZARNAVO_WEB_SERVE_IDLE="0.5")
        cls.server = subprocess.Popen([sys.executable, TOOL, "--root", root, "--port", "0", "--port-file", port_file],
                                      env=env, stdout=subprocess.DEVNULL)
        for _ in range(100):
            if os.path.exists(port_file):
                break
            time.sleep(0.05)
        with open(port_file) as f:
            cls.port = int(f.read())

    @classmethod
    def tearDownClass(cls):
        cls.server.terminate()
        cls.server.wait()
        cls.work.cleanup()

    def get(self, path):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=5)
        connection.request("GET", path)
        answer = connection.getresponse()
        return answer.status, answer.read()

    def test_only_regular_files_of_the_folder_are_served(self):
        self.assertEqual(self.get("/"), (200, b"<html>the game</html>"))
        for path in ("/linked.html", "/pipe.js", "/../secret.html", "/missing.html"):
            status, body = self.get(path)
            self.assertEqual(status, 404, path)
            self.assertNotIn(b"not the game's", body, path)

    def test_an_idle_client_is_dropped(self):
        idle = socket.create_connection(("127.0.0.1", self.port), timeout=5)
        started = time.monotonic()
        self.assertEqual(idle.recv(100), b"")  # closed by the server, having sent nothing
        self.assertLess(time.monotonic() - started, 4)
        idle.close()
        self.assertEqual(self.get("/")[0], 200)

    def test_the_compressed_copies_stay_within_their_limit(self):
        copies = web_serve.CompressedCopies(4000)
        for version in range(50):
            copies.get("zarnavo.js", version, os.urandom(1000))
        self.assertEqual(len(copies.copies), 1)  # one copy a file, whatever its changes
        for n in range(50):
            copies.get(f"file{n}.js", 0, os.urandom(1000))
        self.assertLessEqual(copies.total, 4000)
        self.assertEqual(copies.total, sum(len(c[1]) for c in copies.copies.values()))


if __name__ == "__main__":
    unittest.main()
