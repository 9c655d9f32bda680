// Lyrics as a text file for people, from the markup the preview window shows.
#pragma once

#include <string>
#include <string_view>

namespace lumivo {

// UTF-8 markup to plain lines joined by "\n": every line-break tag (<br>, <br/>,
// <br />, any case) ends a line, other tags are dropped, character references (&amp;,
// &nbsp;, &#39;, &#x4E00;, ...) are decoded, runs of blanks and raw line ends collapse
// to one blank as in a browser, and each line is trimmed; no empty lines at either end.
// An unknown or unfinished reference stays as written.
std::string LyricsPlainText(std::string_view markup);

// A fact cut from markup as one line of plain text, for names: LyricsPlainText with
// its line breaks as blanks. Example: PlainTextLine("<a href=\"/u\">Tom</a>&amp;&nbsp;Jerry")
// == "Tom& Jerry".
std::string PlainTextLine(std::string_view markup);

// The file's bytes: `lines` with "\n" replaced by `lineEnd`, a final line end, and a
// UTF-8 byte-order mark in front when `byteOrderMark`.
std::string LyricsFileBytes(std::string_view lines, bool byteOrderMark, std::string_view lineEnd);

}  // namespace lumivo
