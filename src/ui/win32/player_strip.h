// The preview window's player strip: a window class of the program's own that fetches
// the song into a temporary file on a worker thread, plays it through MCI and saves
// it. Play/pause at the left, the track (played and arrived parts) with the time, the
// save button at the right; Space plays or pauses, Left/Right seek 5 s. A failure is
// said in one line where the time stands.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "download/song_tags.h"
#include "http/connect_to.h"
#include "text/text.h"
#include "ui/win32/window_class.h"

namespace lumivo {

inline constexpr wchar_t kPlayerStripClass[] = L"LumivoPlayerStrip";
WindowClass PlayerStripWindowClass();

// What the strip plays and how it saves. `chooseFile` asks where to save (suggested
// name and extension filter given) and returns the path, empty when the user cancels;
// empty function: the common Save As dialog in the user's Music folder.
struct PlayerSource {
  Text link;                          // the song's address (GBK)
  std::optional<ConnectTo> route;     // send the requests elsewhere (demo, tests)
  std::wstring songFileName;          // suggested names, made safe
  std::wstring lyricsFileName;
  std::string lyricsFileBytes;        // the lyrics file's bytes; empty: no lyrics
  SongTags tags;                      // written into a saved song, as lumivo-cli does
  std::function<std::wstring(const std::wstring& suggested, bool lyrics)> chooseFile;
};

// Starts loading `source.link` (and playing it as soon as it is whole, when the
// player's parameters say autostart).
void StartPlayerStrip(HWND strip, PlayerSource source);

enum class PlayerState { kIdle, kLoading, kStopped, kPlaying, kPaused, kFailed };

// The strip as the tests see it.
struct PlayerStripStatus {
  PlayerState state = PlayerState::kIdle;
  std::int64_t arrivedBytes = 0;
  std::int64_t totalBytes = -1;  // -1: not announced
  int lengthMillis = 0;
  int positionMillis = 0;
  int playsStarted = 0;          // from the start: the first play and each loop
  Text message;                  // the failure, or the last save's outcome (GBK)
  std::wstring lineText;         // what the strip's line shows now: time, percentage or message
  std::wstring temporaryFile;
};
PlayerStripStatus PlayerStripStatusOf(HWND strip);

// The strip's saving, as its button and menu start it.
void PlayerStripSaveSong(HWND strip);
void PlayerStripSaveLyrics(HWND strip);

}  // namespace lumivo
