#pragma once
// The banned-word dictionary of the name entry: file 10100/1 read once at start-up and split
// over the platform's checker, which the name entry asks before it keeps a typed name.

namespace Kivo::Application::NameInputDictionary {

inline constexpr unsigned FileId = 10100, FileIndex = 1;

// Reads the package into the menu area and hands its entries to the checker; the blocks it
// registered (0 without the file, the checker or the package letters).
int Load();
// The checker's lists dropped and the package freed.
void Release();

} // namespace Kivo::Application::NameInputDictionary
