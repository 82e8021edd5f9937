#include "Geometry.h"

#include <algorithm>
#include <charconv>

namespace pix32tool {

namespace {

// Decimal digits, at most nine of them, so that products stay far inside 64 bits.
std::optional<int64_t> ParseDigits(std::string_view Text) {
  if (Text.empty() || Text.size() > 9) return std::nullopt;
  int64_t V = 0;
  for (const char C : Text) {
    if (C < '0' || C > '9') return std::nullopt;
    V = V * 10 + (C - '0');
  }
  return V;
}

// N * Mul / Div rounded to nearest (halves up), at least 1.
int64_t Scaled(int64_t N, int64_t Mul, int64_t Div) { return std::max<int64_t>(1, (2 * N * Mul + Div) / (2 * Div)); }

// The largest size inside W x H (Inside) or the smallest covering it, aspect of Sw x Sh kept.
TTargetSize Boxed(int64_t W, int64_t H, int64_t Sw, int64_t Sh, bool Inside) {
  // The width decides when W / Sw is the smaller ratio (inside) or the larger one (cover).
  const bool WidthDecides = Inside ? W * Sh <= H * Sw : W * Sh >= H * Sw;
  if (WidthDecides) return {W, Scaled(Sh, W, Sw)};
  return {Scaled(Sw, H, Sh), H};
}

}  // namespace

std::optional<TGeometry> ParseGeometry(std::string_view Text) {
  TGeometry G;
  if (!Text.empty() && Text.back() == '%') {
    const std::string_view Number = Text.substr(0, Text.size() - 1);
    const size_t Dot = Number.find('.');
    // Nine digits at most in all, so that the scaled sizes stay far inside 64 bits.
    if (Number.size() > (Number.find('.') == std::string_view::npos ? 9u : 10u)) return std::nullopt;
    std::optional<int64_t> Whole, Fraction = 0;
    G.PercentDen = 1;
    if (Dot == std::string_view::npos) {
      Whole = ParseDigits(Number);
    } else {
      Whole = Dot == 0 ? std::optional<int64_t>(0) : ParseDigits(Number.substr(0, Dot));
      const std::string_view Digits = Number.substr(Dot + 1);
      Fraction = ParseDigits(Digits);
      for (size_t I = 0; I < Digits.size(); ++I) G.PercentDen *= 10;
    }
    if (!Whole || !Fraction) return std::nullopt;
    G.Kind = gkPercent;
    G.PercentNum = *Whole * G.PercentDen + *Fraction;
    if (G.PercentNum == 0) return std::nullopt;
    return G;
  }
  std::string_view Body = Text;
  G.Kind = gkExact;
  // A number alone is a width.
  if (const auto N = ParseDigits(Body); N && *N > 0) {
    G.Kind = gkWidth;
    G.Width = *N;
    return G;
  }
  if (!Body.empty() && (Body.back() == '^' || Body.back() == '>')) {
    G.Kind = Body.back() == '^' ? gkCover : gkShrinkInside;
    Body.remove_suffix(1);
  }
  const size_t X = Body.find_first_of("xX");
  if (X == std::string_view::npos) return std::nullopt;
  const std::string_view WText = Body.substr(0, X), HText = Body.substr(X + 1);
  const auto W = WText.empty() ? std::optional<int64_t>(0) : ParseDigits(WText);
  const auto H = HText.empty() ? std::optional<int64_t>(0) : ParseDigits(HText);
  if (!W || !H) return std::nullopt;
  if (WText.empty() || HText.empty()) {
    // One side alone takes the shrink suffix only: Wx> and xH> bound that side.
    if (G.Kind == gkCover || (WText.empty() && HText.empty())) return std::nullopt;
    if (G.Kind == gkExact) G.Kind = WText.empty() ? gkHeight : gkWidth;
  }
  if ((!WText.empty() && *W == 0) || (!HText.empty() && *H == 0)) return std::nullopt;
  G.Width = *W;
  G.Height = *H;
  return G;
}

TTargetSize TargetSize(const TGeometry& G, int64_t Sw, int64_t Sh, bool Fit) {
  switch (G.Kind) {
    case gkExact:
      if (Fit) return Boxed(G.Width, G.Height, Sw, Sh, true);
      return {G.Width, G.Height};
    case gkWidth: return {G.Width, Scaled(Sh, G.Width, Sw)};
    case gkHeight: return {Scaled(Sw, G.Height, Sh), G.Height};
    case gkPercent: return {Scaled(Sw, G.PercentNum, G.PercentDen * 100), Scaled(Sh, G.PercentNum, G.PercentDen * 100)};
    case gkCover: return Boxed(G.Width, G.Height, Sw, Sh, false);
    case gkShrinkInside: {
      // A side not given (0) bounds nothing.
      const bool WidthFits = G.Width == 0 || Sw <= G.Width, HeightFits = G.Height == 0 || Sh <= G.Height;
      if (WidthFits && HeightFits) return {Sw, Sh};
      if (G.Width == 0) return {Scaled(Sw, G.Height, Sh), G.Height};
      if (G.Height == 0) return {G.Width, Scaled(Sh, G.Width, Sw)};
      return Boxed(G.Width, G.Height, Sw, Sh, true);
    }
  }
  return {G.Width, G.Height};
}

std::optional<TRectEdges> ParseRect(std::string_view Text) {
  int32_t V[4] = {};
  for (int I = 0; I < 4; ++I) {
    const size_t End = I < 3 ? Text.find(',') : Text.size();
    if (End == std::string_view::npos) return std::nullopt;
    const std::string_view Part = Text.substr(0, End);
    const auto [Stop, Error] = std::from_chars(Part.data(), Part.data() + Part.size(), V[I]);
    if (Part.empty() || Error != std::errc() || Stop != Part.data() + Part.size()) return std::nullopt;
    Text.remove_prefix(I < 3 ? End + 1 : End);
  }
  return TRectEdges{V[0], V[1], V[2], V[3]};
}

}  // namespace pix32tool
