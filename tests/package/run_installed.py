#!/usr/bin/env python3
"""Runs the installed player as the calling user, the way a user starts it:
/usr/bin/vorlamp with a file named on its command line, under Xvfb, with SDL's
disk driver capturing what it plays. It closes the window as a window manager
does and checks that the settings and the tabset went to the user's folder.

Usage: run_installed.py FILE   (exit status 0 when all checks hold)
"""
import os
import sys
import tempfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "e2e"))
audio = os.path.abspath(sys.argv[1])
sys.argv = sys.argv[:1]  # the imported test module reads its own arguments
from e2e_support import Xserver, wait_for  # noqa: E402
from player_e2e_test import Player, floats  # noqa: E402

config = os.path.join(os.path.expanduser("~"), ".config")
folder = tempfile.mkdtemp(prefix="vorlamp-installed-")
capture = os.path.join(folder, "capture.raw")
xserver = Xserver()
try:
    player = Player(folder, xserver, [audio], capture, program="/usr/bin/vorlamp", config_home=config)
    wait_for(lambda: os.path.exists(capture) and any(floats(capture)), 30, "sound from /usr/bin/vorlamp")
    print("played", len(floats(capture)) // 2, "frames of", audio)
    player.request_close()
    code = player.wait(20)
finally:
    xserver.close()

failures = [] if code == 0 else ["exit status %d" % code]
for name in ("vorlamp.ini", "tabset.xml"):
    if not os.path.exists(os.path.join(config, "vorlamp", name)):
        failures.append(name + " is not in " + os.path.join(config, "vorlamp"))
    if os.path.exists(os.path.join("/usr/lib/vorlamp", name)):
        failures.append(name + " was written into /usr/lib/vorlamp")
print("\n".join(failures) or "settings and tabset are in " + os.path.join(config, "vorlamp"))
sys.exit(1 if failures else 0)
