#include "content/Tables.h"

#include <cstring>

#include "content/ContentBuilder.h"

namespace kivo::content {

namespace {

struct TypeInfo {
    const char* name;
    Column::Type type;
    u32 width;
    i64 min, max;
};

const TypeInfo kTypes[] = {
    {"u8", Column::U8, 1, 0, 0xFF},
    {"i8", Column::I8, 1, -0x80, 0x7F},
    {"u16", Column::U16, 2, 0, 0xFFFF},
    {"i16", Column::I16, 2, -0x8000, 0x7FFF},
    {"u32", Column::U32, 4, 0, 0xFFFFFFFFll},
    {"i32", Column::I32, 4, -0x80000000ll, 0x7FFFFFFF},
    {"f32", Column::F32, 4, 0, 0},
    {"label", Column::Label, 8, 0, 0},
};

const TypeInfo& InfoOf(Column::Type t) {
    for (const TypeInfo& i : kTypes)
        if (i.type == t) return i;
    return kTypes[0];
}

bool Skipped(const std::string& key, const std::vector<std::string>& skip) {
    for (const std::string& s : skip)
        if (s == key) return true;
    return false;
}

const Column& ColumnOf(const std::string& key, const Node& value, const std::vector<Column>& columns) {
    for (const Column& c : columns)
        if (c.name == key) return c;
    value.Fail("no column \"" + key + "\" is declared");
}

} // namespace

std::vector<Column> ReadColumns(const Node& columns, u32 stride, bool labels) {
    std::vector<Column> out;
    std::vector<u8> used(stride, 0);
    for (const auto& [name, spec] : columns.Members()) {
        spec.AllowOnly({"at", "type", "text"});
        Column c;
        c.name = name;
        c.at = static_cast<u32>(spec.At("at").Integer(0, 0xFFFF));
        const Node typeNode = spec.At("type");
        const std::string type = typeNode.String();
        const TypeInfo* info = nullptr;
        for (const TypeInfo& i : kTypes)
            if (type == i.name) info = &i;
        if (info == nullptr) typeNode.Fail("unknown column type \"" + type + "\" (u8 i8 u16 i16 u32 i32 f32 label)");
        if (info->type == Column::Label && !labels) typeNode.Fail("these records hold no labels");
        c.type = info->type;
        if (const std::optional<Node> t = spec.Find("text")) {
            c.text = t->Boolean();
            if (c.text && c.type != Column::Label) t->Fail("only a label column can name a text");
        }
        if (static_cast<u64>(c.at) + info->width > stride)
            spec.Fail("column \"" + name + "\" at " + std::to_string(c.at) + " runs past the " +
                      std::to_string(stride) + "-byte row");
        for (u32 b = c.at; b < c.at + info->width; ++b) {
            if (used[b]) spec.Fail("column \"" + name + "\" overlaps another column at byte " + std::to_string(b));
            used[b] = 1;
        }
        out.push_back(c);
    }
    return out;
}

void WriteTableRow(ContentBuilder& builder, tools::SubTableWriter& table, u32 row, const Node& values,
                   const std::vector<Column>& columns, const std::vector<std::string>& skip) {
    table.ensureRows(row + 1);
    for (const auto& [key, value] : values.Members()) {
        if (Skipped(key, skip)) continue;
        const Column& c = ColumnOf(key, value, columns);
        const TypeInfo& info = InfoOf(c.type);
        switch (c.type) {
        case Column::U8:
            table.setU8(row, c.at, static_cast<u8>(value.Integer(info.min, info.max)));
            break;
        case Column::I8:
            table.setI8(row, c.at, static_cast<i8>(value.Integer(info.min, info.max)));
            break;
        case Column::U16:
            table.setU16(row, c.at, static_cast<u16>(value.Integer(info.min, info.max)));
            break;
        case Column::I16:
            table.setI16(row, c.at, static_cast<i16>(value.Integer(info.min, info.max)));
            break;
        case Column::U32:
            table.setU32(row, c.at, static_cast<u32>(value.Integer(info.min, info.max)));
            break;
        case Column::I32:
            table.setI32(row, c.at, static_cast<i32>(value.Integer(info.min, info.max)));
            break;
        case Column::F32:
            table.setF32(row, c.at, value.Float32());
            break;
        case Column::Label: {
            const std::string label = value.Name();
            table.setLabel(row, c.at, label);
            if (c.text) builder.RequireText(label, value);
            break;
        }
        }
    }
}

tools::Bytes RecordBytes(const Node& values, const std::vector<Column>& columns, u32 size,
                         const std::vector<std::string>& skip) {
    tools::Bytes out(size, 0);
    for (const auto& [key, value] : values.Members()) {
        if (Skipped(key, skip)) continue;
        const Column& c = ColumnOf(key, value, columns);
        const TypeInfo& info = InfoOf(c.type);
        if (c.type == Column::F32) {
            const f32 f = value.Float32();
            u32 bits = 0;
            std::memcpy(&bits, &f, 4);
            tools::putU32(out, c.at, bits);
            continue;
        }
        const u64 v = static_cast<u64>(value.Integer(info.min, info.max));
        for (u32 i = 0; i < info.width; ++i)
            out[c.at + i] = static_cast<u8>(v >> (8 * i));
    }
    return out;
}

} // namespace kivo::content
