#include "ov/io/FileManager.h"

namespace Ov::IO {

FileManager* FileManager::s_instance = nullptr;

FileManager::~FileManager() {
    if (s_instance == this) s_instance = nullptr;
}

Ov::String CombinePath(const Ov::String& root, const Ov::String& relative) {
    Ov::String result(root);
    result.append(relative.data(), relative.size());
    return result;
}

} // namespace Ov::IO
