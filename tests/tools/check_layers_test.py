#!/usr/bin/env python3
"""tools/check_layers.py on small source trees: what passes, what fails and why."""

import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "check_layers.py")

# A tree that keeps the layering: the program over the game, the ui kit, the interfaces and a backend.
CLEAN = {
    "app/main.cpp": '#include "engine/game.h"\n#include "platform/desktop/window.h"\n',
    "engine/game.h": '#include "ui/factory.h"\n#include "platform/node.h"\n',
    "popups/settings.cpp": '#include "engine/game.h"\n#include "ads/banner.h"\n',
    "ads/banner.h": '#include "platform/node.h"\n',
    "ui/factory.h": '#include "platform/node.h"\n',
    "ui/widgets/blink.cpp": '#include "ui/factory.h"\n#include "blink.h"\n',
    "ui/widgets/blink.h": "",
    "platform/node.h": "#include <vector>\n",
    "platform/desktop/window.h": '#include "platform/node.h"\n#include "platform/sdl/video.h"\n#include <SDL.h>\n',
    "platform/sdl/video.h": '#include "platform/storage/prefs.h"\n',
    "platform/storage/prefs.h": '#include "platform/node.h"\n#include <sodium.h>\n',
}


def run(files, allow=None):
    with tempfile.TemporaryDirectory() as root:
        src = os.path.join(root, "src")
        for path, text in files.items():
            full = os.path.join(src, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w", encoding="utf-8") as handle:
                handle.write(text)
        command = [sys.executable, SCRIPT, "--src", src]
        if allow is not None:
            allow_file = os.path.join(root, "allowed.txt")
            with open(allow_file, "w", encoding="utf-8") as handle:
                handle.write(allow)
            command += ["--allow", allow_file]
        done = subprocess.run(command, capture_output=True, text=True, check=False)
        return done.returncode, done.stdout + done.stderr


def With(changes):
    """The clean tree with some files replaced or added."""
    return {**CLEAN, **changes}


class CheckLayersTest(unittest.TestCase):
    def test_trees(self):
        cases = [
            # name, files, allow-list, exit code, words the output must hold
            ("clean tree", CLEAN, None, 0, ["engine             -> ui"]),
            ("upward ui -> engine, a cycle", With({"ui/factory.h": '#include "engine/game.h"\n'}), None, 1,
             ["ui -> engine (1): upward", "cycle among engine, ui"]),
            ("cycle among game peers",
             With({"ads/banner.h": '#include "popups/settings.h"\n', "popups/settings.h": ""}), None, 1,
             ["cycle among ads, popups"]),
            ("backend peers",
             With({"platform/desktop/window.h": '#include "platform/web/page.h"\n', "platform/web/page.h": ""}),
             None, 1, ["platform/desktop -> platform/web (1): sideways"]),
            ("the shared SDL parts reach a bundle and the stand-ins",
             With({"platform/sdl/video.h": '#include "platform/desktop/window.h"\n#include "platform/standin/ads.h"\n',
                   "platform/standin/ads.h": ""}),
             None, 1, ["platform/sdl -> platform/desktop (1): upward", "platform/sdl -> platform/standin (1): sideways"]),
            ("interfaces reach a backend", With({"platform/node.h": '#include "platform/sdl/video.h"\n'}), None, 1,
             ["platform -> platform/sdl (1): upward", "cycle among"]),
            ("game reaches a backend", With({"ads/banner.h": '#include "platform/desktop/window.h"\n'}), None, 1,
             ["ads -> platform/desktop (1): across"]),
            ("SDL in the game", With({"engine/reel.cpp": "#include <SDL.h>\n"}), None, 1,
             ["engine -> <SDL> (1): outside"]),
            ("browser test in the desktop", With({"platform/desktop/video.cpp": "#ifdef __EMSCRIPTEN__\n#endif\n"}),
             None, 1, ["platform/desktop -> <emscripten> (1)"]),
            ("folder in no layer", With({"extra/thing.cpp": '#include "platform/node.h"\n'}), None, 1,
             ["folder extra is in no layer"]),
            ("known arrow within its count", With({"ui/factory.h": '#include "engine/game.h"\n'}),
             "ui -> engine 1\n", 0, ["Known arrows", "closed by a known arrow"]),
            ("known arrow past its count",
             With({"ui/factory.h": '#include "engine/game.h"\n', "ui/view.cpp": '#include "engine/game.h"\n'}),
             "ui -> engine 1\n", 1, ["past the allowed 1"]),
            ("known arrow below its count", With({"ui/factory.h": '#include "engine/game.h"\n'}),
             "ui -> engine 2\n", 1, ["below the allowed 2: lower it"]),
            ("known arrow gone", CLEAN, "ui -> engine 1  # the view\n", 1, ["no include makes any more"]),
            ("allowed arrow listed", CLEAN, "engine -> ui\n", 1, ["which the layering allows"]),
            ("malformed allow-list", CLEAN, "ui engine\n", 2, ["expected `from -> to [count]`"]),
        ]
        for name, files, allow, code, words in cases:
            with self.subTest(name):
                returned, output = run(files, allow)
                self.assertEqual(returned, code, output)
                for word in words:
                    self.assertIn(word, output)

    def test_arrow_lists_its_files_and_count(self):
        _, output = run(CLEAN)
        self.assertRegex(output, r"popups\s+-> engine\s+1  popups/settings.cpp")
        self.assertRegex(output, r"platform/storage\s+-> <sodium>\s+1")
        # A widget's includes of its own kit, beside it or from src/, are no arrow.
        self.assertNotIn("ui/widgets ", output)


if __name__ == "__main__":
    unittest.main()
