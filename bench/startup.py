#!/usr/bin/env python3
"""Start-up cost of headless runs, for one or more runner builds side by side.

    bench/startup.py --pack build-rel/tamberlo-pack RUNNER [RUNNER ...] [--runs N]

Workloads: the process alone (--version), an empty game (one room, nothing in it) and the
hello example, each run as `RUNNER --headless --steps 1 GAME`. Runs of the runners are
interleaved, and the CPU time of each process (user + system, all its threads) is reported as
the best and the median of N, since wall time on a shared machine mostly measures the others.
The empty game is the hello example without its objects, scripts and sprites.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
HELLO = os.path.join(HERE, "..", "examples", "hello")


def make_empty_project(dest):
    shutil.copytree(HELLO, dest)
    for folder in ("objects", "scripts", "sprites"):
        shutil.rmtree(os.path.join(dest, folder), ignore_errors=True)
    with open(os.path.join(dest, "game.json")) as f:
        game = json.load(f)
    game["sprites"], game["scripts"], game["objects"] = [], [], []
    with open(os.path.join(dest, "game.json"), "w") as f:
        json.dump(game, f, indent=2)
    room_file = os.path.join(dest, "rooms", game["rooms"][0]["file"] + ".json")
    with open(room_file) as f:
        room = json.load(f)
    room["instances"] = []
    with open(room_file, "w") as f:
        json.dump(room, f, indent=2)


def cpu_ms(argv, env):
    """Runs argv; its CPU time (user + system of every thread) and wall time in ms."""
    start = os.times()
    proc = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = (os.times().elapsed - start.elapsed) * 1000
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{' '.join(argv)} failed: {err}")
    return (usage.ru_utime + usage.ru_stime) * 1000, wall


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("runners", nargs="+")
    ap.add_argument("--pack", required=True)
    ap.add_argument("--runs", type=int, default=15)
    a = ap.parse_args()

    tmp = tempfile.mkdtemp(prefix="tamberlo-startup-")
    try:
        env = dict(os.environ, XDG_DATA_HOME=os.path.join(tmp, "data"))
        make_empty_project(os.path.join(tmp, "empty"))
        games = {}
        for name, project in (("empty", os.path.join(tmp, "empty")), ("hello", HELLO)):
            games[name] = os.path.join(tmp, name + ".bin")
            subprocess.run([a.pack, "build", project, games[name]], check=True,
                           stdout=subprocess.DEVNULL)
        workloads = [("process (--version)", ["--version"])]
        workloads += [(f"{g} game, 1 step", ["--headless", "--steps", "1", games[g]])
                      for g in ("empty", "hello")]
        # One warm-up run each: the driver's shader cache and the page cache are filled.
        for r in a.runners:
            for _, args in workloads:
                cpu_ms([r] + args, env)
        print(f"CPU ms (user+sys) best / median of {a.runs}; wall ms median")
        for label, args in workloads:
            cpu = {r: [] for r in a.runners}
            wall = {r: [] for r in a.runners}
            for _ in range(a.runs):
                for r in a.runners:
                    c, w = cpu_ms([r] + args, env)
                    cpu[r].append(c)
                    wall[r].append(w)
            print(label)
            for r in a.runners:
                print(f"  {r:40s} {min(cpu[r]):7.1f} / {statistics.median(cpu[r]):7.1f}"
                      f"   wall {statistics.median(wall[r]):7.1f}")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
