#!/usr/bin/env python3
"""The real player killed and closed: what the background autosave keeps, and
the next start resuming where the last one left, read through the remote
control on a private session bus.

Usage: dbus-run-session -- autosave_resume_e2e_test.py BUILD_BIN_DIR

The player runs under Xvfb with SDL's disk audio driver. The tones it plays
are made by FFmpeg at the start of each test.
"""

import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

from Xlib import X, display, protocol

from e2e_support import Xserver, install_program, runtime_folder, top_level_windows, wait_for

BIN = sys.argv.pop(1) if len(sys.argv) > 1 else None


def tone(path, frequency, seconds, title):
    subprocess.run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi",
                    "-i", "sine=frequency=%d:sample_rate=44100:duration=%d" % (frequency, seconds),
                    "-ac", "2", "-c:a", "libvorbis", "-metadata", "title=" + title, path],
                   check=True, timeout=60)


def ctl(*args):
    done = subprocess.run(["playerctl", "-p", "vorlamp"] + list(args), stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=10, text=True)
    return done.stdout.strip() if done.returncode == 0 else None


def tabset_paths(path):
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as f:
        text = f.read()
    return [part.split('"')[0] for part in text.split(' path="')[1:]]


@unittest.skipUnless(BIN and os.environ.get("DBUS_SESSION_BUS_ADDRESS"),
                     "needs the build's bin folder and a session bus")
class AutosaveAndResume(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="vorlamp-resume-")
        install_program(BIN, self.folder)
        self.one = os.path.join(self.folder, "one.ogg")
        tone(self.one, 440, 20, "Eins")
        self.two = os.path.join(self.folder, "two.ogg")
        tone(self.two, 660, 20, "Zwei")
        self.xserver = Xserver()
        self.players = []

    def tearDown(self):
        for player in self.players:
            if player.poll() is None:
                player.send_signal(signal.SIGKILL)
                player.wait()
        self.xserver.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def file(self, name):
        return os.path.join(self.folder, name)

    def env(self, capture):
        env = dict(os.environ)
        env.update(DISPLAY=self.xserver.name, QT_QPA_PLATFORM="xcb", SDL_AUDIODRIVER="disk",
                   SDL_DISKAUDIOFILE=capture, SDL_DISKAUDIODELAY="23",
                   XDG_CONFIG_HOME=self.file("unused-config"), XDG_RUNTIME_DIR=runtime_folder(self.folder),
                   ASAN_OPTIONS="detect_leaks=0")
        return env

    def start(self, args, capture):
        with open(self.file("player.log"), "ab") as log:
            player = subprocess.Popen([self.file("vorlamp")] + args, env=self.env(capture), cwd=self.folder,
                                      stdout=log, stderr=subprocess.STDOUT)
        self.players.append(player)
        return player

    def close(self, player):
        """What a window manager sends when the user closes the window."""
        def main_window():
            d = display.Display(self.xserver.name)
            try:
                for child, name, viewable in top_level_windows(d):
                    if name and name.startswith("Vorlamp 0.") and viewable:
                        return child.id
            finally:
                d.close()
            return None
        wait_for(lambda: main_window() is not None, 20, "the main window")
        d = display.Display(self.xserver.name)
        try:
            window = d.create_resource_object("window", main_window())
            event = protocol.event.ClientMessage(
                window=window, client_type=d.intern_atom("WM_PROTOCOLS"),
                data=(32, [d.intern_atom("WM_DELETE_WINDOW"), X.CurrentTime, 0, 0, 0]))
            window.send_event(event, event_mask=X.NoEventMask)
            d.sync()
        finally:
            d.close()
        code = player.wait(30)
        with open(self.file("player.log"), "rb") as log:
            tail = log.read()[-3000:].decode("utf-8", "replace")
        self.assertEqual(code, 0, tail)

    def test_files_handed_over_survive_a_kill(self):
        first = self.start([], self.file("first.raw"))
        wait_for(lambda: ctl("status") is not None, 30, "the player on the bus")
        second = subprocess.run([self.file("vorlamp"), "one.ogg", "two.ogg"], cwd=self.folder,
                                env=self.env(self.file("second.raw")), timeout=20,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.assertEqual(second.returncode, 0, second.stdout)
        # Written a few seconds after the change, with no close to wait for.
        wait_for(lambda: tabset_paths(self.file("tabset.xml")) == [self.one, self.two], 30, "the autosave")
        first.send_signal(signal.SIGKILL)
        first.wait()

        again = self.start([], self.file("again.raw"))
        wait_for(lambda: ctl("status") is not None, 30, "the player on the bus again")
        # The handed-over files are back in their tab, the one that played (the
        # first of several handed over) current.
        wait_for(lambda: ctl("metadata", "xesam:title") == "Eins", 10, "the track that played")
        os.remove(self.file("tabset.xml"))
        self.close(again)
        self.assertEqual(tabset_paths(self.file("tabset.xml")), [self.one, self.two])

    def test_the_next_start_resumes_the_track_at_its_position(self):
        first = self.start([self.one, self.two], self.file("first.raw"))
        wait_for(lambda: ctl("status") == "Playing", 30, "playback")
        ctl("next")
        wait_for(lambda: ctl("metadata", "xesam:title") == "Zwei", 10, "the second track")

        readings = []

        def position_read():
            text = ctl("position")
            if text:
                readings.append(float(text))
            return bool(text)
        # Closed as five seconds are reached (a reading takes a moment).
        wait_for(lambda: position_read() and readings[-1] >= 4.8, 30, "five seconds of the second track")
        self.close(first)
        with open(self.file("tabset.xml"), encoding="utf-8") as f:
            saved = f.read()
        self.assertIn('resumeTrack="1"', saved)
        saved_ms = int(saved.split('resumePosition="')[1].split('"')[0])
        self.assertAlmostEqual(saved_ms / 1000, 5.0, delta=0.5)

        readings.clear()
        again = self.start([], self.file("again.raw"))
        wait_for(position_read, 30, "the player on the bus again")
        resumed = readings[0]
        self.assertEqual(ctl("metadata", "xesam:title"), "Zwei")
        self.assertEqual(ctl("status"), "Playing")
        # At five seconds, give or take half a second.
        self.assertGreaterEqual(resumed, 4.5)
        self.assertLessEqual(resumed, 5.5)
        self.close(again)


if __name__ == "__main__":
    unittest.main()
