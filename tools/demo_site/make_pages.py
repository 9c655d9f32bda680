#!/usr/bin/env python3
"""Writes the demo site's pages into resources/demo/ (UTF-8, as the music site sends them).

The pages copy the markup of the real site's song pages, mobile detail pages and MP3
handler closely enough that every delimiter the analysis searches for stands where it
stands there, including the table cells that end in a carriage return without a line
feed. Run it again after changing the catalogue below; the output is checked in.
"""
import os
import sys

CR, CRLF = "\r", "\r\n"

# category, number, name as the page writes it, time, format, size, people, lyrics, flags
SONGS = [
    dict(cat="yc", num="10010001", name="月光下的小镇", time="2013-08-17", size="5.21MB",
         singer="林小雨", lyricist="陈默", composer="林小雨", arranger="周远", mixer="吴桐",
         lyrics=["月光洒在小镇的屋顶", "<br/>", "风把思念吹成了歌", "<BR/>",
                 "我在桥头等你回来", "<br />", "一等就是一整个秋天", "<Br/>"]),
    dict(cat="yc", num="10010002", name="风吹过麦田 &amp; 你", time="2014-03-02", size="3.87MB",
         singer="麦子", lyricist="麦子", composer="阿木", arranger="阿木", mixer="阿木",
         lyrics=["金色的麦浪一层一层", "<br/>", "你的笑声落在田埂上", "<br/>"]),
    dict(cat="yc", num="10010003", name="星河 사랑", time="2015-11-20", size="6.40MB",
         singer="韩星", lyricist="韩星", composer="李河", arranger="李河", mixer="张帆",
         lyrics=["星河很远 사랑 很近", "<BR/>", "抬头就能看见你", "<br/>"]),
    dict(cat="fc", num="12915587", name="青石巷（翻唱）", time="2014-05-01", size="4.02MB",
         singer="小雨", original="老周",
         lyrics=["青石巷口的雨", "<br/>", "落了整整一夜", "<BR/>", "你撑伞走过", "<br />"]),
    dict(cat="fc", num="12915588", name="雨夜的信", time="2016-07-09", size="3.33MB",
         singer="白鹭", original="南山", no_link=True,
         lyrics=["雨夜里写一封信", "<br/>", "寄给回不去的夏天", "<br/>"]),
    dict(cat="bz", num="20020001", name="青石巷 伴奏", time="2014-04-28", size="4.10MB",
         original="老周", lyrics=["（纯伴奏）", "<br/>"]),
    dict(cat="bz", num="20020002", name="晚风（伴奏）", time="2017-01-15", size="2.95MB",
         original="晚晴", no_lyrics=True, lyrics=[]),
]

KIND = {"yc": "原创歌曲", "fc": "翻唱歌曲", "bz": "伴奏"}


def cell(label, value):
    # The site's table template ends each cell with a bare carriage return.
    return "\t\t\t<td><span>" + label + "&nbsp;:&nbsp;" + value + "</span></td>" + CR


def song_page(s):
    cat, num = s["cat"], s["num"]
    cells = []
    if cat == "yc":
        cells += [cell("演唱", s["singer"]), cell("作词", s["lyricist"]),
                  cell("作曲", s["composer"])]
        for kind, who, label in ((5, s["arranger"], "编曲"), (6, s["mixer"], "混缩")):
            cells.append("\t\t\t<td><span>" + label + "&nbsp;:&nbsp;<a target=\"_blank\" "
                         "href=\"/musician/search?key=" + who + "&kind=" + str(kind) +
                         "\" title=\"" + who + "\">" + who + "</a></span></td>" + CR)
    elif cat == "fc":
        cells += [cell("演唱", s["singer"]), cell("原唱", s["original"])]
    else:
        cells += [cell("原唱", s["original"])]
    lines = [
        "<!DOCTYPE html>",
        "<html>",
        "<head>",
        "<meta charset=\"utf-8\" />",
        "<title>" + s["name"] + " - " + KIND[cat] + " - Lumivo</title>",
        "<script type=\"text/javascript\">",
        "    var SongName   = \"" + s["name"] + "\";",
        "    var SongId     = \"" + num + "\";",
        "    var SongType   = \"" + cat + "\";",
        "    var StaticTime = \"" + s["time"] + "\";",
        "</script>",
        "</head>",
        "<body>",
        "<div class=\"song_info\">",
        "\t<h1>" + s["name"] + "</h1>",
        "\t<a class=\"btn_down\" href=\"/download/" + cat + "/" + num + "\" title=\"格式：MP3&#10;"
        "大小：" + s["size"] + "\">下载</a>",
        "\t<table class=\"info_tb\">",
        "\t\t<tr>",
    ]
    # Cells follow each other after the bare carriage return; the last one ends the line.
    body = CRLF.join(lines) + CRLF + "".join(cells) + "\n"
    rest = [
        "\t\t</tr>",
        "\t</table>",
        "\t<p class=\"detail\"><em>格式：</em>MP3<br /><em>大小：</em>" + s["size"] +
        "<br /><em>时长：</em>04:12<br /></p>",
        "</div>",
        "<div id=\"player\"></div>",
        "<script type=\"text/javascript\">",
        "\tplayer(\"player\").setup({",
        "\t\tfile: \"http://mp3.lumivo-cdn.example/" + cat + "/" + num + ".mp3\",",
        "\t\twidth: 300",
        "\t});",
        "</script>",
        "</body>",
        "</html>",
        "",
    ]
    return body + CRLF.join(rest)


def mobile_page(s):
    cat, num = s["cat"], s["num"]
    cells = []
    if cat == "yc":
        cells = [cell("演唱", s["singer"]), cell("作词", s["lyricist"]), cell("作曲", s["composer"])]
    elif cat == "fc":
        cells = [cell("演唱", s["singer"]), cell("原唱", s["original"])]
    else:
        cells = [cell("原唱", s["original"])]
    head = CRLF.join([
        "<!DOCTYPE html>",
        "<html>",
        "<head><meta charset=\"utf-8\" /><title>" + s["name"] + "</title></head>",
        "<body>",
        "\t<div class=\"m_part\">",
        "\t\t<table class=\"m_info\">",
        "\t\t<tr>",
    ]) + CRLF + "".join(cells) + "\n" + CRLF.join(["\t\t</tr>", "\t\t</table>", "\t</div>"]) + CRLF
    if s.get("no_lyrics"):
        lyrics = "\t<div class=\"m_part\">" + CRLF + "\t\t<p class=\"info_none\">暂无歌词</p>" + CRLF
    else:
        text = ""
        for piece in s["lyrics"]:
            if piece.lower().startswith("<br"):
                text += piece
            else:
                text += ("\n" if not text else CRLF) + "\t\t\t" + piece
        lyrics = ("\t<div class=\"m_part\">" + CRLF +
                  "\t\t<div class=\"m_title\"><span>歌词</span>" + CRLF + "\t\t</div>" + CRLF +
                  "\t\t<p class=\"info_txt\">" + CR + text + CRLF +
                  "        \t</p>" + CRLF + "\t\t<div class=\"m_part\">" + CR + "\n")
    tail = CRLF.join([
        "\t\t\t<a id=\"download\" href=\"javascript:;\">下载这首歌</a>",
        "\t\t</div>",
        "\t</div>",
        "<script type=\"text/javascript\">",
        "\t$(\"#download\").attr(\"href\",\"http://down.lumivo-cdn.example/" + cat + "/" + num +
        ".mp3?from=m\");",
        "</script>",
        "</body>",
        "</html>",
        "",
    ])
    return head + lyrics + tail


def handler_response(s):
    head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>" + CRLF
    if s.get("no_link"):
        return head + "<mp3 SongType=\"" + s["cat"] + "\" SongID=\"" + s["num"] + \
            "\" error=\"该歌曲暂不提供外链\" />" + CRLF
    return head + "<mp3 SongType=\"" + s["cat"] + "\" SongID=\"" + s["num"] + \
        "\" addres=\"http://data.lumivo-cdn.example/" + s["cat"] + "/" + s["num"] + \
        ".mp3\" name=\"" + s["name"] + "\" />" + CRLF


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(text.encode("utf-8"))


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources", "demo")
    for s in SONGS:
        write(os.path.join(root, s["cat"], s["num"] + ".html"), song_page(s))
        write(os.path.join(root, "mobile", s["cat"] + "-" + s["num"] + "-1.html"), mobile_page(s))
        write(os.path.join(root, "handler", s["cat"] + "-" + s["num"] + ".xml"),
              handler_response(s))
    with open(os.path.join(root, "songs.txt"), "w", encoding="utf-8") as f:
        f.write("# category number name (what the demo site serves)\n")
        for s in SONGS:
            f.write(s["cat"] + " " + s["num"] + " " + s["name"] + "\n")


if __name__ == "__main__":
    main()
