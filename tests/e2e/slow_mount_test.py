#!/usr/bin/env python3
"""A file on a stuck mount does not freeze the real player.

Usage: dbus-run-session -- slow_mount_test.py BUILD_BIN_DIR BUILD_DATA_DIR

A folder is marked as a network mount through the player's test hook
(VORLAMP_TEST_SLOW_FOLDERS); in it, a named pipe called like an MP3 file
stands in for a file whose reads the system holds up, as a dead NFS server
does. While the player tries that file from a playlist, its remote-control
properties keep answering, Stop and Quit end at once though the opening
never returns, and a real file in the same folder plays and shows its tags.
Each read is bounded by a timeout that only tells a frozen window from a
live one. Outside a session bus the test is skipped.
"""

import errno
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

from e2e_support import Xserver, install_program, main_window_shown, runtime_folder, wait_for

BIN = sys.argv.pop(1) if len(sys.argv) > 1 else None
DATA = sys.argv.pop(1) if len(sys.argv) > 1 else None
READ_TIMEOUT = 2.0  # seconds: far above any live answer, far below a frozen window's
BUS_NAME = "org.mpris.MediaPlayer2.vorlamp"


def dbus(method, *args):
    """A call over the session bus: its reply, or None when none came within READ_TIMEOUT."""
    try:
        done = subprocess.run(["dbus-send", "--session", "--print-reply=literal",
                               "--reply-timeout=%d" % int(READ_TIMEOUT * 1000), "--dest=" + BUS_NAME,
                               "/org/mpris/MediaPlayer2", method] + list(args),
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=READ_TIMEOUT + 3)
    except subprocess.TimeoutExpired:
        return None
    return done.stdout.strip() if done.returncode == 0 else None


def prop(interface, name):
    return dbus("org.freedesktop.DBus.Properties.Get", "string:" + interface, "string:" + name)


def ctl(*args):
    return subprocess.run(["playerctl", "-p", "vorlamp"] + list(args), stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=10, text=True).stdout.strip()


class StuckFile:
    """A named pipe. hold() waits for the player to open it and becomes its
    silent writer, so the player's read waits for ever; release() lets it go."""

    def __init__(self, path):
        self.path = path
        os.mkfifo(path, 0o600)
        self.writer = None

    def hold(self):
        def reader_waits():
            try:
                self.writer = os.open(self.path, os.O_WRONLY | os.O_NONBLOCK)
                return True
            except OSError as e:
                if e.errno != errno.ENXIO:  # nobody has it open for reading yet
                    raise
                return False
        wait_for(reader_waits, 20, "the player opening the stuck file")

    def release(self):
        if self.writer is not None:
            os.close(self.writer)
            self.writer = None


@unittest.skipUnless(BIN and DATA and os.environ.get("DBUS_SESSION_BUS_ADDRESS"),
                     "needs the build's bin folder, the test data and a session bus")
class StuckMount(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="vorlamp-mount-")
        install_program(BIN, self.folder)
        self.runtime = runtime_folder(self.folder)
        self.mount = os.path.join(self.folder, "nfs")
        os.mkdir(self.mount)
        self.stuck = StuckFile(os.path.join(self.mount, "stuck.mp3"))
        self.xserver = Xserver()
        self.player = None

    def tearDown(self):
        if self.player and self.player.poll() is None:
            self.player.send_signal(signal.SIGKILL)
            self.player.wait()
        self.stuck.release()
        self.xserver.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def file(self, name):
        return os.path.join(self.folder, name)

    def start(self):
        env = dict(os.environ)
        env.update(DISPLAY=self.xserver.name, QT_QPA_PLATFORM="xcb", SDL_AUDIODRIVER="disk",
                   SDL_DISKAUDIOFILE=self.file("played.raw"), SDL_DISKAUDIODELAY="23",
                   XDG_CONFIG_HOME=self.file("config"), XDG_RUNTIME_DIR=self.runtime,
                   VORLAMP_TEST_SLOW_FOLDERS=self.mount, ASAN_OPTIONS="detect_leaks=0")
        self.log = self.file("player.log")
        with open(self.log, "ab") as log:
            self.player = subprocess.Popen([self.file("vorlamp")], env=env, stdout=log, stderr=subprocess.STDOUT)
        wait_for(lambda: prop("org.mpris.MediaPlayer2", "Identity") is not None, 30, "the player on the bus")
        wait_for(lambda: main_window_shown(self.xserver.name), 20, "the main window")

    def assert_answers_for(self, seconds):
        reads = [("org.mpris.MediaPlayer2.Player", "PlaybackStatus"),
                 ("org.mpris.MediaPlayer2.Player", "Metadata"),
                 ("org.mpris.MediaPlayer2.Player", "Position"),
                 ("org.mpris.MediaPlayer2", "Identity")]
        end = time.monotonic() + seconds
        n = 0
        while time.monotonic() < end:
            interface, name = reads[n % len(reads)]
            self.assertIsNotNone(prop(interface, name), "no answer to %s within %.0f s" % (name, READ_TIMEOUT))
            n += 1
            time.sleep(0.1)

    def test_a_stuck_file_leaves_the_player_answering_and_quitting(self):
        tagged = os.path.join(self.mount, "tagged.mp3")
        shutil.copy(os.path.join(DATA, "tags", "tone_id3v23_cover_id3v1.mp3"), tagged)
        playlist = self.file("list.m3u")
        with open(playlist, "w", encoding="utf-8") as f:
            f.write("%s\n%s\n" % (self.stuck.path, tagged))
        self.start()

        ctl("open", playlist)
        self.stuck.hold()
        self.assert_answers_for(3.0)
        self.assertEqual(ctl("status"), "Playing")  # as for an address: waiting for its first frames

        ctl("stop")
        wait_for(lambda: ctl("status") == "Stopped", 5, "Stop while the file is stuck")
        self.assert_answers_for(1.0)

        # The next track, a real file on the same mount, plays and shows its
        # tags, read off the window thread.
        ctl("next")
        ctl("play")
        wait_for(lambda: "tagged.mp3" in (prop("org.mpris.MediaPlayer2.Player", "Metadata") or ""), 20,
                 "the second track shown")
        wait_for(lambda: ctl("status") == "Playing", 20, "the second track playing")
        wait_for(lambda: ctl("metadata", "xesam:title") != "", 20, "the second track's tags")

        # The stuck file again, from a tab of its own, then Quit: the player
        # ends though the opening still waits in the system.
        ctl("open", playlist)
        wait_for(lambda: ctl("status") == "Playing", 20, "the stuck file tried again")
        self.assert_answers_for(1.0)
        dbus("org.mpris.MediaPlayer2.Quit")
        self.player.wait(15)
        with open(self.log, encoding="utf-8", errors="replace") as f:
            log = f.read()
        self.assertNotIn("runtime error", log)  # what the sanitizers report
        self.assertNotIn("ERROR: AddressSanitizer", log)


if __name__ == "__main__":
    unittest.main(verbosity=2)
