#pragma once

#include <cstdint>

#include "foundation/VFSSpec.h"
#include "foundation/VStr255.h"

// The folders the console code works in, named by four-character folder
// codes ('SFs ', 'LIBR', 'VDat', ...). Every code is resolved against one of
// four bases that start-up (and, for the open show, the show-file manager)
// sets before the first lookup:
//   gApplicationSupportURL  its folder is the support folder
//   gK415DataURL            the console data folder itself
//   gShowFileRootURL        names "Show Files"; its folder is the data folder
//                           (kept with the file specs, which need it first)
//   gOpenShowFolderURL      names the open show; its folder is "Show Files"
extern VFSSpec gApplicationSupportURL;
extern VFSSpec gK415DataURL;
extern VFSSpec gOpenShowFolderURL;

// The display name of a folder code; any other code leaves the name as it was.
void VGetFolderHIName(uint32_t code, VStr255& name);

// The spec of the folder named inside folderPath (an empty name: folderPath
// itself), always copied into result. 0 when it is a folder, -120 when it is
// something else, -43 when it is missing (also after a creation that failed).
// A name that is not one folder level ("." or "..") is refused with -37, and
// a base that was never set with -120; both leave result untouched.
OSErr VFindOrCreateFolder(const std::string& folderPath, const VStr255& name, bool create, VFSSpec& result,
                          bool resolveAlias);

// The folder of a code; -120 for a code that is not in the table, which
// leaves result untouched.
OSErr VFindFolder(uint32_t code, bool create, VFSSpec& result, bool resolveAlias);

// The named folder inside the folder of a code, created with every missing
// folder on the way whatever the create flag; result is set only on success.
// Names are refused as for VFindOrCreateFolder.
OSErr VBuildFSSpec(VFSSpec& result, uint32_t code, const VStr255& name, bool create, bool resolveAlias);
