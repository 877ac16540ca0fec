#include "writers/ScriptImageWriter.h"

#include "kivo/application/event/ScriptCommandNames.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>
#include <vector>

namespace kivo::tools {

namespace {

struct OpName {
    const char* name;
    int op;
};

constexpr OpName kOps[] = {
    {"STALL", 0},
    {"LABEL", 1},
    {"MARKER", 2},
    {"END", 3},
    {"POP", 4},
    {"LOR", 5},
    {"LAND", 6},
    {"OR", 7},
    {"XOR", 8},
    {"AND", 9},
    {"EQ", 10},
    {"NE", 11},
    {"GT", 12},
    {"LT", 13},
    {"GE", 14},
    {"LE", 15},
    {"SHL", 16},
    {"SAR", 17},
    {"ADD", 18},
    {"SUB", 19},
    {"MUL", 20},
    {"DIV", 21},
    {"MOD", 22},
    {"LNOT", 23},
    {"NOT", 24},
    {"YIELD1", 25},
    {"YIELD2", 26},
    {"PUSH_VALUE_REG", 27},
    {"POP_VALUE_REG", 28},
    {"PUSH_TARGET_REG", 29},
    {"PUSH_RESULT_REG", 30},
    {"POP_TARGET_REG", 31},
    {"POP_RESULT_REG", 32},
    {"POST_IF_IDLE", 33},
    {"POST", 34},
    {"POST_UNIQUE", 35},
    {"POST_IF_IDLE_WAIT_START", 36},
    {"POST_WAIT_START", 37},
    {"POST_UNIQUE_WAIT_START", 38},
    {"POST_IF_IDLE_WAIT_END", 39},
    {"POST_WAIT_END", 40},
    {"POST_UNIQUE_WAIT_END", 41},
    {"NOP1", 42},
    {"NOP2", 43},
    {"NOP3", 44},
    {"RETURN", 45},
    {"DROP_LEVELS", 46},
    {"RETURN_RESTART", 47},
    {"DROP_LEVELS_RESTART", 48},
    {"YIELD3", 49},
    {"WAIT_ENTRY", 50},
    {"NOP4", 51},
    {"SET_THREAD_REG", 52},
    {"CANCEL_LEVELS", 53},
    {"POP_LOCAL0", 54},
    {"POP_LOCAL1", 55},
    {"POP_LOCAL2", 56},
    {"POP_LOCAL3", 57},
    {"POP_FLOCAL0", 58},
    {"POP_FLOCAL1", 59},
    {"POP_FLOCAL2", 60},
    {"POP_FLOCAL3", 61},
    {"PUSH_LOCAL0", 62},
    {"PUSH_LOCAL1", 63},
    {"PUSH_LOCAL2", 64},
    {"PUSH_LOCAL3", 65},
    {"PUSH_FLOCAL0", 66},
    {"PUSH_FLOCAL1", 67},
    {"PUSH_FLOCAL2", 68},
    {"PUSH_FLOCAL3", 69},
    {"DISCARD", 70},
    {"YIELD4", 71},
    {"LOAD_VAR", 72},
    {"STORE_VAR", 73},
    {"RESOLVE_VAR", 74},
    {"PUSH_VAR_ADDR", 75},
    {"PUSH_OBJECT_VALUE", 76},
    {"PUSH_OBJECT_REF", 77},
    {"PUSH_INT_CONST", 78},
    {"PUSH_IMM", 79},
    {"PUSH_FLOAT_CONST", 80},
    {"JUMP", 81},
    {"CASE_EQ", 82},
    {"CASE_GT", 83},
    {"CASE_GE", 84},
    {"CASE_LT", 85},
    {"CASE_LE", 86},
    {"CASE_RANGE", 87},
    {"CALL", 88},
    {"CALL_ON", 89},
    {"JUMP_SET_TARGET", 90},
    {"JUMP_IF_TRUE", 91},
    {"JUMP_IF_FALSE", 92},
    {"CALL_STORE", 93},
    {"CALL_ON_STORE", 94},
    {"POST_LIST", 95},
    {"JUMP2", 96},
    {"WAIT_LIST", 97},
    {"SIGNAL", 98},
    {"POST_LIST_SIGNAL", 99},
};

enum class Operand { None, Label, Variable, IntConst, FloatConst, List, Number };

Operand OperandOf(int op) {
    if (op < 72) return Operand::None;
    if ((op >= 81 && op <= 87) || (op >= 90 && op <= 92) || op == 96) return Operand::Label;
    if (op <= 75) return Operand::Variable;
    if (op == 78) return Operand::IntConst;
    if (op == 80) return Operand::FloatConst;
    if (op == 95 || op == 97 || op == 99) return Operand::List;
    return Operand::Number;
}

std::string Upper(std::string_view s) {
    std::string r(s);
    for (char& c : r)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return r;
}

std::optional<long long> Number(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s[0] == '-' || s[0] == '+')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    int base = 10;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    long long v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return negative ? -v : v;
}

struct Fixup {
    std::size_t at;
    std::string label;
    int line;
};

struct Thread {
    std::string name;
    int type = 0;
    int order = 0;
    i32 data = 0;
    std::vector<i16> starts;
    std::map<u32, std::string> entries;
    std::vector<std::pair<std::string, u32>> labels; // name, code offset
    Bytes code;
    std::vector<Fixup> fixups;

    std::optional<u16> label(const std::string& n) const {
        for (std::size_t i = 0; i < labels.size(); ++i)
            if (labels[i].first == n) return static_cast<u16>(i);
        return std::nullopt;
    }
};

struct Variable {
    std::string name;
    u32 descriptor = 0;
    std::vector<u32> dims;
    bool hasInit = false;
    u16 initThread = 0;
    Bytes init;
};

struct ListItem {
    std::string thread;
    u16 entry;
};

class Assembler {
public:
    ScriptAssembly run(std::string_view listing) {
        std::istringstream in{std::string(listing)};
        std::string raw;
        while (std::getline(in, raw)) {
            ++line_;
            const std::size_t semi = raw.find(';');
            if (semi != std::string::npos) raw.resize(semi);
            std::istringstream words(raw);
            std::vector<std::string> w;
            for (std::string t; words >> t;)
                w.push_back(t);
            if (w.empty()) continue;
            if (!directive(w)) return fail();
        }
        if (!finishFixups()) return fail();
        return build();
    }

private:
    ScriptAssembly fail() {
        ScriptAssembly r;
        r.line = errorLine_ ? errorLine_ : line_;
        r.reason = error_;
        r.error = "line " + std::to_string(r.line) + ": " + error_;
        return r;
    }

    bool err(std::string message) {
        error_ = std::move(message);
        return false;
    }

    std::optional<long long> num(const std::string& s) {
        auto v = Number(s);
        if (!v) err("'" + s + "' is not a number");
        return v;
    }

    template <typename T> std::optional<u16> indexOf(const std::vector<T>& items, const std::string& name) {
        for (std::size_t i = 0; i < items.size(); ++i)
            if (items[i].name == name) return static_cast<u16>(i);
        if (auto v = Number(name)) return static_cast<u16>(*v);
        return std::nullopt;
    }

    bool directive(const std::vector<std::string>& w) {
        const std::string& d = w[0];
        if (d.back() == ':' && w.size() == 1) {
            if (!current_) return err("label outside a thread");
            const std::string name = d.substr(0, d.size() - 1);
            if (current_->label(name)) return err("label '" + name + "' defined twice");
            current_->labels.push_back({name, static_cast<u32>(current_->code.size())});
            return true;
        }
        if (d == "version" && w.size() == 2) {
            auto v = num(w[1]);
            if (!v) return false;
            version_ = static_cast<u32>(*v);
            return true;
        }
        if (d == "main" && w.size() == 2) return main_ = w[1], true;
        if (d == "mainstart") {
            for (std::size_t i = 1; i < w.size(); ++i) {
                auto v = num(w[i]);
                if (!v) return false;
                mainStarts_.push_back(static_cast<i16>(*v));
            }
            return true;
        }
        if ((d == "vardata" || d == "constdata" || d == "threaddata") && w.size() == 2) {
            auto v = num(w[1]);
            if (!v || *v < 0) return err("bad size");
            (d == "vardata" ? varData_ : d == "constdata" ? constData_ : threadData_) = static_cast<u32>(*v);
            return true;
        }
        if ((d == "int" || d == "float") && w.size() == 3) {
            Constant c{w[1], 0};
            if (d == "int") {
                auto v = num(w[2]);
                if (!v) return false;
                c.bits = static_cast<u32>(*v);
                ints_.push_back(c);
            } else {
                const float f = std::strtof(w[2].c_str(), nullptr);
                std::memcpy(&c.bits, &f, 4);
                floats_.push_back(c);
            }
            return true;
        }
        if (d == "var" && w.size() >= 6) return variable(w);
        if (d == "init" && w.size() >= 2) return init(w);
        if (d == "object" && w.size() >= 2) {
            Object o;
            auto g = num(w[1]);
            if (!g) return false;
            o.group = static_cast<u16>(*g);
            for (std::size_t i = 2; i < w.size(); ++i) {
                auto v = num(w[i]);
                if (!v) return false;
                o.values.push_back(static_cast<u32>(*v));
            }
            objects_.push_back(o);
            return true;
        }
        if (d == "list" && w.size() >= 2) {
            List l{w[1], {}};
            for (std::size_t i = 2; i < w.size(); ++i) {
                const std::size_t colon = w[i].find(':');
                if (colon == std::string::npos) return err("list items are THREAD:ENTRY");
                auto e = num(w[i].substr(colon + 1));
                if (!e) return false;
                l.items.push_back({w[i].substr(0, colon), static_cast<u16>(*e)});
            }
            lists_.push_back(l);
            return true;
        }
        if (d == "thread" && w.size() == 3) {
            auto t = num(w[2]);
            if (!t || *t < 0 || *t > 7) return err("thread types are 0 to 7");
            threads_.push_back(Thread{});
            current_ = &threads_.back();
            current_->name = w[1];
            current_->type = static_cast<int>(*t);
            current_->order = static_cast<int>(threads_.size());
            return true;
        }
        if (!current_) return err("'" + d + "' outside a thread");
        if (d == "data" && w.size() == 2) {
            auto v = num(w[1]);
            if (!v) return false;
            current_->data = static_cast<i32>(*v);
            return true;
        }
        if (d == "start") {
            for (std::size_t i = 1; i < w.size(); ++i) {
                auto v = num(w[i]);
                if (!v) return false;
                current_->starts.push_back(static_cast<i16>(*v));
            }
            return true;
        }
        if (d == "entry" && w.size() == 3) {
            auto n = num(w[1]);
            if (!n || *n < 0 || *n > 0xFFFF) return err("bad entry number");
            current_->entries[static_cast<u32>(*n)] = w[2];
            return true;
        }
        if (d == "byte") {
            for (std::size_t i = 1; i < w.size(); ++i) {
                auto v = num(w[i]);
                if (!v) return false;
                current_->code.push_back(static_cast<u8>(*v));
            }
            return true;
        }
        return instruction(w);
    }

    bool variable(const std::vector<std::string>& w) {
        Variable v;
        v.name = w[1];
        auto space = num(w[2]);
        if (!space || *space < 0 || *space > 6) return err("data spaces are 0 to 6");
        static const char* kinds[] = {"u8", "s8", "u16", "s16", "i32", "word"};
        int kind = -1;
        for (int k = 0; k < 6; ++k)
            if (w[3] == kinds[k]) kind = k;
        if (kind < 0) {
            auto k = Number(w[3]);
            if (!k || *k < 0 || *k > 15) return err("unknown element kind '" + w[3] + "'");
            kind = static_cast<int>(*k);
        }
        if (w[4] != "int" && w[4] != "float") return err("variable types are int and float");
        auto offset = num(w[5]);
        if (!offset || *offset < 0 || *offset > 0xFFFFFF) return err("bad variable offset");
        v.descriptor = static_cast<u32>(*offset) | (static_cast<u32>(*space) << 24) | (w[4] == "float" ? 1u << 27 : 0) |
                       (static_cast<u32>(kind) << 28);
        for (std::size_t i = 6; i < w.size(); ++i) {
            auto s = num(w[i]);
            if (!s || *s < 0) return err("bad array dimension");
            v.dims.push_back(static_cast<u32>(*s));
        }
        vars_.push_back(v);
        return true;
    }

    bool init(const std::vector<std::string>& w) {
        auto it = std::find_if(vars_.begin(), vars_.end(), [&](const Variable& v) { return v.name == w[1]; });
        if (it == vars_.end()) return err("unknown variable '" + w[1] + "'");
        std::size_t i = 2;
        if (w.size() >= 4 && w[2] == "thread") {
            initThreads_.push_back({static_cast<std::size_t>(it - vars_.begin()), w[3], line_});
            i = 4;
        }
        it->hasInit = true;
        for (; i < w.size(); ++i) {
            auto b = num(w[i]);
            if (!b) return false;
            it->init.push_back(static_cast<u8>(*b));
        }
        return true;
    }

    bool instruction(const std::vector<std::string>& w) {
        std::string name = Upper(w[0]);
        if (name.rfind("OP_", 0) == 0) name = name.substr(3);
        int op = -1;
        for (const OpName& o : kOps)
            if (name == o.name) op = o.op;
        if (op < 0) {
            auto n = Number(w[0]);
            if (!n || *n < 0 || *n > 255) return err("unknown opcode '" + w[0] + "'");
            op = static_cast<int>(*n);
        }
        Bytes& code = current_->code;
        code.push_back(static_cast<u8>(op));
        const Operand kind = op < 100 ? OperandOf(op) : Operand::Number;
        if (kind == Operand::None) {
            if (w.size() > 1) return err("'" + w[0] + "' takes no operand");
            return true;
        }
        if (w.size() > 2) return err("one operand at most");
        const std::string arg = w.size() == 2 ? w[1] : "0";
        const std::size_t at = code.size();
        code.push_back(0);
        code.push_back(0);
        std::optional<long long> value;
        switch (kind) {
        case Operand::Label:
            if (auto n = Number(arg))
                value = *n;
            else
                current_->fixups.push_back({at, arg, line_});
            if (!value) return true;
            break;
        case Operand::Variable: {
            auto i = indexOf(vars_, arg);
            if (!i) return err("unknown variable '" + arg + "'");
            value = *i;
            break;
        }
        case Operand::IntConst:
        case Operand::FloatConst: {
            auto i = indexOf(kind == Operand::IntConst ? ints_ : floats_, arg);
            if (!i) return err("unknown constant '" + arg + "'");
            value = *i;
            break;
        }
        case Operand::List: {
            auto i = indexOf(lists_, arg);
            if (!i) return err("unknown thread list '" + arg + "'");
            value = *i;
            break;
        }
        default:
            value = Number(arg);
            // The calls take a built command's name as well as its number.
            if (!value && op >= 88 && op <= 94) {
                const int number = Kivo::Application::FindScriptCommandNumber(arg);
                if (number < 0) return err("unknown command '" + arg + "'");
                value = number;
            }
            if (!value || *value < -32768 || *value > 0xFFFF)
                return err("operand '" + arg + "' is not a 16-bit number");
        }
        putU16(code, at, static_cast<u16>(*value));
        return true;
    }

    bool finishFixups() {
        for (Thread& t : threads_) {
            for (const Fixup& f : t.fixups) {
                auto i = t.label(f.label);
                if (!i) {
                    errorLine_ = f.line;
                    return err("unknown label '" + f.label + "'");
                }
                putU16(t.code, f.at, *i);
            }
            for (const auto& [n, label] : t.entries)
                if (!t.label(label)) return err("entry " + std::to_string(n) + " names unknown label '" + label + "'");
        }
        return true;
    }

    std::optional<u16> threadIndex(const std::vector<Thread*>& ordered, const std::string& name) {
        for (std::size_t i = 0; i < ordered.size(); ++i)
            if (ordered[i]->name == name) return static_cast<u16>(i);
        if (auto v = Number(name)) return static_cast<u16>(*v);
        return std::nullopt;
    }

    ScriptAssembly build() {
        std::vector<Thread*> ordered;
        for (Thread& t : threads_)
            ordered.push_back(&t);
        std::stable_sort(ordered.begin(), ordered.end(),
                         [](const Thread* a, const Thread* b) { return a->type < b->type; });
        int typeCount = 0;
        for (const Thread* t : ordered)
            typeCount = std::max(typeCount, t->type + 1);

        Bytes out(0x58, 0);
        putU32(out, 0x00, version_);
        auto align = [&] { out.resize(alignUp(out.size(), 4), 0); };
        auto here = [&] { return static_cast<u32>(out.size()); };

        putU32(out, 0x14, here());
        appendU16(out, static_cast<u16>(typeCount));
        for (int type = 0; type < typeCount; ++type)
            appendU16(out, static_cast<u16>(std::count_if(ordered.begin(), ordered.end(),
                                                          [&](const Thread* t) { return t->type == type; })));
        align();

        const u32 descriptorSize = (version_ & 0xFFF8) != 0 ? 48 : 32;
        const u32 descriptors = here();
        putU32(out, 0x18, descriptors);
        out.resize(out.size() + 4 + descriptorSize * ordered.size(), 0);
        for (std::size_t i = 0; i < ordered.size(); ++i) {
            const Thread& t = *ordered[i];
            const u64 d = descriptors + 4 + descriptorSize * i;
            const u32 codeBase = here();
            appendBytes(out, t.code);
            align();
            putU32(out, d + 0x08, codeBase);
            putU32(out, d + 0x10, here());
            const u32 entryCount = t.entries.empty() ? 0 : t.entries.rbegin()->first + 1;
            appendU32(out, entryCount);
            appendU32(out, 0);
            for (u32 e = 0; e < entryCount; ++e) {
                const auto it = t.entries.find(e);
                appendU32(out, it == t.entries.end() ? 0 : t.labels[*t.label(it->second)].second);
                appendU32(out, 0);
            }
            putU32(out, d + 0x14, here());
            appendU32(out, static_cast<u32>(t.labels.size()));
            for (const auto& label : t.labels)
                appendU32(out, label.second);
            putU32(out, d + 0x18, here());
            appendU16(out, static_cast<u16>(t.starts.size()));
            for (i16 v : t.starts)
                appendU16(out, static_cast<u16>(v));
            align();
            putU32(out, d + 0x1C, static_cast<u32>(t.data));
        }

        auto constants = [&](u32 field, const std::vector<Constant>& items) {
            putU32(out, field, here());
            appendU32(out, static_cast<u32>(items.size()));
            for (const Constant& c : items)
                appendU32(out, c.bits);
        };
        constants(0x20, ints_);
        constants(0x24, floats_);

        std::vector<u16> initThread(vars_.size(), 0);
        for (const auto& it : initThreads_) {
            auto index = threadIndex(ordered, it.thread);
            if (!index) {
                errorLine_ = it.line;
                err("unknown thread '" + it.thread + "'");
                return fail();
            }
            initThread[it.variable] = *index;
        }
        const u32 vars = here();
        putU32(out, 0x28, vars);
        appendU32(out, static_cast<u32>(vars_.size()));
        out.resize(out.size() + 8 * vars_.size(), 0);
        for (std::size_t i = 0; i < vars_.size(); ++i) {
            const Variable& v = vars_[i];
            u32 descriptor = v.descriptor;
            if (!v.dims.empty()) {
                const u32 record = here();
                appendU32(out, descriptor);
                appendU16(out, static_cast<u16>(v.dims.size()));
                appendU16(out, 0);
                for (u32 s : v.dims)
                    appendU32(out, s);
                descriptor = record | (7u << 24);
            }
            putU32(out, vars + 4 + 8 * i, descriptor);
            if (v.hasInit) {
                putU32(out, vars + 8 + 8 * i, here());
                appendU16(out, initThread[i]);
                appendU16(out, 0);
                appendU32(out, static_cast<u32>(v.init.size()));
                appendBytes(out, v.init);
                align();
            }
        }

        const u32 objects = here();
        putU32(out, 0x2C, objects);
        appendU32(out, static_cast<u32>(objects_.size()));
        out.resize(out.size() + 12 * objects_.size(), 0);
        for (std::size_t i = 0; i < objects_.size(); ++i) {
            putU16(out, objects + 4 + 12 * i + 6, objects_[i].group);
            putU32(out, objects + 4 + 12 * i + 8, here());
            appendU32(out, static_cast<u32>(objects_[i].values.size()));
            appendU32(out, 0);
            for (u32 value : objects_[i].values) {
                appendU32(out, value);
                appendU32(out, 0);
            }
        }

        const u32 lists = here();
        putU32(out, 0x30, lists);
        appendU32(out, static_cast<u32>(lists_.size()));
        out.resize(out.size() + 4 * lists_.size(), 0);
        for (std::size_t i = 0; i < lists_.size(); ++i) {
            putU32(out, lists + 4 + 4 * i, here());
            appendU32(out, static_cast<u32>(lists_[i].items.size()));
            for (const ListItem& item : lists_[i].items) {
                auto index = threadIndex(ordered, item.thread);
                if (!index) {
                    err("list '" + lists_[i].name + "' names unknown thread '" + item.thread + "'");
                    return fail();
                }
                appendU16(out, *index);
                appendU16(out, item.entry);
            }
        }

        i16 main = -1;
        if (!main_.empty() && main_ != "none") {
            auto index = threadIndex(ordered, main_);
            if (!index) {
                err("unknown main thread '" + main_ + "'");
                return fail();
            }
            main = static_cast<i16>(*index);
        }
        putU16(out, 0x50, static_cast<u16>(main));
        putU32(out, 0x54, here());
        appendU16(out, static_cast<u16>(mainStarts_.size()));
        for (i16 e : mainStarts_)
            appendU16(out, static_cast<u16>(e));
        align();

        putU32(out, 0x38, here());
        out.resize(out.size() + varData_, 0);
        putU32(out, 0x40, here());
        out.resize(out.size() + constData_, 0);
        putU32(out, 0x48, here());
        out.resize(out.size() + threadData_, 0);

        ScriptAssembly r;
        r.ok = true;
        r.image = std::move(out);
        return r;
    }

    struct Constant {
        std::string name;
        u32 bits;
    };
    struct Object {
        u16 group = 0;
        std::vector<u32> values;
    };
    struct List {
        std::string name;
        std::vector<ListItem> items;
    };
    struct InitThread {
        std::size_t variable;
        std::string thread;
        int line;
    };

    int line_ = 0;
    int errorLine_ = 0;
    std::string error_;
    u32 version_ = 10;
    std::string main_;
    std::vector<i16> mainStarts_;
    u32 varData_ = 0, constData_ = 0, threadData_ = 0;
    std::vector<Constant> ints_, floats_;
    std::vector<Variable> vars_;
    std::vector<InitThread> initThreads_;
    std::vector<Object> objects_;
    std::vector<List> lists_;
    std::vector<Thread> threads_; // std::vector<Thread> reallocates: current_ is refreshed on every push
    Thread* current_ = nullptr;
};

} // namespace

ScriptAssembly assembleScript(std::string_view listing) {
    return Assembler().run(listing);
}

} // namespace kivo::tools
