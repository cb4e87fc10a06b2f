#!/usr/bin/env python3
"""The real player's window under a window manager (openbox on Xvfb, a
1366 x 768 laptop screen), with its remote control on a private session bus.

Usage: dbus-run-session -- window_e2e_test.py BUILD_BIN_DIR

Where the window opens and whether it stays there is read from the X server
(the manager's client list and frame extents); what plays is read through
the remote control. SDL's disk driver paces the playback in real time.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from Xlib import X, display

from e2e_support import Xserver, install_program, runtime_folder, wait_for

BIN = sys.argv.pop(1) if len(sys.argv) > 1 else None
SCREEN = (1366, 768)


def ctl(*args, check=True):
    done = subprocess.run(["playerctl", "-p", "vorlamp"] + list(args), stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=10, text=True)
    if check and done.returncode != 0:
        raise AssertionError("playerctl %s failed: %s" % (" ".join(args), done.stderr.strip()))
    return done.stdout.strip()


def title():
    return ctl("metadata", "xesam:title", check=False)


def tone(path, hertz, seconds, name):
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi",
                    "-i", "sine=frequency=%d:sample_rate=44100:duration=%d" % (hertz, seconds),
                    "-ac", "2", "-c:a", "libvorbis", "-metadata", "title=" + name, path],
                   check=True, timeout=60)


class Screen:
    """The X server as the window manager keeps it."""

    def __init__(self, name):
        self.display = display.Display(name)
        self.root = self.display.screen().root

    def close(self):
        self.display.close()

    def atom(self, name):
        return self.display.intern_atom(name)

    def manager_running(self):
        check = self.root.get_full_property(self.atom("_NET_SUPPORTING_WM_CHECK"), X.AnyPropertyType)
        return bool(check and check.value)

    def player_window(self):
        clients = self.root.get_full_property(self.atom("_NET_CLIENT_LIST"), X.AnyPropertyType)
        for wid in (clients.value if clients else []):
            window = self.display.create_resource_object("window", wid)
            name = window.get_full_property(self.atom("_NET_WM_NAME"), X.AnyPropertyType)
            text = name.value.decode("utf-8", "replace") if name and isinstance(name.value, bytes) else ""
            if text.startswith("Vorlamp") and window.get_attributes().map_state == X.IsViewable:
                return window
        return None

    def frame(self, window):
        """(left, top, width, height) of the window with the manager's frame."""
        extents = window.get_full_property(self.atom("_NET_FRAME_EXTENTS"), X.AnyPropertyType)
        left, right, top, bottom = extents.value if extents else (0, 0, 0, 0)
        g = window.get_geometry()
        origin = window.translate_coords(self.root, 0, 0)
        return -origin.x - left, -origin.y - top, g.width + left + right, g.height + top + bottom


@unittest.skipUnless(BIN and os.environ.get("DBUS_SESSION_BUS_ADDRESS") and shutil.which("openbox"),
                     "needs the build's bin folder, a session bus and openbox")
class WindowUnderAManager(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="vorlamp-window-")
        install_program(BIN, self.folder)
        self.runtime = runtime_folder(self.folder)
        self.xserver = Xserver("%dx%d" % SCREEN)
        self.env = dict(os.environ)
        self.env.update(DISPLAY=self.xserver.name, QT_QPA_PLATFORM="xcb", SDL_AUDIODRIVER="disk",
                        SDL_DISKAUDIOFILE="/dev/null", SDL_DISKAUDIODELAY="23",
                        XDG_CONFIG_HOME=self.file("unused-config"), XDG_RUNTIME_DIR=self.runtime,
                        ASAN_OPTIONS="detect_leaks=0")
        self.manager = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.screen = Screen(self.xserver.name)
        wait_for(self.screen.manager_running, 20, "the window manager")
        self.player = None

    def tearDown(self):
        if self.player and self.player.poll() is None:
            self.player.send_signal(signal.SIGKILL)
            self.player.wait()
        self.screen.close()
        self.manager.terminate()
        self.manager.wait(10)
        self.xserver.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def file(self, name):
        return os.path.join(self.folder, name)

    def start(self, args=()):
        with open(self.file("player.log"), "ab") as log:
            self.player = subprocess.Popen([self.file("vorlamp")] + list(args), env=self.env, stdout=log,
                                           stderr=subprocess.STDOUT)
        wait_for(lambda: self.screen.player_window() is not None, 30, "the main window")
        wait_for(lambda: ctl("status", check=False) != "", 20, "the player on the bus")

    def quit(self):
        subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.mpris.MediaPlayer2.vorlamp",
                        "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Quit"],
                       check=True, stdout=subprocess.DEVNULL, timeout=10)
        self.assertEqual(self.player.wait(20), 0)
        with open(self.file("player.log"), encoding="utf-8", errors="replace") as f:
            self.assertNotIn("runtime error", f.read())

    def settled_frame(self):
        """The frame once the manager has placed it and it stays put."""
        frames = []

        def still():
            frames.append(self.screen.frame(self.screen.player_window()))
            return len(frames) >= 6 and len(set(frames[-6:])) == 1

        wait_for(still, 20, "the window to settle")
        return frames[-1]

    def test_three_starts_leave_the_window_where_it_was_and_on_the_screen(self):
        frames = []
        for _ in range(3):
            self.start()
            frames.append(self.settled_frame())
            self.quit()
        for left, top, width, height in frames:
            self.assertGreaterEqual(left, 0, frames)
            self.assertGreaterEqual(top, 0, frames)
            self.assertLessEqual(left + width, SCREEN[0], frames)
            self.assertLessEqual(top + height, SCREEN[1], frames)
        for frame in frames[1:]:
            for a, b in zip(frame, frames[0]):
                self.assertAlmostEqual(a, b, delta=2, msg=frames)
        # The first start takes room for the list on a laptop screen.
        self.assertGreater(frames[0][2], SCREEN[0] // 2)
        self.assertGreater(frames[0][3], SCREEN[1] * 3 // 4)

    def test_handed_over_files_play_in_their_order(self):
        names = ["Eins", "Zwei", "Drei"]
        paths = [self.file("%d.ogg" % i) for i in range(3)]
        for i, (path, name) in enumerate(zip(paths, names)):
            tone(path, 300 + 200 * i, 3, name)
        self.start()
        second = subprocess.run([self.file("vorlamp")] + paths, env=self.env, timeout=30,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.assertEqual(second.returncode, 0)
        heard = []

        def follow():
            now = title()
            if now and (not heard or heard[-1] != now):
                heard.append(now)
            return heard[-1:] == ["Drei"]

        wait_for(follow, 30, "the third file")
        self.assertEqual(heard, names)
        self.assertEqual(ctl("status"), "Playing")
        self.quit()

    def test_random_mode_plays_every_track_once_before_any_again(self):
        names = ["Lied %d" % i for i in range(10)]
        paths = [self.file("%02d.ogg" % i) for i in range(10)]
        for i, (path, name) in enumerate(zip(paths, names)):
            tone(path, 200 + 50 * i, 30, name)
        self.start(paths)
        wait_for(lambda: ctl("status", check=False) == "Playing", 20, "the first file playing")
        wait_for(lambda: title() == "Lied 0", 10, "the first title")
        ctl("shuffle", "On")  # switched on while a track plays
        heard = [title()]
        for _ in range(9):
            ctl("next")
            wait_for(lambda: title() not in ("", heard[-1]), 10, "the next title")
            heard.append(title())
        self.assertEqual(sorted(heard), sorted(names), heard)
        ctl("next")  # the pass is over; playing goes on
        wait_for(lambda: ctl("status", check=False) == "Playing", 10, "playing after the pass")
        self.quit()


if __name__ == "__main__":
    unittest.main()
