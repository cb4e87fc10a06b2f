#!/usr/bin/env python3
"""A stream address that trickles in does not freeze the real player.

Usage: dbus-run-session -- slow_stream_test.py BUILD_BIN_DIR

A loopback server in the test sends the HTTP header and then one byte every
two seconds. While the player tries that address from a playlist tab, its
remote-control properties and its window keep answering; Stop ends the
attempt and the server sees the connection closed. Each read is bounded by a
generous timeout that only tells a frozen window from a live one; the worst
read time is printed as a figure, not asserted. Outside a session bus the
test is skipped.
"""

import os
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest

from e2e_support import Xserver, install_program, main_window_shown, runtime_folder, wait_for

BIN = sys.argv.pop(1) if len(sys.argv) > 1 else None
READ_TIMEOUT = 2.0  # seconds: far above any live answer, far below a frozen window's
TRICKLE_GAP = 2.0


class TrickleServer:
    """Answers every connection with an HTTP header, then one byte every
    TRICKLE_GAP seconds; notes when each connection was opened and when the
    peer closed it."""

    def __init__(self):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(8)
        self.port = self.listener.getsockname()[1]
        self.lock = threading.Lock()
        self.opened = []  # monotonic times
        self.closed = []
        self.stopping = False
        self.threads = [threading.Thread(target=self.accept, daemon=True)]
        self.threads[0].start()

    def accept(self):
        while not self.stopping:
            ready, _, _ = select.select([self.listener], [], [], 0.2)
            if not ready:
                continue
            try:
                peer, _ = self.listener.accept()
            except OSError:
                return
            with self.lock:
                self.opened.append(time.monotonic())
            thread = threading.Thread(target=self.serve, args=(peer,), daemon=True)
            self.threads.append(thread)
            thread.start()

    def serve(self, peer):
        try:
            request = b""
            while b"\r\n\r\n" not in request and len(request) < 65536:
                ready, _, _ = select.select([peer], [], [], 10)
                chunk = peer.recv(4096) if ready else b""
                if not chunk:
                    return
                request += chunk
            peer.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: audio/mpeg\r\n\r\n")
            next_byte = time.monotonic()
            while not self.stopping:
                # Readable means the peer closed (or sent more, which it does not).
                ready, _, _ = select.select([peer], [], [], 0.05)
                if ready and not peer.recv(4096):
                    return
                if time.monotonic() >= next_byte:
                    peer.sendall(b"\xff")
                    next_byte += TRICKLE_GAP
        except OSError:
            return
        finally:
            with self.lock:
                self.closed.append(time.monotonic())
            peer.close()

    def counts(self):
        with self.lock:
            return len(self.opened), len(self.closed)

    def close(self):
        self.stopping = True
        self.listener.close()
        for thread in self.threads:
            thread.join(5)


def dbus_get(interface, name):
    """A property read over the session bus: (seconds it took, reply), or
    (None, None) when no reply came within READ_TIMEOUT."""
    start = time.monotonic()
    try:
        done = subprocess.run(["dbus-send", "--session", "--print-reply=literal",
                               "--reply-timeout=%d" % int(READ_TIMEOUT * 1000),
                               "--dest=org.mpris.MediaPlayer2.vorlamp", "/org/mpris/MediaPlayer2",
                               "org.freedesktop.DBus.Properties.Get", "string:" + interface, "string:" + name],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=READ_TIMEOUT + 3)
    except subprocess.TimeoutExpired:
        return None, None
    took = time.monotonic() - start
    if done.returncode != 0:
        return None, done.stderr.strip()
    return took, done.stdout.strip()


def ctl(*args):
    return subprocess.run(["playerctl", "-p", "vorlamp"] + list(args), stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=10, text=True).stdout.strip()



@unittest.skipUnless(BIN and os.environ.get("DBUS_SESSION_BUS_ADDRESS"),
                     "needs the build's bin folder and a session bus")
class TrickledStream(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="vorlamp-slow-")
        install_program(BIN, self.folder)
        self.runtime = runtime_folder(self.folder)
        self.server = TrickleServer()
        self.xserver = Xserver()
        self.player = None

    def tearDown(self):
        if self.player and self.player.poll() is None:
            self.player.send_signal(signal.SIGKILL)
            self.player.wait()
        self.server.close()
        self.xserver.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def file(self, name):
        return os.path.join(self.folder, name)

    def start(self, args):
        env = dict(os.environ)
        env.update(DISPLAY=self.xserver.name, QT_QPA_PLATFORM="xcb", SDL_AUDIODRIVER="disk",
                   SDL_DISKAUDIOFILE=self.file("played.raw"), SDL_DISKAUDIODELAY="23",
                   XDG_CONFIG_HOME=self.file("unused-config"), XDG_RUNTIME_DIR=self.runtime,
                   ASAN_OPTIONS="detect_leaks=0")
        self.log = self.file("player.log")
        with open(self.log, "ab") as log:
            self.player = subprocess.Popen([self.file("vorlamp")] + args, env=env, stdout=log,
                                           stderr=subprocess.STDOUT)

    def read_while_trickling(self, seconds):
        """Reads properties for `seconds`; returns the read times. Fails on the
        first read that gets no answer."""
        reads = [("org.mpris.MediaPlayer2.Player", "PlaybackStatus"),
                 ("org.mpris.MediaPlayer2.Player", "Metadata"),
                 ("org.mpris.MediaPlayer2.Player", "Position"),
                 ("org.mpris.MediaPlayer2", "Identity")]
        times = []
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            interface, name = reads[len(times) % len(reads)]
            took, reply = dbus_get(interface, name)
            self.assertIsNotNone(took, "no answer to %s within %.0f s: %s" % (name, READ_TIMEOUT, reply))
            times.append(took)
            time.sleep(0.1)
        return times

    def test_a_trickling_address_leaves_the_window_and_the_remote_answering(self):
        address = "http://127.0.0.1:%d/radio.mp3" % self.server.port
        playlist = self.file("radio.m3u")
        with open(playlist, "w", encoding="utf-8") as f:
            f.write("#EXTM3U\n#EXTINF:-1,Radio Tröpfchen\n%s\n" % address)

        self.start([])
        wait_for(lambda: dbus_get("org.mpris.MediaPlayer2", "Identity")[0] is not None, 30, "the player on the bus")
        wait_for(lambda: main_window_shown(self.xserver.name), 20, "the main window")

        # The same reads with nothing being opened, for comparison.
        idle = self.read_while_trickling(2.0)

        # The playlist opens in a tab of its own and its address is tried.
        ctl("open", playlist)
        wait_for(lambda: self.server.counts()[0] >= 1, 20, "the player connecting to the address")
        opened = self.server.counts()[0]

        # A few trickled bytes in, well before the player's open deadline
        # (10 s): the remote and the window answer throughout.
        times = self.read_while_trickling(4.0)
        self.assertTrue(main_window_shown(self.xserver.name))
        self.assertEqual(self.server.counts(), (opened, 0), "the attempt is still open while reading")
        # The window thread serves volume changes too; one comes back as set.
        ctl("volume", "0.4")
        took, reply = dbus_get("org.mpris.MediaPlayer2.Player", "Volume")
        self.assertIsNotNone(took, reply)
        self.assertIn("0.4", reply)
        for what, t in (("idle", idle), ("while the address trickles", times)):
            print("property reads %s (dbus-send's start included): %d, worst %.0f ms, median %.0f ms"
                  % (what, len(t), max(t) * 1000, sorted(t)[len(t) // 2] * 1000), file=sys.stderr)

        # Stop ends the attempt: the server sees the connection closed (the
        # bound only tells "closed by Stop" from "left open until the deadline").
        ctl("stop")
        wait_for(lambda: self.server.counts()[1] >= opened, 2.5, "the connection closed after Stop")
        self.assertEqual(ctl("status"), "Stopped")
        # And nothing tries the address again by itself.
        time.sleep(TRICKLE_GAP)
        self.assertEqual(self.server.counts()[0], opened)

        took, _ = dbus_get("org.mpris.MediaPlayer2.Player", "PlaybackStatus")
        self.assertIsNotNone(took)
        self.player.send_signal(signal.SIGKILL)
        self.player.wait(20)
        with open(self.log, encoding="utf-8", errors="replace") as f:
            self.assertNotIn("runtime error", f.read())  # what the sanitizers report


if __name__ == "__main__":
    unittest.main(verbosity=2)
