#pragma once
// Assembles an event-script image from a text listing. One directive per line; ';' starts a comment.
//
//   version N                     header version (8 and above: 48-byte descriptors)
//   main NAME|INDEX               the main thread (none when absent)
//   mainstart E...                the main thread's extra start entries
//   vardata N / constdata N / threaddata N   bytes of data spaces 1, 3 and the thread data base
//   int NAME VALUE / float NAME VALUE        constants, numbered in order
//   var NAME SPACE KIND TYPE OFFSET [DIM...] a variable (KIND u8 s8 u16 s16 i32 word, TYPE int float);
//                                 dimensions make it an array
//   init NAME [thread T] BYTE...  the variable's initial value record
//   object GROUP VALUE...         an object table entry and its value list
//   list NAME THREAD:ENTRY...     a thread list (threads by name or index)
//   thread NAME TYPE              starts a thread; the lines below belong to it:
//     data OFFSET                 its data offset from the thread data base
//     start V...                  its start-entry table
//     entry N LABEL               entry point N at LABEL
//     LABEL:                      a label, numbered in order within the thread
//     OP [OPERAND]                an instruction: the opcode name with or without OP_, or its number
//                                 (call and its forms take a command number or a built command's name)
//     byte B...                   raw code bytes
//
// Operands are numbers, or names of labels, variables, constants and lists by the opcode's kind.
// Threads are laid out by type, in listing order within a type.
#include <string>
#include <string_view>

#include "writers/ArcBytes.h"

namespace kivo::tools {

struct ScriptAssembly {
    bool ok = false;
    Bytes image;
    std::string error; // "line N: ..." when not ok
    int line = 0;      // and the line and reason apart
    std::string reason;
};

ScriptAssembly assembleScript(std::string_view listing);

} // namespace kivo::tools
