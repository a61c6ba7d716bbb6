#!/usr/bin/env python3
"""One run of the windowed program under ThreadSanitizer, as an operator's
busiest minute: the demo show with its server patched and Art-Net
pass-through on, layer 1 selected so that the value panel shows it, ArtDmx
arriving on the pass-through universe and OSC values set all the while, and
show switches asked over OSC between two numbered shows that allow them.

Run it inside a network namespace of its own whose loopback is up (scripts/tsan
window does that); it starts its own virtual display. Prints the run's
figures and every report, and exits 0 without reports, 1 with some, 2 when
the run itself could not be made.

    scripts/tsan-window.py --binary build/tsan/src/app/helmar --seconds 120
"""

import argparse
import os
import plistlib
import re
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PASSTHROUGH_UNIVERSE = 2
OSC_PORT = 9000


def demo_show(path):
    with open(path, "rb") as f:
        top = plistlib.load(f)
    # Without the shipped show's mark the program opens the file itself.
    top.pop("kPxShippedShow", None)
    return top


def write_show(top, path, marker):
    data = top["Data"]
    data["kOscPrefsKey"] = {
        "kOscEnabledKey": True,
        "kOscInputPortKey": OSC_PORT,
        "kOscOutputPortKey": 8000,
        "kOscAllowOpenShowKey": True,
    }
    for name, fixture in data["DataByFixtureName"].items():
        location = fixture.get("Location")
        if location is None:
            continue
        location["IP_addr"] = "127.0.0.1"
        location["enablePassthroughArtnet"] = True
        location["passthroughArtnetUniv"] = PASSTHROUGH_UNIVERSE
    data["DataByFixtureName"]["Demo Layer 1"]["passthroughArtnet"] = {"Library": "YES"}
    data["Marker"] = marker
    with open(path, "wb") as f:
        plistlib.dump(top, f, fmt=plistlib.FMT_BINARY)


class Log:
    """The program's terminal, kept whole, with waits on what it says."""

    def __init__(self, stream, path):
        self.lines = []
        self.cond = threading.Condition()
        self.file = open(path, "w", encoding="utf-8", errors="replace")
        self.thread = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self.thread.start()

    def _read(self, stream):
        for raw in iter(stream.readline, b""):
            line = raw.decode("utf-8", "replace")
            self.file.write(line)
            with self.cond:
                self.lines.append(line)
                self.cond.notify_all()
        self.file.close()

    def text(self):
        with self.cond:
            return "".join(self.lines)

    def starts(self):
        return self.text().count("Console Startup (version")

    def since_last_start(self):
        text = self.text()
        at = text.rfind("Console Startup (version")
        return text[at:] if at >= 0 else ""

    def wait(self, predicate, seconds):
        end = time.monotonic() + seconds
        with self.cond:
            while not predicate():
                left = end - time.monotonic()
                if left <= 0:
                    return False
                self.cond.wait(min(left, 1.0))
        return True


def art_dmx(universe, sequence, slots):
    return (b"Art-Net\0" + struct.pack("<H", 0x5000) + struct.pack(">H", 14) +
            bytes([sequence & 0xFF, 0, universe & 0xFF, (universe >> 8) & 0x7F]) +
            struct.pack(">H", len(slots)) + bytes(slots))


def send_artnet(stop, counter):
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sequence = 0
    while not stop.is_set():
        sequence += 1
        slots = [(sequence + n) & 0xFF for n in range(512)]
        try:
            sock.sendto(art_dmx(PASSTHROUGH_UNIVERSE, sequence, slots), ("127.0.0.1", 6454))
            counter[0] += 1
        except OSError:
            pass
        stop.wait(1 / 40)
    sock.close()


def oscsend(*arguments):
    return subprocess.run(["oscsend", "127.0.0.1", str(OSC_PORT), *arguments],
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0


def start_display(home):
    read, write = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1600x1000x24", "-nolisten", "tcp", "-noreset"],
                            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=open(os.path.join(home, "xvfb.log"), "w"))
    os.close(write)
    number = b""
    with os.fdopen(read, "rb") as f:
        number = f.readline().strip()
    if not number:
        xvfb.kill()
        return None, None
    return xvfb, ":" + number.decode()


def reports_in(text):
    return re.findall(r"WARNING: ThreadSanitizer:.*?\n(?:.*?\n)*?==================", text)


INTERCEPTOR = re.compile(r"tsan_|sanitizer_common|^(operator new|operator delete|malloc|free|realloc|calloc|"
                         r"memcpy|memmove|memset|memcmp|strlen|strcmp|strncmp|pthread_\w+) ")


def where(section):
    """The first frame of an access that is not the sanitizer's own: whose code made it."""
    for line in section.split("\n"):
        m = re.match(r"\s+#\d+ (.*)", line)
        if m and not INTERCEPTOR.search(m.group(1)):
            return m.group(1)
    return "?"


def is_ours(report, binary):
    """A report of ours: one of its accesses is made by the program's own code."""
    name = os.path.basename(binary)
    accesses = re.split(r"\n  (?=(?:Read|Write|Previous|Atomic))", report)[1:3]
    return any("(%s+" % name in where(a) or "/src/" in where(a).split(" (")[0] for a in accesses)


def outside(report):
    accesses = re.split(r"\n  (?=(?:Read|Write|Previous|Atomic))", report)[1:3]
    libraries = []
    for a in accesses:
        m = re.search(r"\(([^()+]+)\+0x", where(a))
        libraries.append(m.group(1) if m else "?")
    return " / ".join(libraries)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", required=True)
    parser.add_argument("--seconds", type=int, default=120)
    parser.add_argument("--switch-every", type=float, default=10.0, help="seconds between show switches")
    parser.add_argument("--keep", help="folder the run's log is copied to")
    # Without a suppressions file nothing is hidden and each report is sorted
    # here by whose code made its accesses. A file that names a library in a
    # "race:" line would hide the program's own races with the window: the
    # sanitizer matches such a line against every frame of every stack of a
    # report, and every main-thread stack passes through Qt's event loop.
    parser.add_argument("--suppressions", help="a suppressions file for the sanitizer (default: none)")
    args = parser.parse_args()

    home = tempfile.mkdtemp(prefix="px-tsan-")
    xvfb = program = None
    stop = threading.Event()
    try:
        for sub in ("data", "config", "state", "cache"):
            os.makedirs(os.path.join(home, sub))
        runtime = os.path.join(home, "run")
        os.makedirs(runtime, mode=0o700)
        demo = os.path.join(ROOT, "resources", "DemoShow.pexashow")
        shows = [os.path.join(home, "01 Alpha.pexashow"), os.path.join(home, "02 Beta.pexashow")]
        for n, path in enumerate(shows):
            write_show(demo_show(demo), path, "show %d" % (n + 1))

        xvfb, display = start_display(home)
        if not display:
            print("tsan-window: the virtual display did not start", file=sys.stderr)
            return 2
        options = "halt_on_error=0 second_deadlock_stack=1"
        if args.suppressions:
            options = "suppressions=%s %s" % (os.path.abspath(args.suppressions), options)
        env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
                   XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_STATE_HOME=os.path.join(home, "state"),
                   XDG_CACHE_HOME=os.path.join(home, "cache"), XDG_RUNTIME_DIR=runtime, DISPLAY=display,
                   QT_QPA_PLATFORM="xcb",
                   TSAN_OPTIONS=options)
        started = time.monotonic()
        program = subprocess.Popen([args.binary, "-x", "-noprompt", shows[0]], env=env, stdout=subprocess.PIPE,
                                   stderr=subprocess.STDOUT, start_new_session=True)
        log = Log(program.stdout, os.path.join(home, "helmar.log"))

        def ready():
            said = log.since_last_start()
            return "start-up complete" in said and "OSC listening on 127.0.0.1:%d" % OSC_PORT in said

        if not log.wait(lambda: ready() or program.poll() is not None, 300) or program.poll() is not None:
            print(log.text())
            print("tsan-window: the program did not come up", file=sys.stderr)
            return 2

        sent = [0]
        sender = threading.Thread(target=send_artnet, args=(stop, sent), daemon=True)
        sender.start()

        switches = 0
        stuck = False
        values = 0
        current = 0
        end = time.monotonic() + args.seconds
        while time.monotonic() < end and program.poll() is None:
            # Layer 1 selected: the value panel shows its fixture.
            oscsend("/wy/menu/layer1", "f", "1.0")
            switch_at = min(end, time.monotonic() + args.switch_every)
            while time.monotonic() < switch_at and program.poll() is None:
                level = (values % 21) / 20.0
                oscsend("/wy/selected/opacity", "f", "%.2f" % level)
                oscsend("/wy/server1/layer1/opacity", "f", "%.2f" % (1.0 - level))
                values += 1
                time.sleep(0.1)
            if time.monotonic() >= end or program.poll() is not None:
                break
            current = 1 - current
            starts = log.starts()
            oscsend("/wy/menu/openshowbynumber/%d" % (current + 1))
            if not log.wait(lambda: log.starts() > starts and ready(), 240):
                print("tsan-window: show %d did not open; where the program stands:" % (current + 1))
                print(subprocess.run(["eu-stack", "-p", str(program.pid)], stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT).stdout.decode("utf-8", "replace"))
                stuck = True
                break
            switches += 1

        stop.set()
        sender.join()
        alive = program.poll() is None
        if alive:
            program.send_signal(signal.SIGTERM)
            try:
                program.wait(120)
            except subprocess.TimeoutExpired:
                program.kill()
                program.wait()
        log.thread.join(30)
        text = log.text()
        reports = reports_in(text)
        ours = [r for r in reports if is_ours(r, args.binary)]
        theirs = {}
        for r in reports:
            if r not in ours:
                theirs[outside(r)] = theirs.get(outside(r), 0) + 1
        print("tsan-window: %.0f s, %d show switches, %d OSC value pairs, %d ArtDmx packets, exit %s%s" %
              (time.monotonic() - started, switches, values, sent[0], program.returncode,
               "" if alive else " (ended by itself)"))
        for r in ours:
            print(r)
        for libraries, n in sorted(theirs.items()):
            print("tsan-window: %d report(s) wholly inside %s" % (n, libraries))
        print("tsan-window: %d report(s) of ours, %d outside our code" % (len(ours), len(reports) - len(ours)))
        reports = ours
        if args.keep:
            os.makedirs(args.keep, exist_ok=True)
            shutil.copy(os.path.join(home, "helmar.log"), args.keep)
        return 1 if reports else (0 if alive and not stuck else 2)
    finally:
        stop.set()
        if program and program.poll() is None:
            os.killpg(program.pid, signal.SIGKILL)
            program.wait()
        if xvfb:
            xvfb.terminate()
            xvfb.wait()
        shutil.rmtree(home, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
