#!/usr/bin/env python3
"""The real player under Xvfb, with SDL's disk audio driver capturing what it plays.

Usage: player_e2e_test.py BUILD_BIN_DIR TEST_DATA_DIR

The program is copied into a fresh folder (its settings, tabset.xml and the
decoder folder live beside it), started with two files, closed through the
window manager's close request (WM_DELETE_WINDOW), and started again.
"""

import array
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from Xlib import X, display, protocol

from e2e_support import Xserver, install_program, runtime_folder, top_level_windows, wait_for

BIN = sys.argv.pop(1) if len(sys.argv) > 2 else None
DATA = sys.argv.pop(1) if len(sys.argv) > 1 else None
RATE = 44100


def floats(path):
    samples = array.array("f")
    with open(path, "rb") as f:
        data = f.read()
    samples.frombytes(data[: len(data) // 4 * 4])
    return samples


def decoded_start(path, seconds):
    """The file decoded by FFmpeg to the output format (float, stereo, 44100 Hz)."""
    raw = subprocess.run(
        ["ffmpeg", "-v", "error", "-i", path, "-t", str(seconds), "-f", "f32le", "-ac", "2", "-ar", str(RATE), "-"],
        check=True, stdout=subprocess.PIPE).stdout
    samples = array.array("f")
    samples.frombytes(raw)
    return samples


def top_windows(name):
    """The viewable top-level windows of the X server (no window manager runs)."""
    d = display.Display(name)
    try:
        return [c.id for c in d.screen().root.query_tree().children
                if c.get_attributes().map_state == X.IsViewable]
    finally:
        d.close()


def window_name(name, window_id):
    d = display.Display(name)
    try:
        value = d.create_resource_object("window", window_id).get_wm_name()
        return value.decode("utf-8", "replace") if isinstance(value, bytes) else value
    finally:
        d.close()


def close_window(name, window_id):
    """What a window manager sends when the user closes a window. The round
    trip before the connection closes matters: with only a flush before it,
    about one close request in four never reached a busy player (its reader
    thread and event loop sat idle), while with the round trip every one did."""
    d = display.Display(name)
    try:
        window = d.create_resource_object("window", window_id)
        event = protocol.event.ClientMessage(window=window, client_type=d.intern_atom("WM_PROTOCOLS"),
                                             data=(32, [d.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
        window.send_event(event, event_mask=X.NoEventMask)
        d.sync()
    finally:
        d.close()


class Player:
    def __init__(self, folder, xserver, args, capture, program=None, config_home=None):
        env = dict(os.environ)
        # The disk driver writes as fast as it can unless told the time one
        # 1024-frame buffer lasts.
        # A runtime folder of its own: the single-instance lock and the hand-over
        # socket of this test's players meet no other player running here.
        env.update(XDG_RUNTIME_DIR=runtime_folder(folder))
        env.update(DISPLAY=xserver.name, QT_QPA_PLATFORM="xcb", SDL_AUDIODRIVER="disk",
                   SDL_DISKAUDIOFILE=capture, SDL_DISKAUDIODELAY="23",
                   XDG_CONFIG_HOME=config_home or os.path.join(folder, "unused-config"),
                   ASAN_OPTIONS="detect_leaks=0")
        self.display = xserver.name
        self.log_path = os.path.join(folder, "player.log")
        self.log = open(self.log_path, "ab")
        self.process = subprocess.Popen([program or os.path.join(folder, "vorlamp")] + args, env=env,
                                        stdout=self.log, stderr=subprocess.STDOUT)

    def windows(self):
        d = display.Display(self.display)
        try:
            found = []
            for child, name, viewable in top_level_windows(d):
                # The main window, not a message box (captioned "Vorlamp" alone).
                if name and name.startswith("Vorlamp 0.") and viewable:
                    found.append(child.id)
            return found
        finally:
            d.close()

    def window(self):
        found = self.windows()
        return found[0] if found else None

    def request_close(self):
        """What a window manager sends when the user closes the window."""
        wait_for(lambda: self.window() is not None, 20, "the main window")
        close_window(self.display, self.window())

    def wait(self, seconds):
        """Waits for the end after a close request."""
        try:
            return self.process.wait(seconds)
        except subprocess.TimeoutExpired:
            self.process.send_signal(signal.SIGKILL)
            self.process.wait()
            with open(self.log_path, "rb") as log:
                tail = log.read()[-2000:].decode("utf-8", "replace")
            raise AssertionError("the player did not end after the close request; its output:\n" + tail)
        finally:
            self.log.close()


@unittest.skipUnless(BIN and DATA, "needs the build's bin folder and the test data folder")
class PlayerEndToEnd(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="vorlamp-e2e-")
        install_program(BIN, self.folder)
        self.a = shutil.copy(os.path.join(DATA, "audio", "long_a_154350.ogg"), os.path.join(self.folder, "a.ogg"))
        self.b = shutil.copy(os.path.join(DATA, "audio", "long_b_154350.ogg"), os.path.join(self.folder, "b.ogg"))
        self.xserver = Xserver()

    def tearDown(self):
        self.xserver.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def file(self, name):
        return os.path.join(self.folder, name)

    def test_plays_the_named_files_saves_at_close_and_restores(self):
        # The start as it is without resuming where the last run left.
        with open(self.file("vorlamp.ini"), "w", encoding="utf-8") as f:
            f.write("[Player]\nResumePlayback=0\n")
        capture = self.file("first.raw")
        player = Player(self.folder, self.xserver, [self.b, self.a], capture)

        # Playback starts with the first file of the sorted list; wait for a second of it.
        def heard(seconds):
            samples = floats(capture) if os.path.exists(capture) else array.array("f")
            first = next((i for i, v in enumerate(samples) if v != 0.0), None)
            return first is not None and len(samples) - first >= seconds * RATE * 2
        wait_for(lambda: heard(1.0), 30, "a second of sound")
        player.request_close()
        self.assertEqual(player.wait(20), 0)

        samples = floats(capture)
        first = next(i for i, v in enumerate(samples) if v != 0.0)
        expected = decoded_start(self.a, 1.0)
        # The device starts silent; the file's first non-zero sample is where
        # the capture's is. A start is ramped in over 5 ms against clicks.
        lead = next(i for i, v in enumerate(expected) if v != 0.0)
        ramp = 2 * RATE // 200
        got = samples[first - lead + ramp: first - lead + len(expected)]
        self.assertEqual(len(got), len(expected) - ramp)
        worst = max(abs(x - y) for x, y in zip(got, expected[ramp:]))
        self.assertLess(worst, 1e-4)

        ini = open(self.file("vorlamp.ini"), encoding="utf-8").read()
        for key in ("MainWidth=", "Playmode=0", "PlaylistCount=1", "SelectedTabIndex=0", "LoadPrevious=1",
                    "Language=\n"):
            self.assertIn(key, ini)
        self.assertEqual(ini.count("="), 40)
        tabset = open(self.file("tabset.xml"), encoding="utf-8").read()
        self.assertIn('name="Playlist01"', tabset)
        self.assertLess(tabset.index(self.a), tabset.index(self.b))

        # Started again without files: the tab comes back (and is saved again
        # at close), the stored play mode and geometry stay, and nothing plays.
        settings = ini.replace("Playmode=0", "Playmode=2")
        with open(self.file("vorlamp.ini"), "w", encoding="utf-8") as f:
            f.write(settings)
        second = Player(self.folder, self.xserver, [], self.file("second.raw"))
        wait_for(lambda: second.window() is not None, 20, "the main window")
        time.sleep(1.0)
        second.request_close()
        self.assertEqual(second.wait(20), 0)
        self.assertTrue(all(v == 0.0 for v in floats(self.file("second.raw"))))
        self.assertEqual(open(self.file("tabset.xml"), encoding="utf-8").read(), tabset)
        again = open(self.file("vorlamp.ini"), encoding="utf-8").read()
        self.assertIn("Playmode=2", again)
        for key in ("MainWidth", "MainHeight"):
            line = next(l for l in ini.splitlines() if l.startswith(key + "="))
            self.assertIn(line, again)

    def test_a_cue_sheet_plays_its_tracks_and_they_come_back_after_a_restart(self):
        cue = os.path.join(DATA, "cue")
        image = shutil.copy(os.path.join(cue, "image_29400.flac"), self.file("image_29400.flac"))
        sheet = shutil.copy(os.path.join(cue, "image_29400.cue"), self.file("album.cue"))
        capture = self.file("cue.raw")
        player = Player(self.folder, self.xserver, [sheet], capture)

        # Track 1, then tracks 2 and 3 each from its start, without a gap:
        # the whole image, sample for sample.
        expected = decoded_start(image, 1.0)
        self.assertEqual(len(expected), 29400 * 2)

        def first_sound(samples):
            return next((i for i, v in enumerate(samples) if v != 0.0), None)

        def heard_all():
            samples = floats(capture) if os.path.exists(capture) else array.array("f")
            first = first_sound(samples)
            return first is not None and len(samples) - first >= len(expected) + RATE
        wait_for(heard_all, 30, "the sheet's three tracks")
        player.request_close()
        self.assertEqual(player.wait(20), 0)

        samples = floats(capture)
        first = first_sound(samples)
        lead = first_sound(expected)
        ramp = 2 * RATE // 200
        start = first - lead
        got = samples[start + ramp: start + len(expected)]
        self.assertEqual(len(got), len(expected) - ramp)
        self.assertLess(max(abs(x - y) for x, y in zip(got, expected[ramp:])), 1e-4)
        self.assertTrue(all(v == 0.0 for v in samples[start + len(expected): start + len(expected) + RATE]))

        # One row per track, each with its part of the image.
        tabset = open(self.file("tabset.xml"), encoding="utf-8").read()
        self.assertEqual(tabset.count("<track "), 3)
        for title, part in (("Low", 'start="0" end="9996"'), ("Middle", 'start="9996" end="20580"'),
                            ("High", 'start="20580" end="-1"')):
            self.assertIn('title="%s"' % title, tabset)
            self.assertIn(part + ' sheet="%s"' % sheet, tabset)
        self.assertIn('path="%s"' % image, tabset)
        self.assertNotIn('path="%s"' % sheet, tabset)

        # Started again: the same rows with the same parts.
        second = Player(self.folder, self.xserver, [], self.file("second.raw"))
        wait_for(lambda: second.window() is not None, 20, "the main window")
        time.sleep(1.0)
        second.request_close()
        self.assertEqual(second.wait(20), 0)
        self.assertEqual(open(self.file("tabset.xml"), encoding="utf-8").read(), tabset)

    def test_a_second_start_hands_its_files_over_and_ends(self):
        first = Player(self.folder, self.xserver, [self.a], self.file("first.raw"))
        wait_for(lambda: first.window() is not None, 20, "the main window")
        time.sleep(0.5)
        env = dict(os.environ, DISPLAY=self.xserver.name, ASAN_OPTIONS="detect_leaks=0", SDL_AUDIODRIVER="dummy",
                   XDG_RUNTIME_DIR=runtime_folder(self.folder))
        started = time.monotonic()
        second = subprocess.run([self.file("vorlamp"), "b.ogg"], cwd=self.folder, env=env, timeout=10,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        took = time.monotonic() - started
        self.assertEqual(second.returncode, 0, second.stdout)
        self.assertLess(took, 3.0)
        self.assertEqual(len(first.windows()), 1)
        # The running player appended it; the tabset written at close shows it.
        time.sleep(1.0)
        first.request_close()
        self.assertEqual(first.wait(20), 0)
        tabset = open(self.file("tabset.xml"), encoding="utf-8").read()
        self.assertIn(self.a, tabset)
        self.assertIn(self.b, tabset)

    def test_an_installed_player_keeps_its_files_in_the_user_folder(self):
        prefix = self.file("prefix")
        subprocess.run(["cmake", "--install", os.path.dirname(BIN), "--prefix", prefix], check=True,
                       stdout=subprocess.DEVNULL)
        programs = os.path.join(prefix, "lib", "vorlamp")
        config = self.file("config")
        capture = self.file("installed.raw")
        player = Player(self.folder, self.xserver, [self.a], capture,
                        program=os.path.join(prefix, "bin", "vorlamp"), config_home=config)
        wait_for(lambda: os.path.exists(capture) and any(floats(capture)), 30, "sound from the installed player")
        player.request_close()
        self.assertEqual(player.wait(20), 0)
        # Even where the program folder is writable (a root install), nothing lands there.
        for name in ("vorlamp.ini", "tabset.xml"):
            self.assertTrue(os.path.exists(os.path.join(config, "vorlamp", name)), name)
            self.assertFalse(os.path.exists(os.path.join(programs, name)), name)

    def test_a_foreign_tabset_is_kept_aside_not_overwritten(self):
        foreign = ('<?xml version="1.0"?>\n<tabs><tab name="Keep"><track path="%s" track="1" '
                   'playtimeseconds="3"/></tab></tabs>\n' % self.a)
        with open(self.file("tabset.xml"), "w", encoding="utf-8") as f:
            f.write(foreign)
        player = Player(self.folder, self.xserver, [], self.file("foreign.raw"))
        # The error box says where the file went.
        wait_for(lambda: any(window_name(self.xserver.name, w) == "Vorlamp" for w in top_windows(self.xserver.name)),
                 20, "the error box")
        self.assertEqual(open(self.file("tabset.xml.bad"), encoding="utf-8").read(), foreign)
        box = next(w for w in top_windows(self.xserver.name) if window_name(self.xserver.name, w) == "Vorlamp")
        close_window(self.xserver.name, box)
        player.request_close()
        self.assertEqual(player.wait(20), 0)
        # The user's file survived the close, and this program's own tabset took its place.
        self.assertEqual(open(self.file("tabset.xml.bad"), encoding="utf-8").read(), foreign)
        self.assertIn('Client="Vorlamp"', open(self.file("tabset.xml"), encoding="utf-8").read())

    def test_the_caption_is_exactly_the_windows_own_text(self):
        player = Player(self.folder, self.xserver, [], self.file("caption.raw"))
        wait_for(lambda: player.window() is not None, 20, "the main window")
        caption = "Vorlamp 0.76 [https://vorlamp.example] --- vorud20071229"
        d = display.Display(self.xserver.name)
        try:
            window = d.create_resource_object("window", player.window())
            net_name = window.get_full_property(d.intern_atom("_NET_WM_NAME"), d.intern_atom("UTF8_STRING"))
            self.assertEqual(net_name.value.decode("utf-8"), caption)
            wm_name = window.get_wm_name()
            self.assertEqual(wm_name.decode() if isinstance(wm_name, bytes) else wm_name, caption)
        finally:
            d.close()
        player.request_close()
        self.assertEqual(player.wait(20), 0)

    def test_ends_when_the_system_asks_it_to(self):
        player = Player(self.folder, self.xserver, [self.a], self.file("term.raw"))
        wait_for(lambda: player.window() is not None, 20, "the main window")
        player.process.send_signal(signal.SIGTERM)
        try:
            code = player.process.wait(10)
        finally:
            player.log.close()
        self.assertEqual(code, -signal.SIGTERM)


if __name__ == "__main__":
    unittest.main(verbosity=2)
