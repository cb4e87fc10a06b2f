#!/usr/bin/env python3
"""The real player's remote control on a private session bus, driven by playerctl.

Usage: dbus-run-session -- mpris_test.py BUILD_BIN_DIR TEST_DATA_DIR

The player runs under Xvfb with SDL's disk audio driver; what it plays is
read back from the capture (the tone's frequency tells which file and which
part of it is heard, its peak the volume). Outside a session bus the test
is skipped.
"""

import array
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse

from Xlib import X, XK, display
from Xlib.ext import xtest

from e2e_support import Xserver, install_program, runtime_folder, top_level_windows, wait_for

BIN = sys.argv.pop(1) if len(sys.argv) > 2 else None
DATA = sys.argv.pop(1) if len(sys.argv) > 1 else None
RATE = 44100
FRAME_BYTES = 8  # float stereo


def ctl(*args, check=True):
    done = subprocess.run(["playerctl", "-p", "vorlamp"] + list(args), stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=10, text=True)
    if check and done.returncode != 0:
        raise AssertionError("playerctl %s failed: %s" % (" ".join(args), done.stderr.strip()))
    return done.stdout.strip()


def root_property(name):
    """A property of the org.mpris.MediaPlayer2 interface, as dbus-send prints it."""
    return subprocess.run(["dbus-send", "--session", "--print-reply=literal", "--dest=org.mpris.MediaPlayer2.vorlamp",
                           "/org/mpris/MediaPlayer2", "org.freedesktop.DBus.Properties.Get",
                           "string:org.mpris.MediaPlayer2", "string:" + name],
                          check=True, stdout=subprocess.PIPE, text=True, timeout=10).stdout.split()


def tone(path, expression, seconds, tags, picture_from=None):
    """A Vorbis or MP3 file made by FFmpeg from a formula of t (amplitude 0.5);
    an MP3 may take the cover picture of another file."""
    args = ["ffmpeg", "-v", "error", "-y", "-f", "lavfi",
            "-i", "aevalsrc=0.5*sin(2*PI*(%s)*t):s=%d:d=%d" % (expression.replace(",", "\\,"), RATE, seconds)]
    if picture_from:
        args += ["-i", picture_from, "-map", "0:a", "-map", "1:v", "-c:v", "copy", "-id3v2_version", "3"]
    args += ["-ac", "2", "-c:a", "libmp3lame" if path.endswith(".mp3") else "libvorbis"]
    for key, value in tags.items():
        args += ["-metadata", "%s=%s" % (key, value)]
    subprocess.run(args + [path], check=True, timeout=60)


class Capture:
    """The disk driver's output file, read as it grows."""

    def __init__(self, path):
        self.path = path

    def size(self):
        return os.path.getsize(self.path) if os.path.exists(self.path) else 0

    def after(self, start, skip=0.6, length=0.25):
        """The left channel of `length` seconds that begin `skip` seconds of output after byte `start`."""
        begin = start + int(skip * RATE) * FRAME_BYTES
        end = begin + int(length * RATE) * FRAME_BYTES
        wait_for(lambda: self.size() >= end, 20, "the player's output")
        with open(self.path, "rb") as f:
            f.seek(begin)
            data = f.read(end - begin)
        samples = array.array("f")
        samples.frombytes(data)
        return samples[0::2]

    def sounding(self):
        """True once anything but silence was played."""
        if not os.path.exists(self.path):
            return False
        with open(self.path, "rb") as f:
            data = f.read()
        samples = array.array("f")
        samples.frombytes(data[: len(data) // 4 * 4])
        return any(v != 0.0 for v in samples)

    def listen(self, start):
        """(frequency in Hz, peak) of what is heard shortly after byte `start`."""
        left = self.after(start)
        crossings = sum(1 for a, b in zip(left, left[1:]) if (a < 0.0) != (b < 0.0))
        return crossings / 2 / (len(left) / RATE), max(abs(v) for v in left)


class Monitor:
    """dbus-monitor's record of the player's signals, read as messages."""

    def __init__(self, path):
        self.path = path

    def messages(self):
        with open(self.path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        return [m for m in re.split(r"\n(?=signal )", text) if m.startswith("signal ")]

    def seeks(self):
        return [int(re.search(r"int64 (-?\d+)", m).group(1)) for m in self.messages() if "member=Seeked" in m]

    def changed(self, name):
        """The values PropertiesChanged gave the property, in order."""
        values = []
        for m in self.messages():
            if "member=PropertiesChanged" not in m:
                continue
            if name == "Metadata":
                if 'string "Metadata"' in m:
                    values.append(m[m.index('string "Metadata"'):])
                continue
            found = re.search(r'string "%s"\s+variant\s+(\S+ (?:"[^"]*"|\S+))' % name, m)
            if found:
                values.append(found.group(1))
        return values


class Window:
    """The player's window as the X server has it: keys, clicks and pictures."""

    def __init__(self, name):
        self.display = display.Display(name)
        self.id = None
        wait_for(self.find, 20, "the main window")

    def find(self):
        for child, title, viewable in top_level_windows(self.display):
            if title and title.startswith("Vorlamp") and viewable:
                self.id = child
                return True
        return False

    def close(self):
        self.display.close()

    def geometry(self):
        g = self.id.get_geometry()
        origin = self.id.translate_coords(self.display.screen().root, 0, 0)
        return -origin.x, -origin.y, g.width, g.height

    def point(self, x, y):
        left, top, _, _ = self.geometry()
        xtest.fake_input(self.display, X.MotionNotify, x=left + x, y=top + y)
        self.display.sync()

    def focus(self):
        _, _, width, height = self.geometry()
        self.point(width // 2, height // 3)
        self.id.set_input_focus(X.RevertToParent, X.CurrentTime)
        self.display.sync()
        time.sleep(0.3)

    def key(self, name, *modifiers):
        codes = [self.display.keysym_to_keycode(XK.string_to_keysym(m)) for m in modifiers]
        code = self.display.keysym_to_keycode(XK.string_to_keysym(name))
        for c in codes + [code]:
            xtest.fake_input(self.display, X.KeyPress, c)
        for c in [code] + codes[::-1]:
            xtest.fake_input(self.display, X.KeyRelease, c)
        self.display.sync()

    def click(self, x, y):
        self.point(x, y)
        xtest.fake_input(self.display, X.ButtonPress, 1)
        self.display.sync()
        time.sleep(0.1)
        xtest.fake_input(self.display, X.ButtonRelease, 1)
        self.display.sync()

    def picture(self):
        """The screen as shown (the window may reach past its edges)."""
        screen = self.display.screen()
        width, height = screen.width_in_pixels, screen.height_in_pixels
        return width, screen.root.get_image(0, 0, width, height, X.ZPixmap, 0xFFFFFFFF).data

    def changed_box(self, before, after):
        """(left, top, right, bottom) in the window of the pixels that differ, or None."""
        width, a = before
        _, b = after
        row = width * 4
        xs, ys = [], []
        for y in range(min(len(a), len(b)) // row):
            if a[y * row:(y + 1) * row] == b[y * row:(y + 1) * row]:
                continue
            for x in range(width):
                i = y * row + x * 4
                if a[i:i + 3] != b[i:i + 3]:
                    xs.append(x)
                    ys.append(y)
        if not xs:
            return None
        left, top, _, _ = self.geometry()
        return min(xs) - left, min(ys) - top, max(xs) - left, max(ys) - top


@unittest.skipUnless(BIN and DATA and os.environ.get("DBUS_SESSION_BUS_ADDRESS"),
                     "needs the build's bin folder, the test data folder and a session bus")
class RemoteControl(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="vorlamp-mpris-")
        install_program(BIN, self.folder)
        # 300 Hz for 20 s, then 1200 Hz; the second file 600 Hz throughout.
        self.one = os.path.join(self.folder, "one.ogg")
        tone(self.one, "if(lt(t,20),300,1200)", 50,
             {"title": "Erste Spur", "artist": "Anna", "album": "Probe", "track": "3"})
        self.two = os.path.join(self.folder, "two.ogg")
        tone(self.two, "600", 50, {"title": "Zweite Spur", "artist": "Bert"})
        # 900 Hz, with a JPEG cover; a blank in the name tests the URI.
        self.cover = os.path.join(self.folder, "mit Bild.mp3")
        tone(self.cover, "900", 20, {"title": "Grüße aus Köln"},
             picture_from=os.path.join(DATA, "tags", "tone_id3v23_cover_id3v1.mp3"))
        self.runtime = runtime_folder(self.folder)
        self.xserver = Xserver()
        self.helpers = []
        self.player = None

    def tearDown(self):
        for process in self.helpers + ([self.player] if self.player else []):
            if process.poll() is None:
                process.send_signal(signal.SIGKILL)
                process.wait()
        self.xserver.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def file(self, name):
        return os.path.join(self.folder, name)

    def start(self, args, capture, extra_env=None):
        env = dict(os.environ)
        env.update(DISPLAY=self.xserver.name, QT_QPA_PLATFORM="xcb", SDL_AUDIODRIVER="disk",
                   SDL_DISKAUDIOFILE=capture, SDL_DISKAUDIODELAY="23",
                   XDG_CONFIG_HOME=self.file("unused-config"), XDG_RUNTIME_DIR=self.runtime,
                   ASAN_OPTIONS="detect_leaks=0")
        env.update(extra_env or {})
        self.log = self.file("player.log")
        with open(self.log, "ab") as log:
            self.player = subprocess.Popen([self.file("vorlamp")] + args, env=env, stdout=log,
                                           stderr=subprocess.STDOUT)

    def helper(self, args, output):
        with open(output, "wb") as out:
            process = subprocess.Popen(args, stdout=out, stderr=subprocess.DEVNULL)
        self.helpers.append(process)
        return process

    def status_is(self, expected):
        return ctl("status", check=False) == expected

    def metadata(self, key):
        return ctl("metadata", key, check=False).strip("'")  # object paths come quoted

    def test_commands_properties_and_signals(self):
        follow = self.file("status.txt")
        self.helper(["playerctl", "-p", "vorlamp", "--follow", "status"], follow)
        seeks = self.file("seeked.txt")
        self.helper(["dbus-monitor", "--session",
                     "type='signal',interface='org.mpris.MediaPlayer2.Player',member='Seeked'"], seeks)
        capture = Capture(self.file("played.raw"))
        self.start([self.two, self.one], capture.path)

        # The named files are sorted and the first one starts by itself.
        wait_for(lambda: self.status_is("Playing"), 30, "the player on the bus, playing")
        wait_for(lambda: self.metadata("xesam:title") == "Erste Spur", 10, "the first track's title")
        self.assertEqual(self.metadata("xesam:artist"), "Anna")
        self.assertEqual(self.metadata("xesam:album"), "Probe")
        self.assertEqual(self.metadata("xesam:trackNumber"), "3")
        self.assertEqual(self.metadata("xesam:url"), "file://" + urllib.parse.quote(self.one))
        self.assertAlmostEqual(int(self.metadata("mpris:length")) / 1e6, 50.0, delta=0.1)
        first_id = self.metadata("mpris:trackid")
        self.assertRegex(first_id, r"^/org/vorlamp/track/[A-Za-z0-9_]+$")
        self.assertEqual(self.metadata("mpris:artUrl"), "")
        self.assertIn("Erste Spur", ctl("metadata"))
        self.assertEqual(root_property("Identity"), ["variant", "Vorlamp"])
        self.assertEqual(root_property("DesktopEntry"), ["variant", "vorlamp"])
        self.assertEqual(root_property("SupportedUriSchemes"), ["variant", "array", "[", "file", "http", "]"])
        entry = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "desktop", "vorlamp.desktop")
        with open(entry, encoding="utf-8") as f:
            types = next(l for l in f.read().splitlines() if l.startswith("MimeType="))[len("MimeType="):]
        self.assertEqual(root_property("SupportedMimeTypes")[3:-1], [t for t in types.split(";") if t])
        self.assertEqual(root_property("CanQuit"), ["variant", "boolean", "true"])
        frequency, loud = capture.listen(capture.size())
        self.assertAlmostEqual(frequency, 300, delta=30)
        self.assertGreater(loud, 0.2)

        # Pause only pauses and Play only plays; play-pause toggles.
        for command, expected in (("pause", "Paused"), ("pause", "Paused"), ("play", "Playing"),
                                  ("play", "Playing"), ("play-pause", "Paused"), ("play-pause", "Playing")):
            ctl(command)
            self.assertEqual(ctl("status"), expected, command)
        ctl("pause")
        _, peak = capture.listen(capture.size())
        self.assertEqual(peak, 0.0)
        ctl("play")

        # The volume is the volume bar: half of it halves the output.
        ctl("volume", "0.5")
        self.assertAlmostEqual(float(ctl("volume")), 0.5, places=2)
        _, half = capture.listen(capture.size())
        self.assertAlmostEqual(half / loud, 0.5, delta=0.05)

        # Absolute and relative seeks, each answered by Seeked.
        ctl("position", "30")
        self.assertAlmostEqual(float(ctl("position")), 30.0, delta=2.0)
        frequency, _ = capture.listen(capture.size())
        self.assertAlmostEqual(frequency, 1200, delta=120)
        ctl("position", "15-")
        self.assertLess(float(ctl("position")), 20.0)
        frequency, _ = capture.listen(capture.size())
        self.assertAlmostEqual(frequency, 300, delta=30)
        ctl("position", "999")  # beyond the end: refused, nothing moves
        self.assertLess(float(ctl("position")), 20.0)

        ctl("next")
        wait_for(lambda: self.metadata("xesam:title") == "Zweite Spur", 10, "the second track's title")
        self.assertEqual(self.metadata("xesam:artist"), "Bert")
        second_id = self.metadata("mpris:trackid")
        self.assertRegex(second_id, r"^/org/vorlamp/track/[A-Za-z0-9_]+$")
        self.assertNotEqual(second_id, first_id)
        frequency, _ = capture.listen(capture.size())
        self.assertAlmostEqual(frequency, 600, delta=60)

        # Previous past the first two seconds starts the track again; right
        # after that it goes back to the track before.
        ctl("position", "10")
        ctl("previous")
        self.assertLess(float(ctl("position")), 5.0)
        self.assertEqual(self.metadata("xesam:title"), "Zweite Spur")
        ctl("previous")
        wait_for(lambda: self.metadata("xesam:title") == "Erste Spur", 10, "the first track again")
        self.assertEqual(self.metadata("mpris:trackid"), first_id)

        # Loop and shuffle share the one play mode.
        for command, value, loop, shuffle in (("loop", "Playlist", "Playlist", "Off"),
                                              ("shuffle", "On", "None", "On"),
                                              ("loop", "Track", "Track", "Off"),
                                              ("loop", "None", "None", "Off"),
                                              ("shuffle", "Off", "None", "Off"),
                                              ("loop", "Playlist", "Playlist", "Off")):
            ctl(command, value)
            self.assertEqual((ctl("loop"), ctl("shuffle")), (loop, shuffle), command + " " + value)

        ctl("stop")
        self.assertEqual(ctl("status"), "Stopped")
        _, peak = capture.listen(capture.size())
        self.assertEqual(peak, 0.0)

        # A file handed over by URI is appended, becomes current and plays;
        # its cover is offered as the file the window shows.
        ctl("open", "file://" + urllib.parse.quote(self.cover))
        wait_for(lambda: self.metadata("xesam:title") == "Grüße aus Köln", 20, "the opened file's title")
        wait_for(lambda: self.metadata("mpris:artUrl") != "", 5, "the cover's address")
        art = self.metadata("mpris:artUrl")
        self.assertTrue(art.startswith("file://"), art)
        with open(urllib.parse.unquote(art[len("file://"):]), "rb") as picture:
            self.assertEqual(picture.read(2), b"\xff\xd8")
        wait_for(lambda: self.status_is("Playing"), 10, "the opened file playing")
        frequency, _ = capture.listen(capture.size())
        self.assertAlmostEqual(frequency, 900, delta=90)
        cover_id = self.metadata("mpris:trackid")

        # A playlist opens in a tab of its own and plays from its first row.
        playlist = self.file("liste.m3u")
        with open(playlist, "w", encoding="utf-8") as f:
            f.write(self.one + "\n")
        ctl("open", playlist)
        wait_for(lambda: self.metadata("xesam:title") == "Erste Spur", 20, "the playlist's first track")
        self.assertNotEqual(self.metadata("mpris:trackid").rsplit("_", 1)[0], cover_id.rsplit("_", 1)[0])
        wait_for(lambda: self.status_is("Playing"), 10, "the playlist playing")

        # Quit closes the window as its close command does: everything is saved.
        subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.mpris.MediaPlayer2.vorlamp",
                        "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Quit"],
                       check=True, stdout=subprocess.DEVNULL, timeout=10)
        self.assertEqual(self.player.wait(20), 0)
        self.assertIn("Playmode=2", open(self.file("vorlamp.ini"), encoding="utf-8").read())
        tabset = open(self.file("tabset.xml"), encoding="utf-8").read()
        self.assertLess(tabset.index(self.two), tabset.index(self.cover))
        self.assertIn('name="liste"', tabset)
        with open(self.log, encoding="utf-8", errors="replace") as f:
            self.assertNotIn("runtime error", f.read())  # what the sanitizers report

        # Every change of the status was announced, in order.
        wait_for(lambda: open(follow).read().count("\n") >= 9, 5, "the announced status changes")
        states = [line for line in open(follow).read().splitlines() if line]
        while states and states[0] == "Stopped":
            states.pop(0)
        collapsed = [s for i, s in enumerate(states) if i == 0 or s != states[i - 1]]
        self.assertEqual(collapsed[:9], ["Playing", "Paused", "Playing", "Paused", "Playing", "Paused",
                                         "Playing", "Stopped", "Playing"])
        # Seeked follows every jump: the three seeks, and each track started
        # over or changed while playing (Next, Previous twice, the playlist).
        with open(seeks, encoding="utf-8") as f:
            positions = [int(p) for p in re.findall(r"int64 (\d+)", f.read())]
        self.assertEqual(len(positions), 7, positions)
        self.assertAlmostEqual(positions[0] / 1e6, 30.0, delta=2.0)
        self.assertLess(positions[1] / 1e6, 20.0)
        self.assertAlmostEqual(positions[3] / 1e6, 10.0, delta=2.0)
        self.assertEqual([positions[i] for i in (2, 4, 5, 6)], [0, 0, 0, 0])

    def test_changes_made_in_the_window_reach_the_remotes(self):
        monitor = Monitor(self.file("signals.txt"))
        self.helper(["dbus-monitor", "--session", "type='signal',path='/org/mpris/MediaPlayer2'"], monitor.path)
        self.start([self.one, self.two], self.file("played.raw"))
        wait_for(lambda: self.status_is("Playing"), 30, "the player on the bus, playing")
        window = Window(self.xserver.name)
        try:
            window.focus()

            # Space in the window, and play-pause from a remote, each announce the new status.
            for press, expected in ((lambda: window.key("space"), '"Paused"'),
                                    (lambda: window.key("space"), '"Playing"'),
                                    (lambda: ctl("play-pause"), '"Paused"'),
                                    (lambda: ctl("play-pause"), '"Playing"')):
                count = len(monitor.changed("PlaybackStatus"))
                press()
                wait_for(lambda: len(monitor.changed("PlaybackStatus")) > count, 10, "the status " + expected)
                self.assertEqual(monitor.changed("PlaybackStatus")[count], "string " + expected)

            # A remote's volume moves the window's volume bar: only a small
            # area at the right of the window changes (paused, so nothing else does).
            ctl("pause")
            time.sleep(0.5)
            before = window.picture()
            ctl("volume", "0.3")
            wait_for(lambda: "double 0.3" in monitor.changed("Volume"), 10, "the announced volume")
            time.sleep(0.5)
            box = window.changed_box(before, window.picture())
            self.assertIsNotNone(box, "the window did not change")
            width = window.geometry()[2]
            self.assertGreater(box[0], width // 2, box)
            self.assertLess(box[2] - box[0], 160, box)

            # A click on the seek bar, in the volume bar's row, seeks: remotes get Seeked.
            ctl("play")
            wait_for(lambda: self.status_is("Playing"), 10, "playing again")
            seeks = len(monitor.seeks())
            window.click(width // 3, (box[1] + box[3]) // 2)
            wait_for(lambda: len(monitor.seeks()) > seeks, 10, "Seeked after the seek bar")

            # Previous after two seconds starts the track again: Seeked to 0.
            wait_for(lambda: float(ctl("position")) > 2.5, 20, "two seconds into the track")
            seeks = len(monitor.seeks())
            window.focus()
            window.key("Left", "Alt_L")
            wait_for(lambda: len(monitor.seeks()) > seeks, 10, "Seeked after Previous")
            self.assertLess(monitor.seeks()[seeks], 1000000)
            self.assertEqual(self.metadata("xesam:title"), "Erste Spur")

            # Next in the window: remotes get the new track's Metadata.
            count = len(monitor.changed("Metadata"))
            window.key("Right", "Alt_L")
            wait_for(lambda: any("Zweite Spur" in m for m in monitor.changed("Metadata")[count:]), 10,
                     "the next track's Metadata")
        finally:
            window.close()

    def test_without_a_session_bus_the_player_plays_as_before(self):
        capture = Capture(self.file("played.raw"))
        self.start([self.two], capture.path, {"DBUS_SESSION_BUS_ADDRESS": "unix:path=" + self.file("no-bus")})
        wait_for(capture.sounding, 30, "sound")
        frequency, _ = capture.listen(capture.size())
        self.assertAlmostEqual(frequency, 600, delta=60)
        self.assertNotIn("vorlamp", subprocess.run(["playerctl", "-l"], stdout=subprocess.PIPE,
                                                   stderr=subprocess.DEVNULL, text=True, timeout=10).stdout)
        # SDL turns SIGTERM into a quit event the window does not look at.
        self.player.send_signal(signal.SIGKILL)
        self.player.wait(20)
        with open(self.log, encoding="utf-8", errors="replace") as f:
            log = f.read()
        self.assertNotIn("DBus", log)
        self.assertNotIn("D-Bus", log)


if __name__ == "__main__":
    unittest.main(verbosity=2)
