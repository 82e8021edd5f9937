// The cut works on premultiplied colours, where a difference is what the pixel shows over any
// background: the distinct colours, weighted by their pixel counts, start in one box per kind
// (clear, translucent, opaque); the box with the largest squared error is split along its
// widest channel between the two levels where the halves' squared errors add up least, until
// the table is full or no box can be split. An entry is its box's weighted mean; each colour then takes
// the nearest entry, an opaque colour the nearest opaque one and a clear colour the clear one.
#include "Palette.h"

#include <algorithm>
#include <array>
#include <numeric>

#include "ImageCodec.h"

namespace pix32tool {

namespace {

int Channel(uint32_t Colour, int C) { return int((Colour >> (8 * C)) & 0xFF); }

// 0 clear, 1 translucent, 2 opaque: the order of the colours' values.
int KindOf(uint32_t Colour) {
  const uint32_t A = Colour >> 24;
  return A == 0 ? 0 : A == 255 ? 2 : 1;
}

constexpr int RefineRounds = 3;

uint32_t Normalised(uint32_t Colour) { return Colour >> 24 == 0 ? 0 : Colour; }

uint32_t Premultiplied(uint32_t Colour) {
  PremultiplyRow(&Colour, 1);
  return Colour;
}

int Distance(uint32_t P, uint32_t Q) {
  int D = 0;
  for (int C = 0; C < 4; ++C) {
    const int E = Channel(P, C) - Channel(Q, C);
    D += E * E;
  }
  return D;
}

// Weighted sums of a run of colours, per channel.
struct TMoments {
  uint64_t Weight = 0;
  std::array<uint64_t, 4> Sum{}, SumSq{};
  void Add(uint32_t Colour, uint64_t N) {
    Weight += N;
    for (int C = 0; C < 4; ++C) {
      const uint64_t V = uint64_t(Channel(Colour, C));
      Sum[C] += N * V;
      SumSq[C] += N * V * V;
    }
  }
  void Add(const TMoments& M) {
    Weight += M.Weight;
    for (int C = 0; C < 4; ++C) Sum[C] += M.Sum[C], SumSq[C] += M.SumSq[C];
  }
  TMoments Minus(const TMoments& M) const {
    TMoments R;
    R.Weight = Weight - M.Weight;
    for (int C = 0; C < 4; ++C) R.Sum[C] = Sum[C] - M.Sum[C], R.SumSq[C] = SumSq[C] - M.SumSq[C];
    return R;
  }
  double Error(int C) const { return Weight ? double(SumSq[C]) - double(Sum[C]) * double(Sum[C]) / double(Weight) : 0; }
  double Error() const { return Error(0) + Error(1) + Error(2) + Error(3); }
  uint32_t Mean() const {
    uint32_t M = 0;
    for (int C = 0; C < 4; ++C) M |= uint32_t((Sum[C] + Weight / 2) / Weight) << (8 * C);
    return M;
  }
};

struct TBox {
  size_t Begin = 0, End = 0;  // into the order of the colours
  TMoments Moments;
  bool Whole = false;  // its colours cannot be told apart on any one level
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
    FShown.resize(FEntries.size());
    std::transform(FEntries.begin(), FEntries.end(), FShown.begin(), Premultiplied);
    IndexEntries();
    return;
  }

  std::vector<uint32_t> Shown(FColours.size());  // premultiplied
  std::transform(FColours.begin(), FColours.end(), Shown.begin(), Premultiplied);
  std::vector<uint32_t> Order(FColours.size());
  std::iota(Order.begin(), Order.end(), 0u);
  const auto Measure = [&](TBox& B) {
    B.Moments = {};
    for (size_t I = B.Begin; I < B.End; ++I) B.Moments.Add(Shown[Order[I]], Counts[Order[I]]);
  };
  // One box per kind: the ascending colours hold each kind in one run. Too small a table
  // for every kind: translucent and opaque share a box, then all of them.
  std::vector<TBox> Boxes;
  for (size_t I = 0; I < FColours.size();) {
    size_t J = I + 1;
    while (J < FColours.size() && KindOf(FColours[J]) == KindOf(FColours[I])) ++J;
    Boxes.push_back({I, J, {}});
    I = J;
  }
  while (Boxes.size() > size_t(MaxEntries)) {
    Boxes[Boxes.size() - 2].End = Boxes.back().End;
    Boxes.pop_back();
  }
  for (TBox& B : Boxes) Measure(B);

  std::vector<uint32_t> Sorted;
  while (Boxes.size() < size_t(MaxEntries)) {
    size_t Worst = Boxes.size();
    for (size_t I = 0; I < Boxes.size(); ++I)
      if (!Boxes[I].Whole && Boxes[I].End - Boxes[I].Begin >= 2 &&
          (Worst == Boxes.size() || Boxes[I].Moments.Error() > Boxes[Worst].Moments.Error()))
        Worst = I;
    if (Worst == Boxes.size()) break;  // no box can be split
    TBox& B = Boxes[Worst];
    int Axis = 0;
    for (int C = 1; C < 4; ++C)
      if (B.Moments.Error(C) > B.Moments.Error(Axis)) Axis = C;
    // The box's colours by their level on the axis (stably, so the order stays a function of
    // the colours alone), and the moments of each level.
    std::array<TMoments, 256> Levels{};
    std::array<size_t, 257> Start{};
    for (size_t I = B.Begin; I < B.End; ++I) {
      const int L = Channel(Shown[Order[I]], Axis);
      Levels[size_t(L)].Add(Shown[Order[I]], Counts[Order[I]]);
      ++Start[size_t(L) + 1];
    }
    for (size_t L = 0; L < 256; ++L) Start[L + 1] += Start[L];
    Sorted.resize(B.End - B.Begin);
    std::array<size_t, 257> Next = Start;
    for (size_t I = B.Begin; I < B.End; ++I) Sorted[Next[size_t(Channel(Shown[Order[I]], Axis))]++] = Order[I];
    std::copy(Sorted.begin(), Sorted.end(), Order.begin() + B.Begin);
    // The split between two levels that leaves the least error.
    TMoments Lower, BestLower;
    size_t Split = 0;
    double Least = 0;
    for (size_t L = 0; L < 255; ++L) {
      if (Levels[L].Weight == 0) continue;
      Lower.Add(Levels[L]);
      if (Lower.Weight == B.Moments.Weight) break;
      const double E = Lower.Error() + B.Moments.Minus(Lower).Error();
      if (Split == 0 || E < Least) Least = E, Split = B.Begin + Start[L + 1], BestLower = Lower;
    }
    if (Split == 0) {  // one level: its colours differ only in what premultiplying drops
      B.Whole = true;
      continue;
    }
    TBox Upper{Split, B.End, B.Moments.Minus(BestLower)};
    B.End = Split;
    B.Moments = BestLower;
    Boxes.push_back(Upper);
  }

  // The entries, straight and ascending; FShown keeps them as the cut measured them.
  std::vector<uint32_t> Means;
  for (const TBox& B : Boxes) Means.push_back(B.Moments.Mean());
  // Rounds of moving each entry to the mean of the colours nearest to it, those of its own
  // kind of alpha, so that a clear or opaque entry stays so.
  for (int Round = 0; Round < RefineRounds; ++Round) {
    FShown = Means;
    IndexEntries();
    std::vector<TMoments> Nearer(Means.size());
    for (size_t I = 0; I < FColours.size(); ++I) {
      const uint8_t E = Nearest(Shown[I]);
      if (KindOf(Shown[I]) == KindOf(Means[E])) Nearer[E].Add(Shown[I], Counts[I]);
    }
    for (size_t E = 0; E < Means.size(); ++E)
      if (Nearer[E].Weight > 0) Means[E] = Nearer[E].Mean();
  }
  FShown.clear();
  std::vector<uint32_t> Straight(Means.size());
  UnpremultiplyRow(Means.data(), Straight.data(), Means.size());
  std::vector<size_t> Rank(Boxes.size());
  std::iota(Rank.begin(), Rank.end(), size_t{0});
  std::sort(Rank.begin(), Rank.end(),
            [&](size_t P, size_t Q) { return Straight[P] != Straight[Q] ? Straight[P] < Straight[Q] : P < Q; });
  for (const size_t R : Rank) {
    FEntries.push_back(Straight[R]);
    FShown.push_back(Means[R]);
  }
  IndexEntries();
  FIndex.resize(FColours.size());
  for (size_t I = 0; I < FColours.size(); ++I) FIndex[I] = Nearest(Shown[I]);
}

void TPalette::IndexEntries() {
  FHasClear = std::any_of(FShown.begin(), FShown.end(), [](uint32_t E) { return E >> 24 == 0; });
  FHasOpaque = std::any_of(FShown.begin(), FShown.end(), [](uint32_t E) { return E >> 24 == 255; });
  FByGreen.resize(FShown.size());
  std::iota(FByGreen.begin(), FByGreen.end(), uint8_t{0});
  std::sort(FByGreen.begin(), FByGreen.end(), [&](uint8_t P, uint8_t Q) {
    const int GP = Channel(FShown[P], 1), GQ = Channel(FShown[Q], 1);
    return GP != GQ ? GP < GQ : P < Q;
  });
}

uint8_t TPalette::Nearest(uint32_t Shown) const {
  // A clear or opaque colour keeps to entries of its own alpha where the table has them.
  const uint32_t A = Shown >> 24;
  const bool Keep = (A == 0 && FHasClear) || (A == 255 && FHasOpaque);
  // Outwards from the colour's green through the entries in order of green, each way until
  // green alone is farther than the best; ties go to the lower entry, as in a plain scan.
  const int Green = Channel(Shown, 1);
  const auto Start = std::lower_bound(FByGreen.begin(), FByGreen.end(), Green,
                                      [&](uint8_t E, int G) { return Channel(FShown[E], 1) < G; });
  int Best = -1, BestDistance = 0;
  const auto Try = [&](uint8_t E) {
    const int G = Channel(FShown[E], 1) - Green;
    if (Best >= 0 && G * G > BestDistance) return false;
    if (Keep && FShown[E] >> 24 != A) return true;
    const int D = Distance(Shown, FShown[E]);
    if (Best < 0 || D < BestDistance || (D == BestDistance && E < Best)) Best = E, BestDistance = D;
    return true;
  };
  for (auto It = Start; It != FByGreen.end() && Try(*It); ++It) {
  }
  for (auto It = Start; It != FByGreen.begin() && Try(*(It - 1)); --It) {
  }
  return uint8_t(Best);
}

uint8_t TPalette::IndexOf(uint32_t Colour) const {
  Colour = Normalised(Colour);
  const auto At = std::lower_bound(FColours.begin(), FColours.end(), Colour);
  if (At != FColours.end() && *At == Colour) return FIndex[size_t(At - FColours.begin())];
  return Nearest(Premultiplied(Colour));
}

}  // namespace pix32tool
