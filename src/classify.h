// How a recursive comparison reads each pair of files its walk finds: by
// name, as Verilog or as plain text; by content, a binary file only as the
// same bytes or not. A source tree holds scripts, documents, images and
// generated files beside its Verilog, and lexing those as Verilog yields
// nothing but findings and time. Two files named on the command line are
// always read as Verilog: this module serves the walk's pairs only.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace skein {

// The endings (without the dot) of Verilog and SystemVerilog files as
// designers and tools name them: sources (v sv), headers (vh svh),
// netlists written by tools (vg vo vm), libraries (vlib), interfaces
// (svi) and protected sources (vp svp).
inline constexpr std::string_view verilogEndings[] = {
    "v", "vh", "sv", "svh", "vg", "vo", "vm", "vlib", "svi", "vp", "svp"};

// Whether `name` (a file's base name) ends in a dot and one of
// verilogEndings or of `extra` (endings without their dot), ASCII letters
// in any case: tools on case-insensitive file systems write FIFO.V. A name
// that is the ending alone (".v") counts too.
bool isVerilogName(std::string_view name,
                   const std::vector<std::string>& extra);

// How far into a file a NUL byte is looked for.
inline constexpr size_t binaryProbe = 8192;

// Whether `bytes` holds a NUL byte within its first binaryProbe bytes:
// text in any encoding a source tree uses (ASCII, UTF-8, Latin-1) has none,
// and nearly every binary format has one near its start.
bool looksBinary(std::string_view bytes);

}  // namespace skein
