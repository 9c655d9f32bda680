// The program's life from start to exit: skin deployment, the start window, the
// message loop and the release of the analysis record.
#pragma once

#include <initializer_list>
#include <optional>

#include "analysis/analyze.h"
#include "http/connect_to.h"
#include "text/text.h"

namespace lumivo {

// Creates `path` anew with exclusive access and writes the byte sets in order, empty
// ones skipped. False for an empty path, a file that cannot be created (no right to
// write, missing directory, file in use) or a failed write; nothing is shown.
bool WriteBytesToFile(const Text& path, std::initializer_list<Bytes> data);

// The RCDATA resource `name` of the program; absent when missing.
Bytes ProgramResource(const char* name);

// Writes the skin library and the skin file to C:\Windows and attaches the skin. A
// library that cannot be found ends the program with the fatal report.
void SkinDeployment();

// The created event of the main window: SkinH_AdjustAero(210, 0, 0, 3, 0, 0, 0, 0, 0).
void AdjustSkin();

// The exit routine: releases the analysis record's fields in order; runs once.
void ReleaseSession();

// Registers ReleaseSession, deploys the skin, shows the main window and runs the
// message loop until the last window is gone; returns 0. `fetch` empty: the real
// request.
int StartProgram(const PageFetcher& fetch = PageFetcher(), std::optional<ConnectTo> route = {});

// The whole life of the program: OLE on this thread and the program's directory made
// current, then StartProgram.
int RunProgram(const PageFetcher& fetch = PageFetcher(), std::optional<ConnectTo> route = {});

}  // namespace lumivo
