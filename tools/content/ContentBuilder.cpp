#include "content/ContentBuilder.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "writers/FileTableWriter.h"
#include "writers/ZipWriter.h"

namespace kivo::content {

namespace fs = std::filesystem;

ContentBuilder::ContentBuilder(std::string sourceRoot) : root_(std::move(sourceRoot)) {
    while (root_.size() > 1 && root_.back() == '/')
        root_.pop_back();
}

ContentBuilder::~ContentBuilder() = default;

const SourceFile& ContentBuilder::Source(const std::string& relative) {
    auto it = sources_.find(relative);
    if (it == sources_.end())
        it = sources_.emplace(relative, SourceFile::Load(SourcePath(relative), SourcePath(relative))).first;
    return *it->second;
}

std::vector<std::string> ContentBuilder::List(const std::string& relative, const std::string& suffix,
                                              const std::string& prefix) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(SourcePath(relative), ec)) {
        const std::string name = e.path().filename().string();
        if (e.is_regular_file() && name.size() > suffix.size() + prefix.size() &&
            name.compare(0, prefix.size(), prefix) == 0 &&
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            names.push_back(relative + "/" + name);
    }
    if (ec) Fail(SourcePath(relative), 0, "cannot be listed: " + ec.message());
    std::sort(names.begin(), names.end());
    listed_.insert(names.begin(), names.end());
    return names;
}

bool ContentBuilder::IsDeclared(const std::string& kind, i64 id) const {
    const auto it = declared_.find(kind);
    return it != declared_.end() && std::find(it->second.begin(), it->second.end(), id) != it->second.end();
}

Bytes PackZip(const Bytes& data, const std::string& name) {
    // Stored scrambled: the file layer undoes it on its read thread before it reads the entry.
    return tools::scrambledZipLocalEntry(data, tools::ZipMethod::Deflate, name);
}

void ContentBuilder::AddGameFile(u16 fileId, u16 index, const Bytes& data, Packing packing, const Node& where,
                                 const std::string& extension) {
    for (const GameFile& f : gameFiles_)
        if (f.fileId == fileId && f.index == index)
            where.Fail("game file " + std::to_string(fileId) + "/" + std::to_string(index) + " is made twice");
    const std::string path = std::to_string(fileId) + "/" + std::to_string(index) + extension;
    Bytes stored = packing == Packing::Zip ? PackZip(data, path) : data;
    if (stored.size() > 0x7FFFFFFFu) where.Fail("game file " + path + " is too large");
    gameFiles_.push_back({fileId, index, path, static_cast<u32>(stored.size())});
    files_[path] = std::move(stored);
}

void ContentBuilder::AddNamedFile(const std::string& path, const Bytes& data, Packing packing, const Node& where) {
    if (path.empty() || path.front() == '/' || path.find("..") != std::string::npos)
        where.Fail("\"" + path + "\" is not a path inside the content directory");
    if (files_.count(path) != 0) where.Fail("file \"" + path + "\" is made twice");
    files_[path] = packing == Packing::Zip ? PackZip(data, path) : data;
}

void ContentBuilder::AddNamedGameFile(u16 fileId, u16 index, const std::string& path, const Bytes& data,
                                      Packing packing, const Node& where) {
    AddNamedFile(path, data, packing, where);
    for (const GameFile& f : gameFiles_)
        if (f.fileId == fileId && f.index == index)
            where.Fail("game file " + std::to_string(fileId) + "/" + std::to_string(index) + " is made twice");
    gameFiles_.push_back({fileId, index, path, static_cast<u32>(files_[path].size()), true});
}

void ContentBuilder::AddResourceGameFile(u16 fileId, u16 index, u32 resourceId, const Bytes& data, Packing packing,
                                         const Node& where) {
    if (resourceId == 0) where.Fail("a resource id is not 0");
    for (const GameFile& f : gameFiles_)
        if (f.fileId == fileId && f.resourceId == resourceId)
            where.Fail("resource " + std::to_string(resourceId) + " of file " + std::to_string(fileId) +
                       " is made twice");
    AddGameFile(fileId, index, data, packing, where);
    gameFiles_.back().resourceId = resourceId;
}

Bytes ContentBuilder::FileTable() const {
    std::vector<GameFile> sorted = gameFiles_;
    std::sort(sorted.begin(), sorted.end(), [](const GameFile& a, const GameFile& b) {
        return a.fileId != b.fileId ? a.fileId < b.fileId : a.index < b.index;
    });
    std::vector<tools::FileTableFile> files;
    for (const GameFile& g : sorted) {
        if (files.empty() || files.back().fileId != g.fileId) {
            files.emplace_back();
            files.back().fileId = g.fileId;
        }
        std::vector<tools::FileTableRange>& ranges = files.back().ranges;
        // Consecutive indices share one range.
        if (ranges.empty() || ranges.back().first + ranges.back().elements.size() != g.index) {
            ranges.emplace_back();
            ranges.back().first = g.index;
            ranges.back().kind = 5;
        }
        ranges.back().elements.push_back({g.path, static_cast<i32>(g.size)});
        if (g.named) files.back().names.push_back({tools::FileTablePathHash(g.path), g.index});
        if (g.resourceId != 0) files.back().names.push_back({g.resourceId, g.index});
    }
    return tools::WriteFileTable(files);
}

namespace {

void WriteAll(const std::string& dir, const std::map<std::string, Bytes>& files) {
    for (const auto& [path, bytes] : files) {
        const fs::path full = fs::path(dir) / path;
        std::error_code ec;
        fs::create_directories(full.parent_path(), ec);
        if (ec) Fail(full.parent_path().string(), 0, "cannot be made: " + ec.message());
        if (!tools::writeFile(full.string(), bytes)) Fail(full.string(), 0, "cannot be written");
    }
}

std::string TrimmedDir(std::string dir) {
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

// The sources an earlier build into `out` listed, or none.
std::vector<std::string> ListedBefore(const std::string& out) {
    std::vector<std::string> names;
    std::ifstream in(fs::path(out) / ListedSourcesFile);
    for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') names.push_back(line);
    return names;
}

Bytes ListedFile(const std::set<std::string>& listed) {
    std::string text = "# The sources the content builder found by pattern; a build into this folder expects each.\n";
    for (const std::string& name : listed)
        text += name + "\n";
    return Bytes(text.begin(), text.end());
}

} // namespace

void ContentBuilder::Write(const std::string& outPath, std::vector<std::string>* notes) const {
    const std::string out = TrimmedDir(outPath);
    std::map<std::string, Bytes> all = files_;
    all["FileTable.bin"] = FileTable();
    all[ListedSourcesFile] = ListedFile(listed_);

    const fs::path parent = fs::absolute(fs::path(out)).parent_path();
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) Fail(parent.string(), 0, "cannot be made: " + ec.message());
    std::string pattern = out + ".new-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        Fail(out, 0, std::string("no room for the new content: ") + std::strerror(errno));
    const std::string fresh = pattern;
    ::chmod(fresh.c_str(), 0755);
    try {
        WriteAll(fresh, all);
    } catch (...) {
        fs::remove_all(fresh, ec);
        throw;
    }
    struct stat st;
    if (::lstat(out.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) {
            fs::remove_all(fresh, ec);
            Fail(out, 0, "is not a directory");
        }
        // What the old content holds that the sources no longer make goes with it.
        std::vector<std::string> stale;
        for (auto it = fs::recursive_directory_iterator(out, ec); !ec && it != fs::recursive_directory_iterator();
             it.increment(ec))
            if (it->is_regular_file() && all.count(fs::relative(it->path(), out).string()) == 0)
                stale.push_back(fs::relative(it->path(), out).string());
        std::sort(stale.begin(), stale.end());
        // Swapped in one step: a reader sees the old directory or the new one, never a mix.
        if (::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, out.c_str(), RENAME_EXCHANGE) != 0) {
            const std::string why = std::strerror(errno);
            fs::remove_all(fresh, ec);
            Fail(out, 0, "cannot be replaced: " + why);
        }
        fs::remove_all(fresh, ec); // the old content now
        if (notes != nullptr)
            for (const std::string& path : stale)
                notes->push_back((fs::path(out) / path).string() + ": no longer made from the sources; removed");
    } else if (::rename(fresh.c_str(), out.c_str()) != 0) {
        const std::string why = std::strerror(errno);
        fs::remove_all(fresh, ec);
        Fail(out, 0, "cannot be made: " + why);
    }
}

void BuildContent(const std::string& sourceRoot, const std::string& out, std::vector<std::string>* notes) {
    ContentBuilder builder(sourceRoot);
    // A source deleted by mistake would otherwise leave its files out without a word.
    for (const std::string& name : ListedBefore(TrimmedDir(out))) {
        std::error_code ec;
        if (name.find("..") == std::string::npos && !fs::exists(builder.SourcePath(name), ec))
            Fail(builder.SourcePath(name), 0,
                 "missing (the content in " + TrimmedDir(out) + " was built with it; build into a new folder to leave it out)");
    }
    for (const ContentStep& step : ContentSteps())
        step.run(builder);
    builder.Write(out, notes);
}

} // namespace kivo::content
