#!/usr/bin/env python3
"""What an open editor costs the user, Velbrook's beside its peers', in one real host.

    tools/bench-editor.py [build dir] [--rounds N] [--seconds S] [--only TEXT]

Starts a virtual display (Xvfb), a JACK server on its dummy backend (48 kHz, 256 frames, real-time
scheduling so that the host's audio thread can be told apart), then, in interleaved rounds, jalv
with each plug-in's editor in turn while a player loops the demo (drums, bass and a pad) into it.

For each row it counts what the user pays for besides the audio itself, as % of one core over the
measured seconds: the host's threads except its audio thread plus every process the host started
(the web-view helper and WebKit's processes for Velbrook), and apart from that what the X server
spent drawing for it. Memory is the sum of the proportional set size (PSS) of the host and its
processes. Rows are medians over the rounds; ratios are to the LSP spectrum analyser's editor
measured in the same rounds. Then the editor's first paint and its reopening, measured in the
project's own host (velbrook-onscreen), and the closed editor's cost in jalv (no UI at all).
"""

import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
from dataclasses import dataclass, field
from pathlib import Path

VELBROOK = "https://kavro.audio/plugins/velbrook"
ANALYSER = "http://lsp-plug.in/plugins/lv2/spectrum_analyzer_x2"
MULTIBAND = "http://lsp-plug.in/plugins/lv2/mb_compressor_stereo"
SCHED_FIFO = 1


@dataclass
class Row:
    name: str
    uri: str
    settings: dict = field(default_factory=dict)  # Velbrook's per-user editor settings
    silence: bool = False
    editor: bool = True
    reduced_motion: bool = False  # the desktop's "reduce animation", which the web view reads


ROWS = [
    Row("Velbrook, Pro, visualiser on", VELBROOK, {"mode": "pro"}),
    Row("Velbrook, Easy, visualiser on", VELBROOK, {"mode": "easy"}),
    Row("Velbrook, Pro, visualiser off", VELBROOK, {"mode": "pro", "bullseye": False}),
    Row("Velbrook, Easy, visualiser off", VELBROOK, {"mode": "easy", "bullseye": False}),
    Row("Velbrook, Pro, in silence", VELBROOK, {"mode": "pro"}, silence=True),
    Row("Velbrook, Pro, visualiser off, in silence", VELBROOK, {"mode": "pro", "bullseye": False}, silence=True),
    Row("Velbrook, Pro, still (reduced motion, silence)", VELBROOK, {"mode": "pro"}, silence=True, reduced_motion=True),
    Row("LSP spectrum analyser x2", ANALYSER),
    Row("LSP multiband compressor x8", MULTIBAND),
    Row("Velbrook, editor closed", VELBROOK, editor=False),
    Row("LSP spectrum analyser x2, editor closed", ANALYSER, editor=False),
]
REFERENCE = "LSP spectrum analyser x2"


def task_times(pid):
    """Nanoseconds each thread of a process has run (the scheduler's own count), with its policy."""
    times = {}
    for task in Path(f"/proc/{pid}/task").glob("*"):
        try:
            ran = int((task / "schedstat").read_text().split()[0])
            stat = (task / "stat").read_text()
        except (OSError, IndexError, ValueError):
            continue  # the thread has just ended
        policy = int(stat[stat.rindex(")") + 2 :].split()[38])
        times[int(task.name)] = (ran, policy)
    return times


def descendants(pid):
    children = []
    for task in Path(f"/proc/{pid}/task").glob("*"):
        try:
            children += [int(c) for c in (task / "children").read_text().split()]
        except OSError:
            pass
    found = list(children)
    for child in children:
        found += descendants(child)
    return found


def cpu_snapshot(host_pid):
    """Nanoseconds by what spends them: the host's threads but its real-time ones, each thread of
    every process it started."""
    spent = {}
    for tid, (ran, policy) in task_times(host_pid).items():
        spent[f"host thread {tid}" if policy != SCHED_FIFO else f"audio {tid}"] = ran
    for pid in descendants(host_pid):
        for tid, (ran, _) in task_times(pid).items():
            spent[f"process {pid} thread {tid}"] = ran
    return spent


def pss_megabytes(host_pid):
    total_kb = 0
    for pid in [host_pid] + descendants(host_pid):
        try:
            for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
                if line.startswith("Pss:"):
                    total_kb += int(line.split()[1])
        except OSError:
            pass
    return total_kb / 1024


class Session:
    """The display, the JACK server and a home folder, for the whole run."""

    def __init__(self, work, display):
        self.work = work
        self.env = dict(os.environ)
        self.env.update(
            HOME=str(work / "home"),
            DISPLAY=f":{display}",
            # One name for every run: JACK frees a dead server's registry entry only when a server
            # of the same name starts, and its registry holds eight.
            JACK_DEFAULT_SERVER="velbrook-bench-editor",
            JACK_NO_AUDIO_RESERVATION="1",
            NO_AT_BRIDGE="1",
        )
        (work / "home").mkdir()
        self.processes = []
        self.xvfb = self.start(["Xvfb", f":{display}", "-screen", "0", "1280x900x24", "-nolisten", "tcp"], "xvfb")
        self.jack = self.start(["jackd", "-R", "-P", "70", "-d", "dummy", "-r", "48000", "-p", "256"], "jackd")
        deadline = time.monotonic() + 30
        while subprocess.run(["jack_lsp"], env=self.env, capture_output=True).returncode != 0:
            if time.monotonic() > deadline or self.jack.poll() is not None:
                self.close()
                sys.exit("bench-editor: the JACK server did not start; see " + str(work / "jackd.log"))
            time.sleep(0.2)

    def start(self, command, log_name, **options):
        log = open(self.work / f"{log_name}.log", "ab")
        process = subprocess.Popen(command, env=self.env, stdout=log, stderr=subprocess.STDOUT, **options)
        self.processes.append(process)
        return process

    def close(self):
        for process in reversed(self.processes):
            stop(process)


def stop(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def xvfb_time(session):
    return sum(ran for ran, _ in task_times(session.xvfb.pid).values())


def measure_row(session, row, tools, seconds, settle):
    settings_file = Path(session.env["HOME"]) / ".config/KAVRO/Velbrook/ui-settings.json"
    settings_file.parent.mkdir(parents=True, exist_ok=True)
    settings_file.write_text(json.dumps({"tourSeen": True, **row.settings}))
    gtk_settings = Path(session.env["HOME"]) / ".config/gtk-3.0/settings.ini"
    gtk_settings.parent.mkdir(parents=True, exist_ok=True)
    gtk_settings.write_text(f"[Settings]\ngtk-enable-animations={'false' if row.reduced_motion else 'true'}\n")
    client = "bench"
    if row.editor:
        host = session.start(["jalv.gtk3", "-n", client, row.uri], "jalv")
    else:  # the console host reads commands from its input: keep that open and empty
        host = session.start(["jalv", "-n", client, row.uri], "jalv", stdin=subprocess.PIPE)
    player = session.start([str(tools["player"]), client] + (["--silence"] if row.silence else []), "player")
    try:
        time.sleep(settle)
        if host.poll() is not None or player.poll() is not None:
            sys.exit(f"bench-editor: {row.name} did not start; see the logs in {session.work}")
        before, x_before, t_before = cpu_snapshot(host.pid), xvfb_time(session), time.monotonic_ns()
        time.sleep(seconds)
        after, x_after, t_after = cpu_snapshot(host.pid), xvfb_time(session), time.monotonic_ns()
        memory = pss_megabytes(host.pid)
    finally:
        stop(player)
        stop(host)
    share = lambda ran: 100 * ran / (t_after - t_before)

    def spent(prefix):
        return sum(after[k] - before.get(k, 0) for k in after if k.startswith(prefix))

    return {
        "host": share(spent("host thread")),
        "processes": share(spent("process")),
        "audio": share(spent("audio")),
        "x": share(x_after - x_before),
        "pss": memory,
    }


def first_paint(tools):
    """The project's own host's report of opening and reopening the editor."""
    result = subprocess.run(
        ["xvfb-run", "--auto-servernum", "--server-args=-screen 0 1280x900x24", str(tools["onscreen"]), "open-times"],
        capture_output=True,
        text=True,
    )
    return result.stdout.strip() or result.stderr.strip()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("build_dir", nargs="?", default="build")
    parser.add_argument("--rounds", type=int, default=6)
    parser.add_argument("--seconds", type=float, default=8.0, help="measured seconds per row and round")
    parser.add_argument("--settle", type=float, default=5.0, help="seconds from the host's start to measuring")
    parser.add_argument("--only", default="", help="rows whose name holds this text (and the reference)")
    options = parser.parse_args()

    build = Path(options.build_dir).resolve()
    bundle = build / "Velbrook_artefacts/RelWithDebInfo/LV2"
    tools = {"player": build / "bench/velbrook-demo-player", "onscreen": build / "bin/velbrook-onscreen"}
    missing = [str(p) for p in [bundle / "Velbrook.lv2", *tools.values()] if not p.exists()]
    missing += [c for c in ["Xvfb", "jackd", "jalv", "jalv.gtk3", "xvfb-run"] if shutil.which(c) is None]
    if not Path("/usr/lib/lv2/lsp-plugins.lv2").exists():
        missing.append("lsp-plugins-lv2")
    if missing:
        sys.exit("bench-editor: missing " + ", ".join(missing) + " (make bench-editor installs and builds them)")

    rows = [r for r in ROWS if options.only.lower() in r.name.lower() or r.name == REFERENCE]
    work = Path(tempfile.mkdtemp(prefix="velbrook-bench-editor-"))
    os.environ["LV2_PATH"] = f"{bundle}:/usr/lib/lv2"
    session = Session(work, display=100 + os.getpid() % 400)
    results = {row.name: [] for row in rows}
    try:
        print(f"{len(rows)} rows, {options.rounds} interleaved rounds of {options.seconds:g} s each", flush=True)
        for round_index in range(options.rounds):
            shift = round_index % len(rows)  # each round starts at another row
            for row in rows[shift:] + rows[:shift]:
                results[row.name].append(measure_row(session, row, tools, options.seconds, options.settle))
            print(f"  round {round_index + 1} done", flush=True)
    finally:
        session.close()
    shutil.rmtree(work, ignore_errors=True)

    def median(name, key):
        return statistics.median(r[key] for r in results[name])

    def total(name):
        return median(name, "host") + median(name, "processes") + median(name, "x")

    reference = total(REFERENCE)

    def ratio(row):  # a closed editor is held to its own goal, not to an open one
        return f"{total(row.name) / reference:.2f}" if row.editor else "-"

    print()
    print("% of one core besides the audio thread (medians); ratio of the total to the LSP analyser's open editor")
    print(f"  {'':48} {'host':>6} {'children':>9} {'X server':>9} {'total':>7} {'ratio':>6} {'audio':>6} {'PSS MB':>7}")
    for row in rows:
        name = row.name
        print(
            f"  {name:48} {median(name, 'host'):6.2f} {median(name, 'processes'):9.2f} {median(name, 'x'):9.2f}"
            f" {total(name):7.2f} {ratio(row):>6} {median(name, 'audio'):6.2f} {median(name, 'pss'):7.0f}"
        )
    print()
    print(first_paint(tools))


if __name__ == "__main__":
    main()
