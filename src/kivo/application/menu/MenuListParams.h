#pragma once
// The list-parameter table of the menu data (file 500/10241, the section at header word 86):
// rows {package name, pane name, two values} that pane lists take when they are attached.
// Loading installs the rows as the framework's table; the file stays loaded until released.
#include "common/Types.h"

namespace Kivo::Application {

inline constexpr u16 MenuDataFileId = 500;
inline constexpr u16 MenuDataFileIndex = 10241;
inline constexpr u32 MenuListParamWord = 86;
inline constexpr u32 MenuListParamStride = 24; // +0 package label, +8 pane label, +16/+20 values

// Rows of a menu data file held in memory (the bytes must outlive the table). Rows whose names
// fall outside the file keep null names and are never found. False, installing nothing, when
// the file has no such section or its header does not fit.
bool InstallMenuListParams(const u8* file, u64 size);

// Reads the menu data file and installs its table; false (an empty table, a log line) when
// the file cannot be read or has no table.
bool LoadMenuListParams();

// The menu data file Load read (null before, or after the release) and its size.
const u8* GetMenuDataFile(u64* size);

// Empties the table and frees what Load and Install took.
void ReleaseMenuListParams();

} // namespace Kivo::Application
