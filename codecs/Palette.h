// A picture's colours as the table of an indexed file: the colours themselves when they are
// few enough, else a median cut of them into the entries allowed, each pixel then written as
// its nearest entry (no dithering), nearness measured on the premultiplied colour, which is
// what a pixel shows over any background. Colours are straight B, G, R, A pixels; every
// pixel of alpha 0 counts as 0, 0, 0, 0, which the cut keeps as an entry of its own, so
// transparent pixels stay transparent. Opaque colours go to opaque entries while the table
// has room for both kinds, so an opaque pixel stays opaque.
//
// The same pixels give the same table in any order, on every machine: the cut works on the
// sorted distinct colours in whole numbers and breaks every tie by the colour's value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pix32tool {

class TPalette {
 public:
  // The table of Pixels (straight, any order; taken over and reordered) with at most
  // MaxEntries entries, 1 to 256.
  TPalette(std::vector<uint32_t> Pixels, int MaxEntries);

  // Ascending by value, which puts the entries that are not opaque first.
  const std::vector<uint32_t>& Entries() const { return FEntries; }
  // Every colour of the pixels is an entry: the pixels are written exactly.
  bool Exact() const { return FExact; }
  // The entry a pixel is written as: its own colour's for a colour of the pixels the table
  // was made from, the nearest entry for any other.
  uint8_t IndexOf(uint32_t Colour) const;

 private:
  std::vector<uint32_t> FColours;  // the distinct colours, ascending
  std::vector<uint8_t> FIndex;     // the entry of each
  // Notes the kinds of alpha the entries have and orders them for Nearest.
  void IndexEntries();
  // The entry nearest to a premultiplied colour.
  uint8_t Nearest(uint32_t Shown) const;

  std::vector<uint32_t> FEntries;
  std::vector<uint32_t> FShown;   // the entries premultiplied
  std::vector<uint8_t> FByGreen;  // the entries in order of their premultiplied green
  bool FHasClear = false, FHasOpaque = false;
  bool FExact = false;
};

}  // namespace pix32tool
