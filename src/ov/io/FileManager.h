#pragma once
// The framework's file service. The file operations (exists, directories, open) come with the
// framework file manager; the framework's start-up only gives it its two roots.
#include "ov/util/BasicString.h"

namespace Ov::IO {

// `root` followed by `relative`; no separator is put between them.
Ov::String CombinePath(const Ov::String& root, const Ov::String& relative);

class FileManager {
public:
    FileManager() = default;
    FileManager(const FileManager&) = delete;
    FileManager& operator=(const FileManager&) = delete;
    virtual ~FileManager();

    static FileManager* GetInstance() { return s_instance; }

    Ov::String dataRoot;
    Ov::String secondRoot;

protected:
    static FileManager* s_instance;
};

namespace Kesto {

// Filled in with the file operations and the save IO manager.
class KestoFileManager : public FileManager {
public:
    KestoFileManager() { s_instance = this; }
};

} // namespace Kesto
} // namespace Ov::IO
