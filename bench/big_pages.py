#!/usr/bin/env python3
"""Peak memory of `lumivo-cli download` on a site whose pages are very large.

Serves, on 127.0.0.1 only, song pages, handler pages and mobile pages of PAGE_MIB MiB each
(the facts first, then markup filler with Chinese text) and small song files, and runs
`lumivo-cli download` on SONGS songs with --jobs JOBS under GNU time (Debian's `time`
package), with and without --lyrics. Prints the peak resident memory of each run.

    bench/big_pages.py build/linux/src/cli/lumivo-cli [--page-mib 60] [--songs 8] [--jobs 8]
"""
import argparse
import http.server
import os
import re
import subprocess
import tempfile
import threading

SITE = "lumivo.example"
HANDLER = "service.lumivo.example"
MOBILE = "m.lumivo.example"


def filler(size):
    piece = "<p class=\"c\">月光下的小镇 &amp; 林晓 &#x4E00;<br/>la la</p>\r\n".encode("utf-8")
    return (piece * (size // len(piece) + 1))[:size]


def make_handler(page_bytes):
    pad = filler(page_bytes)
    song_file = bytes(range(256)) * 200

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, *args):
            pass

        def send(self, status, body, kind):
            self.send_response(status)
            self.send_header("Content-Type", kind)
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def page(self, head):
            self.send(200, head.encode("utf-8") + pad, "text/html; charset=utf-8")

        def do_GET(self):
            host = self.headers.get("Host", "").split(":")[0].lower()
            number = (re.findall(r"\d{8}", self.path) or ["10010001"])[0]
            if host == "yc." + SITE:
                return self.page('<script>var SongName   = "歌' + number + '";\n'
                                 'var StaticTime = "2014-01-01";</script>\n'
                                 '<td><span>演唱&nbsp;:&nbsp;林晓</span></td>\r\n'
                                 'jwplayer.setup({ file: "http://files.example/yc/' + number +
                                 '.mp3", });\n')
            if host == HANDLER:
                return self.page('<mp3 addres="http://mirror.example/yc/' + number + '.mp3" />\n')
            if host == MOBILE:
                return self.page('<span>歌词</span>\r\n\t\t</div>\r\n\t\t<p class="info_txt">\r'
                                 '第一行<br/>\r\n第二行<br/>\r\n        \t</p>\r\n'
                                 '\t\t<div class="m_part">\r\n')
            if self.path.endswith(".mp3"):
                return self.send(200, song_file, "audio/mpeg")
            self.send(404, b"no", "text/plain")

    return Handler


def peak_kib(command):
    result = subprocess.run(["/usr/bin/time", "-v"] + command, capture_output=True, text=True)
    if result.returncode != 0:
        raise SystemExit("failed: %s\n%s" % (" ".join(command), result.stderr[-2000:]))
    return int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", result.stderr).group(1))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("cli")
    parser.add_argument("--page-mib", type=int, default=60)
    parser.add_argument("--songs", type=int, default=8)
    parser.add_argument("--jobs", type=int, default=8)
    args = parser.parse_args()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0),
                                             make_handler(args.page_mib * 1024 * 1024))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    route = "127.0.0.1:%d" % server.server_address[1]
    addresses = ["http://yc.%s/%d.html" % (SITE, 10010001 + i) for i in range(args.songs)]
    for jobs, songs, lyrics in ((1, 1, False), (1, 1, True), (args.jobs, args.songs, False),
                                (args.jobs, args.songs, True)):
        with tempfile.TemporaryDirectory() as folder:
            command = [args.cli, "download", "--connect-to", route, "--rate", "0",
                       "--jobs", str(jobs), "-o", folder] + (["--lyrics"] if lyrics else [])
            kib = peak_kib(command + addresses[:songs])
            print("%d song(s), --jobs %d%s, %d MiB pages: %.0f MiB peak" %
                  (songs, jobs, ", --lyrics" if lyrics else "", args.page_mib, kib / 1024))
    server.shutdown()


if __name__ == "__main__":
    main()
