#pragma once
// The content sources as the builder reads them: JSON files parsed with the line of every value
// kept, so a bad value is reported as FILE:LINE: reason.
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "common/Types.h"

namespace kivo::content {

// A bad source: the message is "FILE:LINE: reason" (or "FILE: reason" without a line).
class BuildError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const std::string& file, int line, const std::string& reason);

class SourceFile;

// One value of a source file and where it stands.
class Node {
public:
    Node(const SourceFile* file, const nlohmann::json* value);

    const std::string& File() const;
    int Line() const;
    [[noreturn]] void Fail(const std::string& reason) const;

    bool IsObject() const;
    bool IsArray() const;
    bool IsString() const;

    // Members of an object: a missing required one fails at the object's line.
    Node At(const std::string& key) const;
    std::optional<Node> Find(const std::string& key) const;
    // Fails on a member whose name is not listed (a misspelt field would be lost silently).
    void AllowOnly(const std::vector<std::string>& keys) const;
    std::vector<std::pair<std::string, Node>> Members() const;
    // Elements of an array.
    std::vector<Node> Items() const;

    i64 Integer(i64 min, i64 max) const;
    double Number() const;
    // A number that fits a 32-bit float.
    f32 Float32() const;
    bool Boolean() const;
    std::string String() const;
    // A string that is not empty and holds no NUL.
    std::string Name() const;

    // Optional members with a default.
    i64 IntegerOr(const std::string& key, i64 fallback, i64 min, i64 max) const;
    std::string StringOr(const std::string& key, const std::string& fallback) const;

private:
    const SourceFile* file_;
    const nlohmann::json* value_;
};

class SourceFile {
public:
    // Reads and parses `path` (shown as `shownPath` in messages); `//` and `/* */` comments
    // are allowed. A syntax error or a duplicate member fails with its line.
    static std::unique_ptr<SourceFile> Load(const std::string& path, const std::string& shownPath);
    ~SourceFile();

    const std::string& Path() const { return shownPath_; }
    Node Root() const;
    int LineOf(const nlohmann::json* value) const;

private:
    SourceFile();
    friend class Node;

    std::string shownPath_;
    std::unique_ptr<nlohmann::json> root_;
    std::map<const nlohmann::json*, int> lines_;
};

// The whole of a file, or a BuildError naming it.
std::vector<u8> ReadWholeFile(const std::string& path, const std::string& shownPath);

} // namespace kivo::content
