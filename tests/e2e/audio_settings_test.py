#!/usr/bin/env python3
"""The audio settings survive a close and a start of the real player.

Usage: dbus-run-session -- audio_settings_test.py BUILD_BIN_DIR

The player runs under Xvfb with SDL's disk audio driver, keeps its settings
beside itself, and is closed through its remote control (MPRIS Quit), as a
user closes it; the volume is read and set through MPRIS. Outside a session
bus the test is skipped.
"""

import configparser
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest


from e2e_support import Xserver, install_program, main_window_shown, runtime_folder, wait_for

BIN = sys.argv.pop(1) if len(sys.argv) > 1 else None


def ctl(*args):
    done = subprocess.run(["playerctl", "-p", "vorlamp"] + list(args), stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, timeout=10, text=True)
    return done.stdout.strip() if done.returncode == 0 else None



def volume_is(value):
    got = ctl("volume")
    return got is not None and abs(float(got) - value) < 0.005


@unittest.skipUnless(BIN and os.environ.get("DBUS_SESSION_BUS_ADDRESS"),
                     "needs the build's bin folder and a session bus")
class AudioSettingsKept(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="vorlamp-audio-")
        install_program(BIN, self.folder)
        self.runtime = runtime_folder(self.folder)
        self.ini = os.path.join(self.folder, "vorlamp.ini")
        self.xserver = Xserver()
        self.player = None

    def tearDown(self):
        if self.player and self.player.poll() is None:
            self.player.send_signal(signal.SIGKILL)
            self.player.wait()
        self.xserver.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    def start(self):
        env = dict(os.environ)
        env.update(DISPLAY=self.xserver.name, QT_QPA_PLATFORM="xcb", SDL_AUDIODRIVER="disk",
                   SDL_DISKAUDIOFILE=os.path.join(self.folder, "played.raw"),
                   XDG_CONFIG_HOME=os.path.join(self.folder, "unused-config"), XDG_RUNTIME_DIR=self.runtime,
                   ASAN_OPTIONS="detect_leaks=0")
        with open(os.path.join(self.folder, "player.log"), "ab") as log:
            self.player = subprocess.Popen([os.path.join(self.folder, "vorlamp")], env=env, stdout=log,
                                           stderr=subprocess.STDOUT)
        wait_for(lambda: ctl("status") is not None, 30, "the player on the bus")
        wait_for(lambda: main_window_shown(self.xserver.name), 30, "the main window")

    def close(self):
        # Quit closes the window as its close command does.
        subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.mpris.MediaPlayer2.vorlamp",
                        "/org/mpris/MediaPlayer2", "org.mpris.MediaPlayer2.Quit"],
                       check=True, stdout=subprocess.DEVNULL, timeout=10)
        self.assertEqual(self.player.wait(30), 0)

    def audio(self):
        ini = configparser.ConfigParser(interpolation=None)
        ini.optionxform = str
        ini.read(self.ini)
        return dict(ini["Audio"]) if ini.has_section("Audio") else {}

    def test_transition_loudness_and_volume_are_kept(self):
        # A first run without the section: today's behaviour, then the keys.
        self.start()
        wait_for(lambda: volume_is(1.0), 10, "the full volume of a first start")
        subprocess.run(["playerctl", "-p", "vorlamp", "volume", "0.35"], check=True, timeout=10)
        wait_for(lambda: volume_is(0.35), 10, "the volume set from outside")
        self.close()
        audio = self.audio()
        self.assertEqual(audio.get("Volume"), "35")
        self.assertEqual(audio.get("Crossfade"), "0")
        self.assertEqual(audio.get("ReplayGainMode"), "0")

        # A crossfade and loudness mode chosen in the settings dialog are in
        # the file as the dialog writes them; a start and a close keep them.
        with open(self.ini, encoding="utf-8") as f:
            text = f.read()
        for key, value in (("Crossfade", "1"), ("Overlap", "2500"), ("ReplayGainMode", "3"),
                           ("ReplayGainPreamp", "-4")):
            text = text.replace("%s=%s\n" % (key, audio[key]), "%s=%s\n" % (key, value))
        with open(self.ini, "w", encoding="utf-8") as f:
            f.write(text)
        self.start()
        wait_for(lambda: volume_is(0.35), 10, "the volume of the last run")
        self.close()
        audio = self.audio()
        self.assertEqual((audio.get("Crossfade"), audio.get("Overlap"), audio.get("ReplayGainMode"),
                          audio.get("ReplayGainPreamp"), audio.get("Volume")), ("1", "2500", "3", "-4", "35"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
