// Names of the program's embedded RCDATA resources (resources/embedded.rc), for
// FindResource(module, name, RT_RCDATA). Resource names are matched without regard to
// case.
#ifndef LUMIVO_RESOURCE_IDS_H_
#define LUMIVO_RESOURCE_IDS_H_

// The main window's 400 x 90 JPEG banner.
#define LUMIVO_BANNER_IMAGE "BannerImage"
// The file image of jedata.dll, written to C:\Windows\jedata.dll at start.
#define LUMIVO_SKIN_LIBRARY_IMAGE "SkinLibraryImage"
// The skin file, written to C:\Windows\win8.she at start.
#define LUMIVO_SKIN_FILE_IMAGE "SkinFileImage"

#endif  // LUMIVO_RESOURCE_IDS_H_
