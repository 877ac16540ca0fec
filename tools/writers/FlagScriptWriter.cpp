#include "writers/FlagScriptWriter.h"

#include <charconv>
#include <cstdint>
#include <memory>
#include <sstream>
#include <vector>

namespace kivo::tools {

namespace {

using K = FlagOpcodeInfo::Kind;

const FlagOpcodeInfo kNop{"Nop", 0, "", K::Action};

const FlagOpcodeInfo kInfo[kFlagOpcodeCount] = {
    kNop,
    {"SetVariable", 3, "hb", K::Action},
    {"SetScriptBit", 3, "hb", K::Action},
    {"AddReputation", 2, "bc", K::Action},
    {"SetLocation", 1, "b", K::Action},
    {"AddFunds", 4, "i", K::Action},
    {"AdvanceDays", 1, "b", K::Action},
    {"AddStatGroup1", 1, "c", K::Action},
    {"AddStatGroup3", 1, "c", K::Action},
    {"AddStatGroup2", 1, "c", K::Action},
    {"AddStatGroup1All", 1, "c", K::Action},
    {"AddStatGroup3All", 1, "c", K::Action},
    {"AddStatGroup2All", 1, "c", K::Action},
    {"SetLeaderGroup", 1, "b", K::Action},
    {"ClearVariableGroup", 1, "b", K::Action},
    {"SetUnitTag", 3, "hb", K::Action},
    {"AddStatByTag", 2, "bc", K::Action},
    {"SetUnitStat11", 3, "hb", K::Action},
    {"SetLocationCode", 2, "h", K::Action},
    {"SetLeaderTag", 1, "b", K::Action},
    {"GiveItem", 2, "h", K::Action},
    {"SetUnitScriptByte", 4, "hb-", K::Action},
    {"PushScriptWord", 2, "h", K::Action},
    {"SetWorldByteA", 1, "b", K::Action},
    {"Nop2", 2, "--", K::Action},
    {"SetWorldByteB", 1, "b", K::Action},
    {"SetLeaderVariant", 1, "b", K::Action},
    {"SetUnitSide", 3, "hb", K::Action},
    {"SetWorldByteC", 1, "b", K::Action},
    {"SetLocalVariable", 3, "hb", K::Action},
    {"ClearLocalVariables", 0, "", K::Action},
    {"ChangeMemberClass", 3, "hb", K::Action},
    {"TakeItem", 2, "h", K::Action},
    {"OpenEntry", 1, "b", K::Action},
    {"RaiseVariable1131", 1, "b", K::Action},
    {"SetUnitFlag80", 2, "h", K::Action},
    {"ConsumeBattleItem", 2, "h", K::Action},
    {"RaiseVariable2178", 1, "b", K::Action},
    {"RaiseVariable2180", 1, "b", K::Action},
    {"SetSystemFlag", 3, "hb", K::Action},
    {"RaiseVariable", 3, "hb", K::Action},
    kNop, kNop, kNop, kNop, kNop, kNop, kNop,
    {"CompareVariable", 4, "hkb", K::Compare},
    {"CompareScriptBit", 4, "hkb", K::Compare},
    {"CompareLocation", 2, "kb", K::Compare},
    {"CompareCurrentUnit", 3, "kh", K::Compare},
    {"CompareAbleSide2Count", 2, "kb", K::Compare},
    {"AbleSide2CountAtMost", 4, "b-h", K::Compare},
    {"AbleSide2CountAtLeast", 4, "b-h", K::Compare},
    {"Gauge1AtMost", 4, "b-h", K::Compare},
    {"Gauge1PercentAtMost", 4, "b-h", K::Compare},
    {"Gauge2AtMost", 4, "b-h", K::Compare},
    {"Gauge2PercentAtMost", 4, "b-h", K::Compare},
    {"Gauge1PercentBetween", 5, "bb-h", K::Compare},
    {"Gauge1AtLeast", 4, "b-h", K::Compare},
    {"Gauge1PercentAtLeast", 4, "b-h", K::Compare},
    {"CompareLocationCode", 3, "kh", K::Compare},
    {"CompareSoloTeam", 2, "kb", K::Compare},
    {"CompareLeaderUnequipped", 2, "kb", K::Compare},
    {"PointUnitOnSide1", 2, "-b", K::Compare},
    {"UnitState11AtLeast", 4, "b-h", K::Compare},
    {"UnitState11AtMost", 4, "b-h", K::Compare},
    {"PointUnitIs", 4, "bb-b", K::Compare},
    {"CompareLocalVariable", 4, "hkb", K::Compare},
    {"CompareWorldByteD", 2, "kb", K::Compare},
    {"PointUnitEntryIs", 3, "b-b", K::Compare},
    {"CompareReputation", 3, "kbb", K::Compare},
    {"MemberStat11AtLeast", 4, "b-h", K::Compare},
    {"MemberStat11AtMost", 4, "b-h", K::Compare},
    {"FirstLinkOnSide1", 3, "-h", K::Compare},
    {"SecondLinkOnSide1", 3, "-h", K::Compare},
    {"CompareTrioTeam", 2, "kb", K::Compare},
    {"CompareHasItem", 3, "kh", K::Compare},
    {"CompareWorldSelection", 2, "kb", K::Compare},
    {"CompareStatistic4", 3, "kh", K::Compare},
    {"CompareStatistic3", 3, "kh", K::Compare},
    {"CompareStatistic0Least", 2, "kb", K::Compare},
    {"CompareMemberPresent", 3, "kh", K::Compare},
    {"CompareWorldByteE", 2, "kb", K::Compare},
    {"CompareSystemFlag", 4, "hkb", K::Compare},
    {"CompareOne", 2, "kb", K::Compare},
    kNop, kNop, kNop, kNop, kNop, kNop, kNop, kNop, kNop,
    {"AllOf", 1, "n", K::Combine},
    {"AllOf4Mixed", 1, "n", K::Combine},
    {"AllOf5MixedA", 1, "n", K::Combine},
    {"AllOf5MixedB", 1, "n", K::Combine},
    {"FirstAndAnyOf2", 1, "n", K::Combine},
    {"AnyPairOf8", 1, "n", K::Combine},
    {"EveryPairOf8", 1, "n", K::Combine},
    {"AnyOf2", 1, "n", K::Combine},
    {"AnyOf3", 1, "n", K::Combine},
    {"All4Any3", 1, "n", K::Combine},
    {"All6Any2", 1, "n", K::Combine},
    {"All11Any2", 1, "n", K::Combine},
    {"All9Any2", 1, "n", K::Combine},
    {"All3Any4", 1, "n", K::Combine},
    {"All5Any2", 1, "n", K::Combine},
    {"All6Any2Last", 1, "n", K::Combine},
    {"All7Any2", 1, "n", K::Combine},
    {"All4Any4", 1, "n", K::Combine},
};

struct Fail {
    int line;
    std::string reason;
};

struct Line {
    int number;
    std::vector<std::string> words;
};

bool ParseInt(const std::string& w, long long* out) {
    const char* b = w.data();
    const char* e = b + w.size();
    int base = 10;
    bool negative = false;
    if (b != e && *b == '-') negative = true, ++b;
    if (e - b > 2 && b[0] == '0' && (b[1] == 'x' || b[1] == 'X')) base = 16, b += 2;
    long long v = 0;
    const auto r = std::from_chars(b, e, v, base);
    if (r.ec != std::errc() || r.ptr != e || b == e) return false;
    *out = negative ? -v : v;
    return true;
}

int CompareKind(const std::string& w) {
    static const char* kNames[6] = {"==", "!=", "<", "<=", ">", ">="};
    for (int i = 0; i < 6; ++i)
        if (w == kNames[i]) return i;
    long long v = 0;
    if (ParseInt(w, &v) && v >= 0 && v <= 255) return static_cast<int>(v);
    return -1;
}

class Assembler {
public:
    explicit Assembler(std::vector<Line> lines) : lines_(std::move(lines)) {}

    // A sequence up to the next `entry`, `case`, `)` or the end; closed with 0xFFFF unless its
    // last instruction is a comparison.
    void Sequence(Bytes& out) {
        bool endsInCompare = false;
        while (at_ < lines_.size()) {
            const Line& l = lines_[at_];
            const std::string& w = l.words[0];
            if (w == "entry" || w == "case" || w == ")") break;
            if (w == "(") throw Fail{l.number, "a sub-expression without a combining instruction"};
            endsInCompare = Instruction(out);
        }
        if (!endsInCompare) appendU16(out, 0xFFFF);
    }

    std::vector<u16> opcodes;

private:
    // True when the instruction is a comparison.
    bool Instruction(Bytes& out) {
        const Line& l = lines_[at_++];
        const std::string& name = l.words[0];
        if (name == "op") {
            long long v = 0;
            if (l.words.size() < 2 || !ParseInt(l.words[1], &v) || v < 0 || v > 0xFFFF)
                throw Fail{l.number, "`op` needs an opcode number"};
            appendU16(out, static_cast<u16>(v));
            for (std::size_t i = 2; i < l.words.size(); ++i) {
                long long b = 0;
                if (!ParseInt(l.words[i], &b) || b < -128 || b > 255) throw Fail{l.number, "bad byte '" + l.words[i] + "'"};
                out.push_back(static_cast<u8>(b));
            }
            return v < kFlagOpcodeCount && kInfo[v].kind == K::Compare;
        }
        const int op = flagOpcodeByName(name);
        if (op < 0) throw Fail{l.number, "no flag opcode '" + name + "'"};
        opcodes.push_back(static_cast<u16>(op));
        const FlagOpcodeInfo& info = kInfo[op];
        appendU16(out, static_cast<u16>(op));
        if (info.kind == K::Combine) {
            if (l.words.size() != 1) throw Fail{l.number, name + " takes its count from its sub-expressions"};
            const std::size_t countAt = out.size();
            out.push_back(0);
            int count = 0;
            while (at_ < lines_.size() && lines_[at_].words[0] == "(") {
                ++at_;
                Sequence(out);
                if (at_ >= lines_.size() || lines_[at_].words[0] != ")")
                    throw Fail{lines_[at_ - 1].number, "a sub-expression is not closed with ')'"};
                ++at_;
                ++count;
            }
            const int need = flagCombineCount(static_cast<u16>(op));
            if (need != 0 && count != need)
                throw Fail{l.number, name + " needs " + std::to_string(need) + " sub-expressions, not " +
                                         std::to_string(count)};
            if (count > 255) throw Fail{l.number, "more than 255 sub-expressions"};
            out[countAt] = static_cast<u8>(count);
            return false;
        }
        std::size_t word = 1;
        auto next = [&](const char* what) -> const std::string& {
            if (word >= l.words.size()) throw Fail{l.number, name + " lacks its " + what};
            return l.words[word++];
        };
        for (const char* p = info.layout; *p; ++p) {
            long long v = 0;
            switch (*p) {
            case '-': out.push_back(0); break;
            case 'k': {
                const int k = CompareKind(next("comparison"));
                if (k < 0) throw Fail{l.number, "bad comparison '" + l.words[word - 1] + "'"};
                out.push_back(static_cast<u8>(k));
                break;
            }
            case 'h':
                if (!ParseInt(next("16-bit operand"), &v) || v < -32768 || v > 0xFFFF)
                    throw Fail{l.number, "bad 16-bit operand '" + l.words[word - 1] + "'"};
                appendU16(out, static_cast<u16>(v));
                break;
            case 'i':
                if (!ParseInt(next("32-bit operand"), &v) || v < INT32_MIN || v > INT32_MAX)
                    throw Fail{l.number, "bad 32-bit operand '" + l.words[word - 1] + "'"};
                appendU32(out, static_cast<u32>(v));
                break;
            default: {
                const bool isSigned = *p == 'c';
                if (!ParseInt(next("byte operand"), &v) || v < (isSigned ? -128 : 0) || v > (isSigned ? 127 : 255))
                    throw Fail{l.number, "bad byte operand '" + l.words[word - 1] + "'"};
                out.push_back(static_cast<u8>(v));
            }
            }
        }
        if (word != l.words.size()) throw Fail{l.number, name + " has too many operands"};
        return info.kind == K::Compare;
    }

public:
    std::vector<Line> lines_;
    std::size_t at_ = 0;
};

} // namespace

const FlagOpcodeInfo& flagOpcodeInfo(u16 opcode) {
    return opcode < kFlagOpcodeCount ? kInfo[opcode] : kNop;
}

int flagOpcodeByName(std::string_view name) {
    for (u32 i = 0; i < kFlagOpcodeCount; ++i)
        if (name == kInfo[i].name) return static_cast<int>(i);
    return -1;
}

int flagCombineCount(u16 opcode) {
    static constexpr u8 kCounts[17] = {4, 5, 5, 3, 8, 8, 2, 3, 7, 8, 13, 11, 7, 7, 9, 9, 8};
    return opcode >= 97 && opcode <= 113 ? kCounts[opcode - 97] : 0;
}

FlagScriptAssembly assembleFlagScript(std::string_view listing) {
    FlagScriptAssembly result;
    std::vector<Line> lines;
    {
        std::istringstream in{std::string(listing)};
        std::string text;
        int number = 0;
        while (std::getline(in, text)) {
            ++number;
            const auto hash = text.find('#');
            if (hash != std::string::npos) text.resize(hash);
            std::istringstream words(text);
            Line l{number, {}};
            for (std::string w; words >> w;)
                l.words.push_back(w);
            if (!l.words.empty()) lines.push_back(std::move(l));
        }
    }
    try {
        if (lines.empty() || (lines[0].words[0] != "keyed" && lines[0].words[0] != "indexed") ||
            lines[0].words.size() != 1)
            throw Fail{lines.empty() ? 1 : lines[0].number, "the listing must start with `keyed` or `indexed`"};
        const bool keyed = lines[0].words[0] == "keyed";
        Assembler a(std::move(lines));
        a.at_ = 1;
        struct Entry {
            u16 key = 0;
            Bytes code;
        };
        std::vector<Entry> entries;
        while (a.at_ < a.lines_.size()) {
            const Line& l = a.lines_[a.at_];
            if (l.words[0] != "entry") throw Fail{l.number, "expected `entry`"};
            Entry e;
            if (keyed) {
                long long key = 0;
                if (l.words.size() != 2 || !ParseInt(l.words[1], &key) || key < 0 || key > 0xFFFF)
                    throw Fail{l.number, "`entry` needs a key 0-65535"};
                e.key = static_cast<u16>(key);
                ++a.at_;
                a.Sequence(e.code);
            } else {
                if (l.words.size() != 1) throw Fail{l.number, "an indexed `entry` takes no key"};
                ++a.at_;
                u16 cases = 0;
                appendU16(e.code, 0);
                while (a.at_ < a.lines_.size() && a.lines_[a.at_].words[0] == "case") {
                    const Line& c = a.lines_[a.at_];
                    long long key = 0;
                    if (c.words.size() != 2 || !ParseInt(c.words[1], &key) || key < -32768 || key > 0xFFFF)
                        throw Fail{c.number, "`case` needs a key"};
                    ++a.at_;
                    appendU16(e.code, static_cast<u16>(key));
                    a.Sequence(e.code);
                    ++cases;
                }
                putU16(e.code, 0, cases);
            }
            if (a.at_ < a.lines_.size() && a.lines_[a.at_].words[0] == ")")
                throw Fail{a.lines_[a.at_].number, "')' without '('"};
            entries.push_back(std::move(e));
        }
        if (entries.size() > 0xFFFF) throw Fail{1, "more than 65535 entries"};
        const u32 n = static_cast<u32>(entries.size());
        Bytes& out = result.block;
        appendU32(out, 0);
        appendU16(out, static_cast<u16>(n));
        appendU16(out, 0);
        u64 offsetsAt = 8;
        if (keyed) {
            for (const Entry& e : entries)
                appendU16(out, e.key);
            if (n % 2) appendU16(out, 0);
            offsetsAt = out.size();
        }
        out.resize(out.size() + 4 * n, 0);
        for (u32 i = 0; i < n; ++i) {
            putU32(out, offsetsAt + 4 * i, static_cast<u32>(out.size()));
            appendBytes(out, entries[i].code);
        }
        result.opcodes = std::move(a.opcodes);
        result.ok = true;
    } catch (const Fail& f) {
        result.line = f.line;
        result.reason = f.reason;
        result.block.clear();
    }
    return result;
}

} // namespace kivo::tools
