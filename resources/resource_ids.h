// Resource ids of the program's embedded data (resources/embedded.rc). Plain macros:
// the resource compiler's preprocessor reads this file too.
#ifndef LUMIVO_RESOURCE_IDS_H_
#define LUMIVO_RESOURCE_IDS_H_

// RCDATA: the main window's 400 x 90 JPEG banner.
#define IDR_BANNER 101
// RCDATA: the file image of jedata.dll, written to C:\Windows\jedata.dll at start.
#define IDR_SKIN_LIBRARY_IMAGE 102
// RCDATA: the skin file win8.she, written to C:\Windows\win8.she at start.
#define IDR_SKIN_FILE_IMAGE 103

#endif  // LUMIVO_RESOURCE_IDS_H_
