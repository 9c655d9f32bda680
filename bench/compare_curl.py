#!/usr/bin/env python3
"""One analysis (lumivo-cli analyze, auto mode: three requests) against curl fetching the
same three addresses in one process, one after another and with --parallel, all against
the loopback demo site, measured side by side in one run: the commands alternate, so all
see the same machine load. DELAY_MS makes the site wait before every answer, as a far
site's round trip does. The peak resident memory of each run comes from GNU time (Debian
package "time").

    bench/compare_curl.py [BUILD_DIR] [RUNS] [DELAY_MS]   (default build/linux, 200, 0)
"""
import os
import re
import statistics
import subprocess
import sys
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
build = os.path.join(root, sys.argv[1] if len(sys.argv) > 1 else "build/linux")
runs = int(sys.argv[2]) if len(sys.argv) > 2 else 200
delay = int(sys.argv[3]) if len(sys.argv) > 3 else 0


def cache(name):
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].strip()
    raise SystemExit("no " + name + " in the build's cache")


domain, mobile, handler = (cache("LUMIVO_SITE_DOMAIN"), cache("LUMIVO_MOBILE_HOST"),
                           cache("LUMIVO_HANDLER_HOST"))
site = subprocess.Popen([os.path.join(build, "tools", "lumivo-demo-site"), "--port", "0",
                         "--until-stdin-closes", "--exit-after", "3600",
                         "--delay-ms", str(delay)],
                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
try:
    port = int(re.search(r"port (\d+)", site.stdout.readline()).group(1))
    # The site logs every request on its standard output; keep the pipe drained.
    subprocess.Popen(["cat"], stdin=site.stdout, stdout=subprocess.DEVNULL)
    song = "http://fc.%s/12915587.html" % domain
    urls = [song, "http://%s/detail/fc-12915587-1.html" % mobile,
            "http://%s/HandlerMP3.ashx?SongType=fc&SongID=12915587" % handler]
    commands = {
        "lumivo-cli analyze": [os.path.join(build, "src", "cli", "lumivo-cli"), "analyze",
                               "--raw", "--connect-to", "127.0.0.1:%d" % port, song],
        "curl (3 URLs)": ["curl", "-s", "-o", "/dev/null", "-o", "/dev/null", "-o", "/dev/null",
                          "--connect-to", "::127.0.0.1:%d" % port] + urls,
        "curl --parallel": ["curl", "-s", "--parallel", "--parallel-immediate", "-o", "/dev/null",
                            "-o", "/dev/null", "-o", "/dev/null",
                            "--connect-to", "::127.0.0.1:%d" % port] + urls,
    }
    def run(cmd):
        """Wall milliseconds and peak resident KiB of one run. The peak comes from GNU
        time: a child forked from this Python process would count Python's own memory."""
        start = time.perf_counter()
        done = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, stdout=subprocess.DEVNULL,
                              stderr=subprocess.PIPE, text=True)
        wall = (time.perf_counter() - start) * 1000
        if done.returncode != 0:
            raise SystemExit("%s failed (status %d)" % (cmd[0], done.returncode))
        return wall, int(done.stderr.strip().splitlines()[-1])

    times = {name: [] for name in commands}
    peaks = {name: [] for name in commands}
    for _ in range(5):  # warm-up
        for cmd in commands.values():
            run(cmd)
    for _ in range(runs):
        for name, cmd in commands.items():
            wall, peak = run(cmd)
            times[name].append(wall)
            peaks[name].append(peak)
    print("%d runs each, alternating, against the demo site on 127.0.0.1:%d, %d ms before "
          "every answer" % (runs, port, delay))
    print("%-20s %9s %9s %9s %9s %12s" % ("command", "mean ms", "median", "min", "stdev",
                                          "peak KiB"))
    for name, t in times.items():
        print("%-20s %9.2f %9.2f %9.2f %9.2f %12d" % (name, statistics.mean(t), statistics.median(t),
                                                       min(t), statistics.stdev(t),
                                                       statistics.median(peaks[name])))
    a = list(commands)[0]
    for b in list(commands)[1:]:
        pairs = [x / y for x, y in zip(times[a], times[b])]
        print("%s / %s: median of the run-by-run time ratios %.2f, of peak memory %.2f" %
              (a, b, statistics.median(pairs),
               statistics.median(peaks[a]) / statistics.median(peaks[b])))
finally:
    site.stdin.close()
    site.wait(timeout=10)
