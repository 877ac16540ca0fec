#include "content/Source.h"

#include <cmath>
#include <cstdio>
#include <iterator>
#include <limits>

#include <nlohmann/json.hpp>

namespace kivo::content {

using json = nlohmann::json;

void Fail(const std::string& file, int line, const std::string& reason) {
    if (line > 0) throw BuildError(file + ":" + std::to_string(line) + ": " + reason);
    throw BuildError(file + ": " + reason);
}

std::vector<u8> ReadWholeFile(const std::string& path, const std::string& shownPath) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) Fail(shownPath, 0, "cannot be opened");
    std::vector<u8> bytes;
    u8 chunk[8192];
    std::size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + n);
    const bool bad = std::ferror(f) != 0;
    std::fclose(f);
    if (bad) Fail(shownPath, 0, "cannot be read");
    return bytes;
}

namespace {

// Counts lines as the parser consumes characters. The lexer reads one character past a number
// before it reports it, so numbers take the line of the character before the last one.
struct LineCounter {
    int current = 1;
    int last = 1;
    int beforeLast = 1;
    void Consume(char c) {
        beforeLast = last;
        last = current;
        if (c == '\n') ++current;
    }
};

class CountingIterator {
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    CountingIterator(const char* p, LineCounter* counter) : p_(p), counter_(counter) {}
    reference operator*() const { return *p_; }
    CountingIterator& operator++() {
        if (counter_ != nullptr) counter_->Consume(*p_);
        ++p_;
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator old = *this;
        ++*this;
        return old;
    }
    bool operator==(const CountingIterator& o) const { return p_ == o.p_; }
    bool operator!=(const CountingIterator& o) const { return p_ != o.p_; }

private:
    const char* p_;
    LineCounter* counter_;
};

// Builds the document like the library's own DOM parser and notes the line of each value by
// its JSON pointer (element addresses move while arrays grow, so they are resolved at the end).
class LineSax : public nlohmann::json_sax<json> {
public:
    LineSax(json& root, LineCounter& counter, const std::string& file) : root_(root), counter_(counter), file_(file) {}

    bool null() override { return Add(nullptr, counter_.last); }
    bool boolean(bool v) override { return Add(v, counter_.last); }
    bool number_integer(number_integer_t v) override { return Add(v, counter_.beforeLast); }
    bool number_unsigned(number_unsigned_t v) override { return Add(v, counter_.beforeLast); }
    bool number_float(number_float_t v, const string_t&) override { return Add(v, counter_.beforeLast); }
    bool string(string_t& v) override { return Add(v, counter_.last); }
    bool binary(binary_t& v) override { return Add(json::binary_t(v), counter_.last); }

    bool start_object(std::size_t) override {
        json* at = Add(json::object(), counter_.last) ? last_ : nullptr;
        stack_.push_back({at, lastPointer_});
        return true;
    }
    bool key(string_t& k) override {
        json* object = stack_.back().value;
        if (object->contains(k)) Fail(file_, counter_.last, "\"" + k + "\" is given twice");
        key_ = k;
        return true;
    }
    bool end_object() override {
        stack_.pop_back();
        return true;
    }
    bool start_array(std::size_t) override {
        json* at = Add(json::array(), counter_.last) ? last_ : nullptr;
        stack_.push_back({at, lastPointer_});
        return true;
    }
    bool end_array() override {
        stack_.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
        std::string what = ex.what();
        // The library's message carries its own position before the reason.
        const std::size_t column = what.find("column ");
        const std::size_t colon = column == std::string::npos ? std::string::npos : what.find(": ", column);
        if (colon != std::string::npos) what = what.substr(colon + 2);
        Fail(file_, counter_.last, "not valid JSON: " + what);
    }

    std::vector<std::pair<json::json_pointer, int>> lines;

private:
    struct Frame {
        json* value;
        json::json_pointer pointer;
    };

    template <class V> bool Add(V&& v, int line) {
        if (stack_.empty()) {
            root_ = json(std::forward<V>(v));
            last_ = &root_;
            lastPointer_ = json::json_pointer();
        } else {
            Frame& top = stack_.back();
            if (top.value->is_array()) {
                lastPointer_ = top.pointer / top.value->size();
                top.value->emplace_back(std::forward<V>(v));
                last_ = &top.value->back();
            } else {
                lastPointer_ = top.pointer / key_;
                last_ = &((*top.value)[key_] = json(std::forward<V>(v)));
            }
        }
        lines.emplace_back(lastPointer_, line);
        return true;
    }

    json& root_;
    LineCounter& counter_;
    const std::string& file_;
    std::vector<Frame> stack_;
    std::string key_;
    json* last_ = nullptr;
    json::json_pointer lastPointer_;
};

} // namespace

SourceFile::SourceFile() : root_(std::make_unique<json>()) {}
SourceFile::~SourceFile() = default;

std::unique_ptr<SourceFile> SourceFile::Load(const std::string& path, const std::string& shownPath) {
    const std::vector<u8> bytes = ReadWholeFile(path, shownPath);
    std::unique_ptr<SourceFile> file(new SourceFile());
    file->shownPath_ = shownPath;
    LineCounter counter;
    LineSax sax(*file->root_, counter, file->shownPath_);
    const char* begin = reinterpret_cast<const char*>(bytes.data());
    json::sax_parse(CountingIterator(begin, &counter), CountingIterator(begin + bytes.size(), nullptr), &sax,
                    json::input_format_t::json, true, true);
    for (const auto& [pointer, line] : sax.lines)
        file->lines_[&file->root_->at(pointer)] = line;
    return file;
}

Node SourceFile::Root() const {
    return Node(this, root_.get());
}

int SourceFile::LineOf(const json* value) const {
    const auto it = lines_.find(value);
    return it == lines_.end() ? 0 : it->second;
}

Node::Node(const SourceFile* file, const json* value) : file_(file), value_(value) {}

const std::string& Node::File() const {
    return file_->Path();
}

int Node::Line() const {
    return file_->LineOf(value_);
}

void Node::Fail(const std::string& reason) const {
    content::Fail(File(), Line(), reason);
}

bool Node::IsObject() const {
    return value_->is_object();
}
bool Node::IsArray() const {
    return value_->is_array();
}
bool Node::IsString() const {
    return value_->is_string();
}

Node Node::At(const std::string& key) const {
    if (!IsObject()) Fail("expected an object with \"" + key + "\"");
    const auto it = value_->find(key);
    if (it == value_->end()) Fail("\"" + key + "\" is missing");
    return Node(file_, &*it);
}

std::optional<Node> Node::Find(const std::string& key) const {
    if (!IsObject()) Fail("expected an object");
    const auto it = value_->find(key);
    if (it == value_->end()) return std::nullopt;
    return Node(file_, &*it);
}

void Node::AllowOnly(const std::vector<std::string>& keys) const {
    if (!IsObject()) Fail("expected an object");
    for (auto it = value_->begin(); it != value_->end(); ++it) {
        bool known = false;
        for (const std::string& k : keys)
            known = known || k == it.key();
        if (!known) Node(file_, &*it).Fail("unknown field \"" + it.key() + "\"");
    }
}

std::vector<std::pair<std::string, Node>> Node::Members() const {
    if (!IsObject()) Fail("expected an object");
    std::vector<std::pair<std::string, Node>> out;
    for (auto it = value_->begin(); it != value_->end(); ++it)
        out.emplace_back(it.key(), Node(file_, &*it));
    return out;
}

std::vector<Node> Node::Items() const {
    if (!IsArray()) Fail("expected an array");
    std::vector<Node> out;
    for (const json& v : *value_)
        out.emplace_back(file_, &v);
    return out;
}

i64 Node::Integer(i64 min, i64 max) const {
    i64 v = 0;
    if (value_->is_number_unsigned()) {
        const u64 u = value_->get<u64>();
        if (u > static_cast<u64>(max))
            Fail(std::to_string(u) + " is out of range " + std::to_string(min) + "-" + std::to_string(max));
        v = static_cast<i64>(u);
    } else if (value_->is_number_integer()) {
        v = value_->get<i64>();
    } else {
        Fail("expected an integer");
    }
    if (v < min || v > max)
        Fail(std::to_string(v) + " is out of range " + std::to_string(min) + "-" + std::to_string(max));
    return v;
}

double Node::Number() const {
    if (!value_->is_number()) Fail("expected a number");
    const double v = value_->get<double>();
    if (!std::isfinite(v)) Fail("expected a finite number");
    return v;
}

f32 Node::Float32() const {
    const double d = Number();
    if (d > std::numeric_limits<f32>::max() || d < -std::numeric_limits<f32>::max())
        Fail("does not fit a 32-bit float");
    return static_cast<f32>(d);
}

bool Node::Boolean() const {
    if (!value_->is_boolean()) Fail("expected true or false");
    return value_->get<bool>();
}

std::string Node::String() const {
    if (!value_->is_string()) Fail("expected a string");
    return value_->get<std::string>();
}

std::string Node::Name() const {
    const std::string s = String();
    if (s.empty()) Fail("expected a name, got an empty string");
    if (s.find('\0') != std::string::npos) Fail("a name may not hold a NUL character");
    return s;
}

i64 Node::IntegerOr(const std::string& key, i64 fallback, i64 min, i64 max) const {
    const std::optional<Node> n = Find(key);
    return n ? n->Integer(min, max) : fallback;
}

std::string Node::StringOr(const std::string& key, const std::string& fallback) const {
    const std::optional<Node> n = Find(key);
    return n ? n->String() : fallback;
}

} // namespace kivo::content
