#pragma once
// The sample-content builder: every step turns its sources under content/ into game files,
// the builder adds the file table over them and writes the whole directory at once.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "content/Source.h"
#include "writers/ArcBytes.h"

namespace kivo::content {

using tools::Bytes;

// How a file is stored: as it stands, or as the file layer's packed entry (a zip local entry,
// deflated and scrambled) that its loads decode.
enum class Packing { Raw, Zip };

struct GameFile {
    u16 fileId = 0;
    u16 index = 0;
    std::string path;   // under the content directory
    u32 size = 0;       // bytes stored
    bool named = false; // the game also opens it by its path, through the table's hash list
    u32 resourceId = 0; // non-zero: the table's hash list also gives it under this id
};

class ContentBuilder {
public:
    explicit ContentBuilder(std::string sourceRoot);
    ~ContentBuilder();

    // The source file `relative` (under the source root), parsed once.
    const SourceFile& Source(const std::string& relative);
    std::string SourcePath(const std::string& relative) const { return root_ + "/" + relative; }
    // Files directly under the source folder `relative` whose names start with `prefix` and end
    // in `suffix`, sorted. Each is remembered: the content written lists them, and the next build
    // into it expects every one again.
    std::vector<std::string> List(const std::string& relative, const std::string& suffix,
                                  const std::string& prefix = "");
    const std::set<std::string>& Listed() const { return listed_; }

    // A file read by (file id, index); stored as "<id>/<index>.bin". `where` is blamed when the
    // address is taken twice.
    void AddGameFile(u16 fileId, u16 index, const Bytes& data, Packing packing, const Node& where,
                     const std::string& extension = ".bin");
    // A file read by its path under the content directory.
    void AddNamedFile(const std::string& path, const Bytes& data, Packing packing, const Node& where);
    // A game file that the game also finds by a resource id among its file's hash records.
    void AddResourceGameFile(u16 fileId, u16 index, u32 resourceId, const Bytes& data, Packing packing,
                             const Node& where);
    // A game file that is also opened by its path: stored there, listed as (fileId, index) and
    // found by the hash of the path.
    void AddNamedGameFile(u16 fileId, u16 index, const std::string& path, const Bytes& data, Packing packing,
                          const Node& where);

    // Labels that a table names as texts; the text step checks that every pack defines them.
    void RequireText(const std::string& label, const Node& where) { requiredTexts_.emplace_back(label, where); }
    const std::vector<std::pair<std::string, Node>>& RequiredTexts() const { return requiredTexts_; }
    // The labels the text packs define (the text step gives them), for later steps that name texts.
    void DeclareTextLabel(const std::string& label) { textLabels_.insert(label); }
    bool HasTextLabel(const std::string& label) const { return textLabels_.count(label) != 0; }
    // A plain row's text in a language's pack (0-7), for steps that set texts into pictures.
    void DeclareText(int language, const std::string& label, const std::string& text) {
        texts_[{language, label}] = text;
    }
    // The text in the language's pack, else in the English one (1); null when neither has it.
    const std::string* TextOf(int language, const std::string& label) const {
        auto it = texts_.find({language, label});
        if (it == texts_.end()) it = texts_.find({1, label});
        return it != texts_.end() ? &it->second : nullptr;
    }
    // Ids one step makes and a later one refers to (unit graphics, say), by kind.
    void Declare(const std::string& kind, i64 id) { declared_[kind].push_back(id); }
    bool IsDeclared(const std::string& kind, i64 id) const;

    const std::vector<GameFile>& GameFiles() const { return gameFiles_; }
    // The bytes an earlier step stored at `path`, or null.
    const Bytes* Stored(const std::string& path) const {
        const auto it = files_.find(path);
        return it != files_.end() ? &it->second : nullptr;
    }
    // The file table over every game file added.
    Bytes FileTable() const;
    // Writes everything into `out`: built beside it in a new directory that then takes its
    // place, so `out` holds either the old content or the whole new one. Each file of the old
    // content that is not made again gets a line in `notes`.
    void Write(const std::string& out, std::vector<std::string>* notes = nullptr) const;

private:
    std::string root_;
    std::map<std::string, std::unique_ptr<SourceFile>> sources_;
    std::map<std::string, Bytes> files_; // path -> stored bytes
    std::vector<GameFile> gameFiles_;
    std::vector<std::pair<std::string, Node>> requiredTexts_;
    std::map<std::string, std::vector<i64>> declared_;
    std::set<std::string> textLabels_;
    std::map<std::pair<int, std::string>, std::string> texts_;
    std::set<std::string> listed_;
};

// The file in the content directory that lists the sources the builder found by pattern.
inline constexpr const char* ListedSourcesFile = "content-sources.txt";

// The packed entry of a file as the file layer's decoding expects it.
Bytes PackZip(const Bytes& data, const std::string& name);

// One step per kind of file. A new reader adds its sources under content/ and its step to the
// list in ContentSteps.cpp.
struct ContentStep {
    const char* name;
    void (*run)(ContentBuilder& builder);
};
const std::vector<ContentStep>& ContentSteps();

// Runs every step over `sourceRoot` and writes the content into `out`; throws BuildError. A
// source that a build of the content in `out` found by pattern and that is gone stops the build
// before anything is written. Lines about files removed from `out` go to `notes`.
void BuildContent(const std::string& sourceRoot, const std::string& out, std::vector<std::string>* notes = nullptr);

} // namespace kivo::content
