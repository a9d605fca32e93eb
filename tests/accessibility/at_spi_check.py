#!/usr/bin/python3
"""tivola as a screen reader sees it over AT-SPI.

Run inside a private session bus (dbus-run-session). Starts a private Xvfb, at-spi2-core's bus
launcher and tivola in a scratch data directory, then reads through pyatspi: the main window's
text against ANSAGE.TXT, the text after EREIGNIS.DAT changed and the window was drawn again, the
editor's field names, the ALARM dialog's texts and a box's. Everything it started is ended at the
close.

Usage: at_spi_check.py TIVOLA
"""

import datetime
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def wait_for(what, probe, timeout=20.0):
    end = time.monotonic() + timeout
    context = GLib.MainContext.default()
    while True:
        # The events the listeners wait for arrive through GLib's loop.
        while context.iteration(False):
            pass
        try:
            found = probe()
        except GLib.Error:
            found = None
        if found:
            return found
        if time.monotonic() > end:
            fail("timed out waiting for " + what)
        time.sleep(0.1)


def event_line(month, day, year, occasion, name):
    return ("%02d %02d %-4s %-32s %-36s\r\n" % (month, day, year, occasion, name)).encode("cp1252")


def announcement_text(directory):
    with open(os.path.join(directory, "ANSAGE.TXT"), "rb") as f:
        data = f.read().decode("cp1252")
    lines = data.replace("\r\n", "\n")
    return lines[:-1] if lines.endswith("\n") else lines


def children(node):
    try:
        return [node.get_child_at_index(i) for i in range(node.get_child_count())]
    except GLib.Error:
        return []


def walk(node, depth=0):
    if node is None or depth > 30:
        return
    yield node
    for child in children(node):
        yield from walk(child, depth + 1)


def find(root, predicate):
    for node in walk(root):
        try:
            if predicate(node):
                return node
        except GLib.Error:
            continue
    return None


def role(node):
    return node.get_role_name()


def whole_text(node):
    text = node.get_text_iface()
    if text is None:
        return None
    return text.get_text(0, text.get_character_count())


def press(node):
    """Does the node's first action. A modal dialog it opens runs its own loop inside Qt's reply to
    the call, so the reply may come only when the dialog closes: a late reply is no failure."""
    try:
        node.do_action(0)
    except GLib.Error:
        pass


def menu_item(app, name):
    return find(app, lambda n: role(n) == "menu item" and n.get_name().replace("&", "") == name)


def application(pid):
    desktop = Atspi.get_desktop(0)
    for app in children(desktop):
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except GLib.Error:
            continue
    return None


def dialog_gone(app, box):
    return find(app, lambda n: n == box) is None


def x_accepts(number):
    """Whether the X server of display :number takes a connection on its socket, within 5 s."""
    path = "/tmp/.X11-unix/X" + number
    deadline = time.monotonic() + 5
    while time.monotonic() < deadline:
        probe = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            probe.connect(path)
            return True
        except OSError:
            time.sleep(0.05)
        finally:
            probe.close()
    return False


def main():
    tivola = sys.argv[1]
    scratch = tempfile.mkdtemp(prefix="jb-atspi-")
    started = []

    def start(args, **kwargs):
        process = subprocess.Popen(args, start_new_session=True, **kwargs)
        started.append(process)
        return process

    try:
        # A display number of its own: Xvfb picks a free one and writes it to the pipe. Another
        # X server of a test running beside this one may end meanwhile and take a socket of that
        # number with it, so the display counts only once a client can connect to it.
        number = ""
        for _ in range(3):
            read_end, write_end = os.pipe()
            xvfb = start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                          "-nolisten", "tcp"], pass_fds=(write_end,), stderr=subprocess.DEVNULL)
            os.close(write_end)
            with os.fdopen(read_end) as pipe:
                number = pipe.readline().strip()
            if number and x_accepts(number):
                break
            xvfb.kill()
            number = ""
        if not number:
            fail("Xvfb did not start")
        env = dict(os.environ)
        env["DISPLAY"] = ":" + number
        os.environ["DISPLAY"] = env["DISPLAY"]

        start(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"], env=env)

        today = datetime.date.today()
        data = os.path.join(scratch, "data")
        os.mkdir(data)
        home = os.path.join(scratch, "home")
        runtime = os.path.join(scratch, "run")
        os.mkdir(home)
        os.mkdir(runtime, 0o700)
        with open(os.path.join(data, "EREIGNIS.DAT"), "wb") as f:
            f.write(event_line(today.month, today.day, "1980", "Geburtstag", "Anna Lange"))
        env.update({
            "QT_ACCESSIBILITY": "1",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_QPA_PLATFORM": "xcb",
            "SDL_AUDIODRIVER": "dummy",
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, ".config"),
            "XDG_RUNTIME_DIR": runtime,
        })
        # libxkbcommon-x11 copies the keymap's names with strndup from buffers that are not
        # terminated, as strndup allows; the sanitizer build's strict string check reports that.
        if env.get("ASAN_OPTIONS"):
            env["ASAN_OPTIONS"] += ":strict_string_checks=0"
        # A start that found no display (its server gone in the meantime: see above) ends at
        # once; it is tried again rather than waited for.
        for _ in range(3):
            program = start([tivola], cwd=data, env=env)
            app = wait_for("tivola on the AT-SPI bus",
                           lambda: application(program.pid) or program.poll() is not None)
            if app is not True:
                break
        if app is True:
            fail("tivola ended at once, with %d" % program.returncode)
        view = wait_for("the announcement",
                        lambda: find(app, lambda n: n.get_name() == "Ansage"
                                     and role(n) == "label"))
        expected = announcement_text(data)
        if "Anna Lange" not in expected:
            fail("ANSAGE.TXT does not name the event: " + expected)
        got = wait_for("the announcement's text", lambda: whole_text(view))
        if got != expected:
            fail("the window's text %r is not ANSAGE.TXT's %r" % (got, expected))
        if not view.get_description():
            fail("the announcement has no description")

        # The ALARM box: its texts, then cancelled; the window comes back and is drawn anew from
        # the EREIGNIS.DAT changed meanwhile.
        with open(os.path.join(data, "EREIGNIS.DAT"), "ab") as f:
            f.write(event_line(today.month, today.day, "1990", "Geburtstag", "Bernd Kurz"))
        inserted = []

        def on_text_changed(event):
            if event.source == view:
                inserted.append(event.any_data)

        listener = Atspi.EventListener.new(on_text_changed)
        listener.register("object:text-changed:insert")
        time.sleep(0.6)  # older than a fresh picture, so that the return repaints
        press(wait_for("the menu item Alarmzeit", lambda: menu_item(app, "Alarmzeit")))
        alarm = wait_for("the ALARM box", lambda: find(app, lambda n: role(n) == "dialog"
                                                       and n.get_name() == "DIALOG_1"))
        prompt = "Anzahl Tage vor und nach einem Ereignis"
        labels = [n.get_name() for n in walk(alarm) if role(n) == "label"]
        if prompt not in labels:
            fail("the ALARM box reads %r" % labels)
        fields = [n.get_name() for n in walk(alarm) if role(n) == "text"]
        if fields != [prompt]:
            fail("the ALARM box's field is named %r" % fields)
        press(wait_for("the ALARM box's Cancel",
                       lambda: find(alarm, lambda n: role(n) == "push button"
                                    and n.get_name() == "Cancel")))
        changed = wait_for("the new text",
                           lambda: "Bernd Kurz" in (whole_text(view) or "") and whole_text(view))
        if changed != announcement_text(data):
            fail("after the change the window's text %r is not ANSAGE.TXT's" % changed)
        # The reader is told, not only able to ask again.
        wait_for("the text's change event", lambda: any("Bernd Kurz" in t for t in inserted))
        listener.deregister("object:text-changed:insert")

        # The editor: its fields by name, then cancelled.
        press(wait_for("the menu item Neu", lambda: menu_item(app, "Neu")))
        editor = wait_for("the editor", lambda: find(app, lambda n: role(n) == "dialog"
                                                     and n.get_name() == "Ereignisse"))
        names = sorted(n.get_name() for n in walk(editor) if role(n) == "text")
        if names != ["Datum", "Ereignis", "Name"]:
            fail("the editor's fields are named %r" % names)
        press(wait_for("the editor's Abbrechen",
                       lambda: find(editor, lambda n: role(n) == "push button"
                                    and n.get_name().replace("&", "") == "Abbrechen")))

        # A box: "Ende" with an event announced asks first; its text read, then answered No.
        press(wait_for("the menu item Ende", lambda: menu_item(app, "Ende")))
        question = "Wirklich beenden ?"
        box = wait_for("the box", lambda: find(
            app, lambda n: role(n) in ("alert", "dialog")
            and any(c.get_name() == question for c in walk(n) if role(c) == "label")))
        buttons = [n for n in walk(box) if role(n) == "push button"]
        no = [b for b in buttons if b.get_name().replace("&", "") in ("No", "Nein")]
        if not no:
            fail("the box's buttons read %r" % [b.get_name() for b in buttons])
        press(no[0])
        wait_for("the box to close", lambda: dialog_gone(app, box))
        if program.poll() is not None:
            fail("No to the box ended the program")
        print("ok")
    finally:
        for process in reversed(started):
            try:
                os.killpg(process.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
        for process in reversed(started):
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    Atspi.set_timeout(2000, 5000)
    main()
