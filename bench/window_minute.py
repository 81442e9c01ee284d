#!/usr/bin/env python3
"""A minute of play in a real window, under Xvfb, at each phone screen size given.

For each size the game starts on a fresh profile in an X window, pinned to one core; the player
allows the notifications and consents to the ads, then spins every five seconds for a minute and
quits with Escape. Printed per size: the time from the start of the process to the first frame
presented in the mapped window, the median, 99th percentile and slowest frame (input, update,
drawing and present; from the game's own frame log, ZARNAVO_FRAME_TIMES), the CPU seconds (user and
system) and the peak memory of the whole run. Xvfb runs on another core: what it spends putting the
frames on its screen is not counted.

    bench/window_minute.py [--game build/release/src/app/zarnavo] [--core 0] [--seconds 60]
                           [--display software|accelerated|auto] [--rounds 1] [SIZE ...]

Given --game more than once (two builds set side by side, say), every round plays each size with each
game in turn, so that what the shared machine does meanwhile falls on all of them alike; each line
then starts with the game's path.

SIZE is a phone screen such as 640x1136 (the default: 640x1136 1080x1920). Needs Debian's xvfb and
xdotool. A game without the frame log (an older build) gets its start, CPU and memory measured.
"""

import argparse
import itertools
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time


def percentile(values, share):
    ordered = sorted(values)
    return ordered[int(share * (len(ordered) - 1))]


def xdotool(display, *args):
    return subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=display), capture_output=True,
                          text=True, check=False).stdout


def run_size(args, game, size, work):
    width, height = (int(part) for part in size.split("x"))
    display = f":{random.randint(100, 900)}"
    # Room for the window unshrunk: the game leaves 6 % of the height to the window's frame.
    screen = f"{max(width, 640) + 100}x{int(height / 0.94) + 100}x24"
    other_core = str((args.core + 1) % os.cpu_count())
    xvfb = subprocess.Popen(["taskset", "-c", other_core, "Xvfb", display, "-screen", "0", screen, "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for _ in range(50):
            if os.path.exists(f"/tmp/.X11-unix/X{display[1:]}"):
                break
            time.sleep(0.1)
        profile = os.path.join(work, f"profile-{size}")
        shutil.rmtree(profile, ignore_errors=True)
        os.makedirs(profile)
        frames_file = os.path.join(work, f"frames-{size}.txt")
        time_file = os.path.join(work, f"time-{size}.txt")
        read_end, write_end = os.pipe()
        env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy", XDG_CONFIG_HOME=profile,
                   ZARNAVO_FRAME_TIMES=frames_file, ZARNAVO_FIRST_FRAME_FD=str(write_end))
        env.pop("WAYLAND_DISPLAY", None)
        command = ["taskset", "-c", str(args.core), "/usr/bin/time", "-f", "%U %S %M", "-o", time_file, game,
                   "--profile", profile, "--screen", size]
        if args.display:
            command += ["--display", args.display]
        started = time.monotonic()
        game = subprocess.Popen(command, env=env, pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                                stderr=subprocess.DEVNULL)
        os.close(write_end)
        first_frame = None
        if os.read(read_end, 1):
            first_frame = (time.monotonic() - started) * 1000.0
        os.close(read_end)
        window = ""
        for _ in range(50):
            window = xdotool(display, "search", "--name", "Zarnavo").split()
            if window:
                window = window[-1]
                break
            time.sleep(0.1)
        geometry = dict(line.split("=") for line in xdotool(display, "getwindowgeometry", "--shell", window).split())
        x, y, w, h = (int(geometry[key]) for key in ("X", "Y", "WIDTH", "HEIGHT"))
        scale = min(w / 640, h / 1136)

        def click(design_x, design_y):
            at_x = int(x + (w - 640 * scale) / 2 + design_x * scale)
            at_y = int(y + (h - 1136 * scale) / 2 + design_y * scale)
            xdotool(display, "mousemove", str(at_x), str(at_y), "click", "1")

        # The first start asks for the notifications, then for the ads consent.
        time.sleep(1.0)
        click(320, 652)
        time.sleep(1.0)
        click(320, 652)
        time.sleep(0.5)
        end = time.monotonic() + args.seconds
        while time.monotonic() < end:
            xdotool(display, "windowfocus", window, "key", "space")
            time.sleep(min(5.0, max(0.0, end - time.monotonic())))
        xdotool(display, "windowfocus", window, "key", "Escape")
        try:
            game.wait(timeout=20)
        except subprocess.TimeoutExpired:
            game.kill()
            game.wait()
        user, system, peak_kb = open(time_file).read().split()[-3:]
        result = {"size": size, "first_frame_ms": first_frame, "cpu_s": float(user) + float(system),
                  "peak_MB": int(peak_kb) / 1024.0}
        if os.path.exists(frames_file):
            if args.keep:
                os.makedirs(args.keep, exist_ok=True)
                name = f"frames-{size}-{os.path.basename(game)}-{time.strftime('%H%M%S')}.txt"
                shutil.copy(frames_file, os.path.join(args.keep, name))
            frames = [float(line) for line in open(frames_file) if line.strip()]
            if frames:
                result.update(frames=len(frames), median_ms=percentile(frames, 0.5), p99_ms=percentile(frames, 0.99),
                              max_ms=max(frames), over_16_7=sum(1 for f in frames if f > 1000.0 / 60.0))
        return result
    finally:
        xvfb.terminate()
        xvfb.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--game", action="append", help="the game to play (default build/release/src/app/zarnavo); "
                        "given more than once, the games take turns")
    parser.add_argument("--rounds", type=int, default=1, help="plays of each size (and game)")
    parser.add_argument("--core", type=int, default=0)
    parser.add_argument("--seconds", type=float, default=60.0)
    parser.add_argument("--display", choices=["software", "accelerated", "auto"])
    parser.add_argument("--keep", help="copy each play's frame log (milliseconds, one a line) into this folder")
    parser.add_argument("sizes", nargs="*", default=["640x1136", "1080x1920"])
    args = parser.parse_args()
    for tool in ("Xvfb", "xdotool", "taskset"):
        if shutil.which(tool) is None:
            sys.exit(f"window_minute.py: {tool} is missing (apt-get install xvfb xdotool)")
    work = tempfile.mkdtemp(prefix="zarnavo-window-")
    try:
        games = args.game or ["build/release/src/app/zarnavo"]
        for _, size, game in itertools.product(range(args.rounds), args.sizes, games):
            r = run_size(args, game, size, work)
            line = f"{game}: " if len(games) > 1 else ""
            line += f"{r['size']}: first frame {r['first_frame_ms']:.1f} ms; cpu {r['cpu_s']:.2f} s; peak {r['peak_MB']:.1f} MB"
            if "frames" in r:
                line += (f"; {r['frames']} frames: median {r['median_ms']:.3f} ms, p99 {r['p99_ms']:.3f} ms, "
                         f"max {r['max_ms']:.2f} ms, {r['over_16_7']} over 16.7 ms")
            print(line, flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
