#!/usr/bin/env python3
"""lumivo-cli beside curl doing the same network work, against the loopback demo site,
measured side by side in one run: the commands alternate (each pair in the other order
than the one before), so all see the same machine load, and each ratio is the median of the run-by-run ratios. DELAY_MS makes the site wait
before every answer, as a far site's round trip does. The peak resident memory of each
run comes from GNU time (Debian package "time").

    bench/compare_curl.py [--build DIR] [--runs N] [--delay-ms MS] [--cli-option OPT]
                          [SCENARIO]

Scenarios:
  analyze   one analysis (auto mode: three requests) against curl fetching the same three
            addresses one after another and with --parallel (default: 200 runs, 0 ms)
  list      `analyze --input` of 1,000 songs with --jobs 8 --rate 0 against
            curl --parallel --parallel-max 8 on the same 3,000 addresses (3 runs, 50 ms)
  download  `download` of one 100 MiB song, analysis included, into a folder in /dev/shm
            against `curl -o` of the song's file alone (21 runs, 0 ms)
"""
import argparse
import os
import re
import shutil
import statistics
import subprocess
import tempfile
import time

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DEFAULTS = {"analyze": (200, 0), "list": (3, 50), "download": (21, 0)}
SONG = ("fc", "12915587")
LIST_SONGS = 1000
BIG_MIB = 100

parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
parser.add_argument("scenario", nargs="?", default="analyze", choices=sorted(DEFAULTS))
parser.add_argument("--build", default="build/linux")
parser.add_argument("--runs", type=int)
parser.add_argument("--delay-ms", type=int)
parser.add_argument("--cli-option", action="append", default=[],
                    help="one more option for lumivo-cli (e.g. --cli-option=--no-tags)")
args = parser.parse_args()
runs = args.runs or DEFAULTS[args.scenario][0]
delay = args.delay_ms if args.delay_ms is not None else DEFAULTS[args.scenario][1]
build = os.path.join(root, args.build)
cli = os.path.join(build, "src", "cli", "lumivo-cli")


def cache(name):
    with open(os.path.join(build, "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].strip()
    raise SystemExit("no " + name + " in the build's cache")


domain, mobile, handler = (cache("LUMIVO_SITE_DOMAIN"), cache("LUMIVO_MOBILE_HOST"),
                           cache("LUMIVO_HANDLER_HOST"))


def song_addresses(cat, number):
    """The three addresses an auto-mode analysis asks."""
    return ["http://%s.%s/%s.html" % (cat, domain, number),
            "http://%s/detail/%s-%s-1.html" % (mobile, cat, number),
            "http://%s/HandlerMP3.ashx?SongType=%s&SongID=%s" % (handler, cat, number)]


def run(cmd, after=None):
    """Wall milliseconds and peak resident KiB of one run. The peak comes from GNU time: a
    child forked from this Python process would count Python's own memory."""
    start = time.perf_counter()
    done = subprocess.run(["/usr/bin/time", "-f", "%M"] + cmd, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, text=True)
    wall = (time.perf_counter() - start) * 1000
    if done.returncode != 0:
        raise SystemExit("%s failed (status %d): %s" % (cmd[0], done.returncode,
                                                        done.stderr.strip()[-300:]))
    if after:
        after()
    return wall, int(done.stderr.strip().splitlines()[-1])


site_options = ["--delay-ms", str(delay)]
if args.scenario == "list":
    site_options += ["--extra-songs", str(LIST_SONGS)]
if args.scenario == "download":
    site_options += ["--big-mib", str(BIG_MIB), "--big-song", "/".join(SONG)]
site = subprocess.Popen([os.path.join(build, "tools", "lumivo-demo-site"), "--port", "0",
                         "--until-stdin-closes", "--exit-after", "7200"] + site_options,
                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
scratch = tempfile.mkdtemp(prefix="lumivo-bench-", dir="/dev/shm")
try:
    port = int(re.search(r"port (\d+)", site.stdout.readline()).group(1))
    # The site logs every request on its standard output; keep the pipe drained.
    subprocess.Popen(["cat"], stdin=site.stdout, stdout=subprocess.DEVNULL)
    to_site = "127.0.0.1:%d" % port
    curl = ["curl", "-s", "--fail", "--connect-to", "::" + to_site]
    after = None
    if args.scenario == "analyze":
        urls = song_addresses(*SONG)
        commands = {
            "lumivo-cli analyze": [cli, "analyze", "--raw", "--connect-to", to_site] +
                                  args.cli_option + [urls[0]],
            "curl (3 URLs)": curl + ["-o", "/dev/null"] * 3 + urls,
            "curl --parallel": curl + ["--parallel", "--parallel-immediate"] +
                               ["-o", "/dev/null"] * 3 + urls,
        }
    elif args.scenario == "list":
        songs = [("fc", str(90000000 + i)) for i in range(1, LIST_SONGS + 1)]
        song_list = os.path.join(scratch, "songs.txt")
        with open(song_list, "w") as f:
            f.writelines(song_addresses(*s)[0] + "\n" for s in songs)
        curl_config = os.path.join(scratch, "curl.conf")
        with open(curl_config, "w") as f:
            for s in songs:
                for url in song_addresses(*s):
                    f.write('url = "%s"\noutput = "/dev/null"\n' % url)
        commands = {
            "lumivo-cli analyze --input": [cli, "analyze", "--input", song_list, "--jobs", "8",
                                           "--rate", "0", "--connect-to", to_site] +
                                          args.cli_option,
            "curl --parallel-max 8": curl + ["--parallel", "--parallel-max", "8",
                                             "-K", curl_config],
        }
    else:
        folder = os.path.join(scratch, "songs")
        os.mkdir(folder)

        def after():
            for name in os.listdir(folder):
                os.remove(os.path.join(folder, name))

        commands = {
            "lumivo-cli download": [cli, "download", "--connect-to", to_site, "-o", folder] +
                                   args.cli_option + [song_addresses(*SONG)[0]],
            # -L: the song's address redirects to the file server, as lumivo-cli follows.
            "curl -o (file alone)": curl + ["-L", "-o", os.path.join(folder, "song.mp3"),
                                            "http://down.lumivo-cdn.example/%s/%s.mp3" % SONG],
        }

    times = {name: [] for name in commands}
    peaks = {name: [] for name in commands}
    for _ in range(min(5, runs)):  # warm-up
        for cmd in commands.values():
            run(cmd, after)
    for i in range(runs):
        # Each pair in the other order than the one before: neither command always runs
        # on the caches the other one left.
        for name in (list(commands) if i % 2 == 0 else list(commands)[::-1]):
            wall, peak = run(commands[name], after)
            times[name].append(wall)
            peaks[name].append(peak)
    print("%s: %d runs each, alternating, against the demo site on %s, %d ms before every "
          "answer" % (args.scenario, runs, to_site, delay))
    print("%-28s %9s %9s %9s %9s %12s" % ("command", "mean ms", "median", "min", "max",
                                          "peak KiB"))
    for name, t in times.items():
        print("%-28s %9.1f %9.1f %9.1f %9.1f %12d" % (name, statistics.mean(t),
                                                       statistics.median(t), min(t), max(t),
                                                       max(peaks[name])))
    a = list(commands)[0]
    for b in list(commands)[1:]:
        pairs = sorted(x / y for x, y in zip(times[a], times[b]))
        print("%s / %s: time ratio median %.2f (quartiles %.2f-%.2f), throughput %.2fx; "
              "peak memory %.2fx" %
              (a, b, statistics.median(pairs), pairs[len(pairs) // 4],
               pairs[(3 * len(pairs)) // 4], 1 / statistics.median(pairs),
               max(peaks[a]) / max(peaks[b])))
finally:
    site.stdin.close()
    site.wait(timeout=10)
    shutil.rmtree(scratch, ignore_errors=True)
