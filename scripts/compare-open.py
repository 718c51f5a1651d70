#!/usr/bin/python3
# Whole-process comparison: zox opening a generated RAW object headless (load, first drawing,
# ESC) against `assimp info FILE -r` on the same file, side by side, and the ratio of the
# medians, and zox's rate in MB/s beside the rate at which the page cache gives the file
# (`cat FILE`). Uses hyperfine when present, else its own timed runs; --memory adds peak memory
# through /usr/bin/time -v; --startup times zox on a one-triangle object against /bin/true.
# zox reads a file of 8 MB or more with threads: its processor time then exceeds its wall time.
# Leans on the zox binary (default build/zox) and assimp-utils.
import argparse
import json
import math
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def write_torus(path, triangles):
    """A finely meshed torus of about `triangles` triangles (two per grid cell), one data line
    per triangle with four decimals, CR LF: small triangles, as a scanned object has them."""
    cells = max(1, triangles // 2)
    nu = max(3, int(math.sqrt(cells * 2)))
    nv = max(3, cells // nu)
    big, small = 6.0, 2.5
    ring = []
    for i in range(nu):
        a = 2 * math.pi * i / nu
        row = []
        for j in range(nv):
            b = 2 * math.pi * j / nv
            r = big + small * math.cos(b)
            row.append("%.4f %.4f %.4f" % (r * math.cos(a), small * math.sin(b), r * math.sin(a)))
        ring.append(row)
    written = 0
    with open(path, "w", newline="") as out:
        lines = []
        for i in range(nu):
            i2 = (i + 1) % nu
            for j in range(nv):
                if written >= triangles:
                    break
                j2 = (j + 1) % nv
                lines.append("%s %s %s\r\n" % (ring[i][j], ring[i2][j], ring[i][j2]))
                written += 1
                if written < triangles:
                    lines.append("%s %s %s\r\n" % (ring[i2][j], ring[i2][j2], ring[i][j2]))
                    written += 1
            if len(lines) > 20000:
                out.write("".join(lines))
                lines = []
        out.write("".join(lines))
    return written


def zox_env(keys):
    env = dict(os.environ)
    env["ZOX_DISPLAY"] = "headless"
    env["ZOX_KEYS"] = keys
    env.pop("ZOX_SNAPSHOT", None)
    return env


def hyperfine_medians(commands, runs, env):
    # In short rounds taking turns, so that a busy spell of a shared machine falls on both
    # programs alike rather than on whichever ran in it.
    times = [[] for _ in commands]
    cpu = [[] for _ in commands]
    rounds = max(1, runs // 5)
    for r in range(rounds):
        for k, c in enumerate(commands):
            with tempfile.NamedTemporaryFile(suffix=".json") as js:
                subprocess.run(["hyperfine", "-N", "--warmup", "3" if r == 0 else "1", "--runs", "5",
                                "--export-json", js.name, "--style", "none", c], env=env, check=True,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                res = json.load(open(js.name))["results"][0]
                times[k] += res["times"]
                cpu[k].append(res["user"] + res["system"])   # this hyperfine gives means per round
    return [statistics.median(t) for t in times], [statistics.median(t) for t in cpu]


def own_medians(commands, runs, env):
    # Interleaved, so that a busy spell of the machine falls on both programs alike.
    times = [[] for _ in commands]
    for _ in range(3):
        for c in commands:
            subprocess.run(c.split(), env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(runs):
        for k, c in enumerate(commands):
            t = time.perf_counter()
            subprocess.run(c.split(), env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            times[k].append(time.perf_counter() - t)
    return [statistics.median(t) for t in times], None


def peak_kb(command, env):
    r = subprocess.run(["/usr/bin/time", "-v", "sh", "-c", command + " >/dev/null 2>&1"], env=env,
                       stderr=subprocess.PIPE, text=True)
    for line in r.stderr.splitlines():
        if "Maximum resident set size" in line:
            return int(line.split(":")[1])
    return -1


def startup(zox, runs):
    """zox on one triangle, headless, ESC at once, against /bin/true: what the program costs
    beyond starting a process."""
    with tempfile.TemporaryDirectory(prefix="zoxcmp-") as d:
        one = os.path.join(d, "ONE.RAW")
        with open(one, "w") as f:
            f.write("0 0 0 1 0 0 0 1 0\n")
        env = zox_env("ESC")
        cmds = ["%s %s" % (zox, one), "/bin/true"]
        if shutil.which("hyperfine"):
            med, cpu = hyperfine_medians(cmds, runs, env)
        else:
            med, cpu = own_medians(cmds, runs, env)
        print("zox, one triangle (start, drawing, ESC): %.3f ms (median)" % (med[0] * 1000))
        print("/bin/true                              : %.3f ms (median)" % (med[1] * 1000))
        print("ratio zox / true: %.2f (target: 1.5 or less)" % (med[0] / med[1]))
        if cpu:
            print("processor time (median of the rounds' means): zox %.3f ms, true %.3f ms, ratio %.2f" %
                  (cpu[0] * 1000, cpu[1] * 1000, cpu[0] / cpu[1]))


def main():
    ap = argparse.ArgumentParser(description="zox against assimp on one generated RAW file")
    ap.add_argument("--zox", default=os.path.join(os.path.dirname(__file__), "..", "build", "zox"))
    ap.add_argument("--triangles", type=int, default=100000)
    ap.add_argument("--runs", type=int, default=30)
    ap.add_argument("--options", default="", help="zox options after the file name, e.g. '-G 3'")
    ap.add_argument("--memory", action="store_true", help="also peak memory (median of 5 runs)")
    ap.add_argument("--no-assimp", action="store_true", help="time zox alone")
    ap.add_argument("--startup", action="store_true",
                    help="zox on a one-triangle object against /bin/true (start-up and exit)")
    a = ap.parse_args()

    zox = os.path.abspath(a.zox)
    if not os.access(zox, os.X_OK):
        sys.exit("compare-open: no zox binary at %s (build first, or give --zox)" % zox)
    if a.startup:
        startup(zox, max(a.runs, 200))
        return
    use_assimp = not a.no_assimp and shutil.which("assimp") is not None
    if not a.no_assimp and not use_assimp:
        print("compare-open: assimp not found, timing zox alone", file=sys.stderr)

    with tempfile.TemporaryDirectory(prefix="zoxcmp-") as d:
        raw = os.path.join(d, "TORUS.RAW")
        n = write_torus(raw, a.triangles)
        size = os.path.getsize(raw)
        print("file: %d triangles, %.1f MB" % (n, size / 1e6))
        env = zox_env("ESC")
        zcmd = "%s %s %s" % (zox, raw, a.options)
        cmds = [zcmd.strip()]
        if use_assimp:
            cmds.append("assimp info %s -r" % raw)
        if shutil.which("hyperfine"):
            med, cpu = hyperfine_medians(cmds, a.runs, env)
        else:
            med, cpu = own_medians(cmds, a.runs, env)
        n = 5 * max(1, a.runs // 5) if shutil.which("hyperfine") else a.runs
        print("zox    (load, first drawing, ESC): %8.1f ms  (median of %d), %.0f MB/s" %
              (med[0] * 1000, n, size / 1e6 / med[0]))
        # The page cache's own rate for the same file, in the same run.
        cat = (hyperfine_medians if shutil.which("hyperfine") else own_medians)(["cat " + raw], a.runs, env)[0][0]
        print("cat FILE (the page cache)        : %8.1f ms, %.0f MB/s" % (cat * 1000, size / 1e6 / cat))
        if use_assimp:
            print("assimp info FILE -r              : %8.1f ms  (median of %d)" % (med[1] * 1000, n))
            print("ratio zox / assimp: %.2f (target: 0.20 or less)" % (med[0] / med[1]))
        if cpu:
            # On a shared machine the wall clock also counts waiting for a core; the processor
            # time (user + system) does not.
            print("processor time (median of the rounds' means): zox %.1f ms" % (cpu[0] * 1000) +
                  (", assimp %.1f ms, ratio %.2f" % (cpu[1] * 1000, cpu[0] / cpu[1]) if use_assimp else ""))
        if a.memory:
            kb = statistics.median(peak_kb(zcmd, env) for _ in range(5))
            print("zox peak memory: %.1f MB (%d KB, median of 5)" % (kb / 1024, kb))
            if use_assimp:
                kb = statistics.median(peak_kb(cmds[1], env) for _ in range(5))
                print("assimp peak memory: %.1f MB (%d KB, median of 5)" % (kb / 1024, kb))


if __name__ == "__main__":
    main()
