// The median cut: the distinct colours, weighted by their pixel counts, start in one box per
// kind (transparent, translucent, opaque); the box with the largest squared error is split
// at the weighted median of its widest channel until the table is full or no box has two
// colours left. An entry is its box's weighted mean; each colour then takes the nearest
// entry of its kind.
#include "Palette.h"

#include <algorithm>
#include <numeric>

namespace pix32tool {

namespace {

int Channel(uint32_t Colour, int C) { return int((Colour >> (8 * C)) & 0xFF); }

// 0 transparent, 1 translucent, 2 opaque: the order of the colours' values.
int KindOf(uint32_t Colour) {
  const uint32_t A = Colour >> 24;
  return A == 0 ? 0 : A == 255 ? 2 : 1;
}

uint32_t Normalised(uint32_t Colour) { return Colour >> 24 == 0 ? 0 : Colour; }

int Distance(uint32_t P, uint32_t Q) {
  int D = 0;
  for (int C = 0; C < 4; ++C) {
    const int E = Channel(P, C) - Channel(Q, C);
    D += E * E;
  }
  return D;
}

struct TBox {
  size_t Begin = 0, End = 0;  // into the order of the colours
  int Kind = 0;               // the kind of its colours, 3 when kinds were merged
  uint64_t Weight = 0, Sum[4] = {}, SumSq[4] = {};
  double Error[4] = {};  // the squared error of each channel about its mean

  void Measure(const std::vector<uint32_t>& Order, const std::vector<uint32_t>& Colours,
               const std::vector<uint32_t>& Counts) {
    Weight = 0;
    std::fill(std::begin(Sum), std::end(Sum), 0);
    std::fill(std::begin(SumSq), std::end(SumSq), 0);
    for (size_t I = Begin; I < End; ++I) {
      const uint32_t Colour = Colours[Order[I]], N = Counts[Order[I]];
      Weight += N;
      for (int C = 0; C < 4; ++C) {
        const uint64_t V = uint64_t(Channel(Colour, C));
        Sum[C] += N * V;
        SumSq[C] += N * V * V;
      }
    }
    for (int C = 0; C < 4; ++C) Error[C] = double(SumSq[C]) - double(Sum[C]) * double(Sum[C]) / double(Weight);
  }
  double Total() const { return Error[0] + Error[1] + Error[2] + Error[3]; }
  uint32_t Mean() const {
    uint32_t M = 0;
    for (int C = 0; C < 4; ++C) M |= uint32_t((Sum[C] + Weight / 2) / Weight) << (8 * C);
    return M;
  }
};

}  // namespace

TPalette::TPalette(std::vector<uint32_t> Pixels, int MaxEntries) {
  MaxEntries = std::clamp(MaxEntries, 1, 256);
  for (uint32_t& P : Pixels) P = Normalised(P);
  std::sort(Pixels.begin(), Pixels.end());
  // The distinct colours and their counts, in place of the pixels.
  std::vector<uint32_t> Counts;
  size_t Distinct = 0;
  for (size_t I = 0; I < Pixels.size();) {
    size_t J = I + 1;
    while (J < Pixels.size() && Pixels[J] == Pixels[I]) ++J;
    Pixels[Distinct++] = Pixels[I];
    Counts.push_back(uint32_t(J - I));
    I = J;
  }
  Pixels.resize(Distinct);
  Pixels.shrink_to_fit();
  FColours = std::move(Pixels);
  if (FColours.size() <= size_t(MaxEntries)) {
    FEntries = FColours;
    FIndex.resize(FColours.size());
    std::iota(FIndex.begin(), FIndex.end(), uint8_t{0});
    FExact = true;
    return;
  }

  std::vector<uint32_t> Order(FColours.size());
  std::iota(Order.begin(), Order.end(), 0u);
  // One box per kind: the ascending colours hold each kind in one run.
  std::vector<TBox> Boxes;
  for (size_t I = 0; I < FColours.size();) {
    size_t J = I + 1;
    while (J < FColours.size() && KindOf(FColours[J]) == KindOf(FColours[I])) ++J;
    Boxes.push_back({I, J, KindOf(FColours[I])});
    I = J;
  }
  // Too small a table for every kind: translucent and opaque share, then all of them.
  while (Boxes.size() > size_t(MaxEntries)) {
    Boxes[Boxes.size() - 2].End = Boxes.back().End;
    Boxes[Boxes.size() - 2].Kind = 3;
    Boxes.pop_back();
  }
  for (TBox& B : Boxes) B.Measure(Order, FColours, Counts);

  while (Boxes.size() < size_t(MaxEntries)) {
    size_t Worst = Boxes.size();
    for (size_t I = 0; I < Boxes.size(); ++I)
      if (Boxes[I].End - Boxes[I].Begin >= 2 && (Worst == Boxes.size() || Boxes[I].Total() > Boxes[Worst].Total()))
        Worst = I;
    if (Worst == Boxes.size()) break;  // every box is one colour
    TBox& B = Boxes[Worst];
    const int Axis = int(std::max_element(std::begin(B.Error), std::end(B.Error)) - std::begin(B.Error));
    std::sort(Order.begin() + B.Begin, Order.begin() + B.End, [&](uint32_t P, uint32_t Q) {
      const int CP = Channel(FColours[P], Axis), CQ = Channel(FColours[Q], Axis);
      return CP != CQ ? CP < CQ : FColours[P] < FColours[Q];
    });
    // The first colours that hold half the weight go into the first half, and each half
    // keeps at least one colour.
    uint64_t Taken = 0;
    size_t Split = B.Begin;
    while (Split < B.End - 1 && (Split == B.Begin || 2 * Taken < B.Weight)) Taken += Counts[Order[Split++]];
    TBox Upper{Split, B.End, B.Kind};
    B.End = Split;
    B.Measure(Order, FColours, Counts);
    Upper.Measure(Order, FColours, Counts);
    Boxes.push_back(Upper);
  }

  // The entries in ascending order, each with its box's kind.
  std::vector<size_t> Rank(Boxes.size());
  std::iota(Rank.begin(), Rank.end(), size_t{0});
  std::sort(Rank.begin(), Rank.end(), [&](size_t P, size_t Q) {
    const uint32_t MP = Boxes[P].Mean(), MQ = Boxes[Q].Mean();
    return MP != MQ ? MP < MQ : P < Q;
  });
  std::vector<int> Kinds(Boxes.size());
  std::vector<uint8_t> EntryOfBox(Boxes.size());
  for (size_t I = 0; I < Rank.size(); ++I) {
    FEntries.push_back(Boxes[Rank[I]].Mean());
    Kinds[I] = Boxes[Rank[I]].Kind;
    EntryOfBox[Rank[I]] = uint8_t(I);
  }
  FIndex.resize(FColours.size());
  for (size_t BoxIndex = 0; BoxIndex < Boxes.size(); ++BoxIndex) {
    const TBox& B = Boxes[BoxIndex];
    for (size_t I = B.Begin; I < B.End; ++I) {
      const uint32_t Colour = FColours[Order[I]];
      // Its own box's entry unless an entry of the same kind is nearer.
      uint8_t Best = EntryOfBox[BoxIndex];
      int BestDistance = Distance(Colour, FEntries[Best]);
      for (size_t E = 0; E < FEntries.size() && BestDistance > 0; ++E)
        if (Kinds[E] == B.Kind)
          if (const int D = Distance(Colour, FEntries[E]); D < BestDistance) Best = uint8_t(E), BestDistance = D;
      FIndex[Order[I]] = Best;
    }
  }
}

uint8_t TPalette::IndexOf(uint32_t Colour) const {
  Colour = Normalised(Colour);
  const auto At = std::lower_bound(FColours.begin(), FColours.end(), Colour);
  if (At != FColours.end() && *At == Colour) return FIndex[size_t(At - FColours.begin())];
  size_t Best = 0;
  for (size_t E = 1; E < FEntries.size(); ++E)
    if (Distance(Colour, FEntries[E]) < Distance(Colour, FEntries[Best])) Best = E;
  return uint8_t(Best);
}

}  // namespace pix32tool
