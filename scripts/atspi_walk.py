#!/usr/bin/python3
"""Prints what a screen reader gets from a running Tovu over AT-SPI.

Run by scripts/atspi-walk.sh, inside a D-Bus session with the accessibility bus up. It finds the
application, prints its tree (role, name, description, text, states, relations, interfaces of every
object), then works the window the way a screen-reader user would (Run, a failing pass, the same
failure again, a good pass, Stop, then Tab through the window), printing what each step sends: the
announcements (notifications shown), name and description changes and focus. After each tree it
names any object without a name and any name shared by two objects other than a label and the box
it labels.

Usage: atspi_walk.py MEAS_DIR [--first-start] [--app NAME] [--timeout SECONDS]
MEAS_DIR is the Meas.txt directory of the running Tovu; the walk rewrites Meas.txt there. With
--first-start (Tovu started without settings) it only presses Run and Stop.
"""
import argparse
import os
import subprocess
import sys
import time

import pyatspi
from gi.repository import GLib

GOOD_READING = "2,1234567890,12.5,-2.5\n"
BAD_READING = "2,1234567890,12.5,abc\n"


def pump(seconds):
    """Lets AT-SPI events arrive for `seconds`."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if not context.iteration(False):
            time.sleep(0.02)


def find_app(name, timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            if app is not None and (app.name or "").lower() == name.lower() and app.childCount > 0:
                return app
        pump(0.2)
    return None


def state_names(acc):
    return sorted(pyatspi.stateToString(s) for s in acc.getState().getStates())


RELATION_NAMES = {getattr(pyatspi, n): n[len("RELATION_"):].lower().replace("_", "-")
                  for n in dir(pyatspi) if n.startswith("RELATION_") and isinstance(getattr(pyatspi, n), int)}


def relation_texts(acc):
    out = []
    for rel in acc.getRelationSet():
        kind = RELATION_NAMES.get(rel.getRelationType(), str(rel.getRelationType()))
        targets = [rel.getTarget(i) for i in range(rel.getNTargets())]
        out.append("%s %s" % (kind, ", ".join('"%s"' % (t.name if t else "?") for t in targets)))
    return out


def text_of(acc):
    try:
        text = acc.queryText()
    except NotImplementedError:
        return None
    return text.getText(0, text.characterCount)


def line(acc):
    """One object as a line: role, "name", the rest in brackets."""
    parts = ['%s "%s"' % (acc.getRoleName(), acc.name)]
    if acc.description:
        parts.append('description "%s"' % acc.description)
    shown = text_of(acc)
    if shown is not None and shown != acc.name:
        parts.append('text "%s"' % shown)
    parts.append("states: " + ", ".join(state_names(acc)))
    relations = relation_texts(acc)
    if relations:
        parts.append("relations: " + "; ".join(relations))
    parts.append("interfaces: " + " ".join(i for i in acc.get_interfaces() if i not in ("Accessible", "Collection")))
    return " | ".join(parts)


def walk(acc, depth=0, out=None):
    if out is None:
        out = []
    print("  " * depth + line(acc))
    out.append(acc)
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None:
            walk(child, depth + 1, out)
    return out


def check_names(objects):
    """Objects without a name, and names shared by objects that are not one label and the control it labels."""
    by_name = {}
    problems = []
    for acc in objects:
        if acc.getRole() == pyatspi.ROLE_APPLICATION:
            continue
        if not acc.name:
            problems.append("a %s has no name" % acc.getRoleName())
        by_name.setdefault(acc.name, []).append(acc)
    for name, group in sorted(by_name.items()):
        if len(group) < 2:
            continue
        labels = [a for a in group if a.getRole() == pyatspi.ROLE_LABEL]
        others = [a for a in group if a.getRole() != pyatspi.ROLE_LABEL]
        labelled = len(labels) == 1 and len(others) == 1 and any(
            rel.getRelationType() == pyatspi.RELATION_LABEL_FOR and rel.getTarget(0) == others[0]
            for rel in labels[0].getRelationSet())
        if not labelled:
            problems.append('"%s" is shared by %s' % (name, ", ".join(a.getRoleName() for a in group)))
    return problems


class Events:
    """What the application sends, kept step by step."""

    KINDS = ["object:state-changed:showing", "object:state-changed:focused", "object:property-change:accessible-name",
             "object:property-change:accessible-description", "object:announcement"]

    def __init__(self, app):
        self.app = app
        self.seen = []
        for kind in self.KINDS:
            pyatspi.Registry.registerEventListener(self.on_event, kind)

    def on_event(self, event):
        try:
            source = event.source
            if source.getApplication() != self.app:
                return
            role, name = source.getRoleName(), source.name
        except Exception:  # the object went away meanwhile
            return
        if event.type.startswith("object:state-changed:focused") and not event.detail1:
            return
        if event.type.startswith("object:state-changed:showing") and role == "notification" and event.detail1:
            self.seen.append('ANNOUNCED  (notification shown) "%s"' % name)
        elif event.type.startswith("object:announcement"):
            self.seen.append('ANNOUNCED  (announcement) "%s"' % event.any_data)
        elif event.type.startswith("object:state-changed:focused"):
            self.seen.append('focus      %s "%s"' % (role, name))
        elif "accessible-name" in event.type:
            self.seen.append('name       %s now "%s"' % (role, name))
        elif "accessible-description" in event.type:
            self.seen.append('description %s "%s": "%s"' % (role, name, source.description))
        else:
            self.seen.append("%s %s \"%s\" %s" % (event.type, role, name, event.detail1))

    def take(self):
        seen, self.seen = self.seen, []
        return seen


def find(objects, role, name):
    for acc in objects:
        if acc.getRoleName() == role and acc.name == name:
            return acc
    raise SystemExit('atspi-walk: no %s named "%s" in the tree' % (role, name))


def press(acc):
    action = acc.queryAction()
    for i in range(action.nActions):
        if action.getName(i) in ("press", "Press", "click"):
            action.doAction(i)
            return
    action.doAction(0)


def tab_through(count):
    """Focuses the window and presses Tab `count` times, as a keyboard user would (needs xdotool)."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Tovu "], capture_output=True, text=True)
    window = found.stdout.split()
    if not window:
        raise SystemExit("atspi-walk: xdotool found no Tovu window")
    subprocess.run(["xdotool", "windowfocus", "--sync", window[0]], check=False)
    for _ in range(count):
        pump(0.3)
        subprocess.run(["xdotool", "key", "Tab"], check=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("meas_dir")
    parser.add_argument("--app", default="tovu")
    parser.add_argument("--timeout", type=float, default=20)
    parser.add_argument("--first-start", action="store_true",
                        help="Tovu was started without settings: only press Run and Stop")
    args = parser.parse_args()
    meas_txt = os.path.join(args.meas_dir, "Meas.txt")

    app = find_app(args.app, args.timeout)
    if app is None:
        print("atspi-walk: no application named %s on the accessibility bus" % args.app, file=sys.stderr)
        return 1
    events = Events(app)
    pump(1)
    events.take()
    objects = []

    def tree(title):
        print("\n== " + title)
        objects[:] = walk(app)
        problems = check_names(objects)
        for problem in problems:
            print("   NAME PROBLEM: " + problem)
        if not problems:
            print("   (every object has a name, and no two share one but a label and the box it labels)")

    def step(title, action, wait=2.5):
        print("\n== " + title)
        action()
        pump(wait)
        for seen in events.take():
            print("   " + seen)

    def write(reading):
        with open(meas_txt, "w") as f:
            f.write(reading)

    def button(name):
        return lambda: press(find(objects, "push button", name))

    if args.first_start:
        tree("First start, no settings saved yet")
        step("Run pressed", button("Run"))
        step("Stop pressed", button("Stop"))
        return 0

    tree("The tree at start-up (stopped)")
    step("Run pressed", button("Run"))
    tree("The tree while running")
    write(BAD_READING)
    step("Stop pressed; Meas.txt now holds a value that is not a number", button("Stop"))
    step("Run pressed; the same failure again", button("Run"))
    write(GOOD_READING)
    step("Stop pressed; Meas.txt good again", button("Stop"))
    tree("The tree after Stop")
    step("Tab pressed 11 times from the Meas.txt box", lambda: tab_through(11), wait=1.5)
    return 0


if __name__ == "__main__":
    sys.exit(main())
