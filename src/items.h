// Module items: what a comparison that ignores order counts. Within each
// design unit (module, interface, program, package, class, primitive,
// checker, config) every instance, declaration, continuous assignment,
// whole always/initial/final block, generate construct, function, task or
// other statement at the unit's own level is one item; the statements
// inside a procedural block stay inside its item, where their order counts.
// Outside design units each statement and each directive line is an item
// of the file itself. The header of a design unit and its end keyword are
// items of that unit too. Items are kept as spans of the source, in file
// order, and follow one another without overlap, so an item's tokens can
// be read again from its first byte.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "file.h"
#include "lexer.h"
#include "result.h"

namespace skein {

// What an item is, as far as pairing a removed item with an added one
// needs: only instances and declarations carry a name.
enum class ItemKind : uint8_t {
  Header,       // "module m (...);" up to its ';'
  End,          // "endmodule", with its ": label"
  Instance,     // "fifo #(...) u_fifo (...);", a gate too
  Declaration,  // wire, reg, logic, parameter, port, typedef, ...
  Assign,       // a continuous assignment
  Process,      // always, initial, final and their block
  Generate,     // generate ... endgenerate, or a loop or if at item level
  Routine,      // function or task with its body
  Directive,    // a line starting with a grave accent word
  Other,
};

// A design unit of a file: its kind (the keyword that opens it, as
// written) and name. Items outside every design unit belong to scope 0,
// whose kind and name are empty.
struct ItemScope {
  std::string_view kind{};
  std::string_view name{};
};

// One item: its key (the unit key of its tokens, see fnvText and
// hashToken), its span [off, end) from its first token's first byte to its
// last token's end, its lines, the scope it belongs to (an index into
// Items::scopes) and, for an instance or declaration, the instance or
// first declared name. Views point into the file's source.
struct Item {
  uint64_t key = 0;
  int64_t off = 0;
  int64_t end = 0;
  uint32_t startLine = 0;
  uint32_t endLine = 0;
  uint32_t scope = 0;
  ItemKind kind = ItemKind::Other;
  std::string_view name{};
};

struct Items {
  std::vector<ItemScope> scopes{};  // scopes[0] is the file itself
  std::vector<Item> items{};        // in file order
};

// Cuts items from tokens as they come, for a scan that does other work on
// them too: feedItem takes each token of a file in order, finishItems gives
// the items once the last one is in (then the cutter is spent).
struct ItemReader;  // the cutter's state
struct ItemCutter {
  std::unique_ptr<ItemReader> state{};
  ItemCutter();
  ItemCutter(ItemCutter&&) noexcept;
  ItemCutter& operator=(ItemCutter&&) noexcept;
  ~ItemCutter();
};
// `bytes`, the size of the input, sizes the item list.
ItemCutter startItems(const ScanOptions& opt, int64_t bytes = 0);
void feedItem(ItemCutter& c, const Token& t);
Items finishItems(ItemCutter& c);

// Cuts f into items in one pass, tokens cut and keyed as `opt` says.
// Fails only as the lexer does ("line N: ..."). Linear in the input. A
// block that never closes (a construct the reader does not know as a
// declaration without a body) runs on to its design unit's end keyword,
// which always closes the unit, so a misread stays inside one unit.
Result<Items> cutItems(const File& f, const ScanOptions& opt);

// Whether item x of a and item y of b hold the same tokens as they compare
// under `opt` (keys are not read).
bool sameItem(const File& a, const Item& x, const File& b, const Item& y,
              const ScanOptions& opt);

}  // namespace skein
