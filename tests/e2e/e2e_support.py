"""What the end-to-end tests share: bounded waits, a private X server, and a
copy of the program in a folder of its own (its files are written beside it)."""

import os
import shutil
import subprocess
import time


def wait_for(predicate, seconds, what):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if predicate():
            return
        time.sleep(0.05)
    raise AssertionError("timed out waiting for " + what)


def top_level_windows(d):
    """(window, name, viewable) of each top-level window of display d; a window
    that closes while it is being read (a message box going away) is passed over."""
    from Xlib import X, error
    for child in d.screen().root.query_tree().children:
        try:
            name = child.get_wm_name()
            viewable = child.get_attributes().map_state == X.IsViewable
        except error.BadWindow:
            continue
        if isinstance(name, bytes):
            name = name.decode("utf-8", "replace")
        yield child, name, viewable


def main_window_shown(display_name):
    """The player's window is mapped and its title can be read: the player has
    started, not only registered."""
    from Xlib import display
    d = display.Display(display_name)
    try:
        return any(title and title.startswith("Vorlamp") and viewable
                   for _, title, viewable in top_level_windows(d))
    finally:
        d.close()


def install_program(bin_folder, folder):
    """Copies the player into folder, with its decoder folder beside it."""
    shutil.copy2(os.path.join(bin_folder, "vorlamp"), folder)
    os.symlink(os.path.join(bin_folder, "decoder"), os.path.join(folder, "decoder"))


def runtime_folder(folder):
    """An owner-only runtime folder: the single-instance lock and the hand-over
    socket of a test's players meet no other player running here."""
    path = os.path.join(folder, "runtime")
    os.makedirs(path, mode=0o700, exist_ok=True)
    os.chmod(path, 0o700)
    return path


class Xserver:
    """Xvfb on the first free display. It never resets: by default the server
    resets when its last client leaves, and a player started in that moment
    cannot connect."""

    def __init__(self, size="1024x768"):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", size + "x24", "-nolisten", "tcp", "-noreset"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = b""
        with os.fdopen(read, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    raise AssertionError("Xvfb did not start")
                number += chunk
        self.name = ":" + number.decode().strip()

    def close(self):
        self.process.terminate()
        self.process.wait(10)
