// The extension module pix32._pix32: the functions the package pix32 re-exports, with their
// argument checks and the translation of the libraries' errors into ValueError and OSError.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <climits>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "ArrayView.h"
#include "Docstrings.h"
#include "Geometry.h"
#include "PictureFiles.h"
#include "Pix32_Config.h"
#include "Pix32_Startup.h"
#include "Pix32_Transfer.h"
#include "ResizeCall.h"

namespace py = pybind11;
using namespace pybind11::literals;
using namespace pix32py;

namespace {

// os.fspath accepts str, bytes and path objects and raises TypeError for anything else. Bytes are
// passed on unchanged, and text becomes UTF-8.
std::string PathText(const py::object& Path) {
  const py::object Text = py::module_::import("os").attr("fspath")(Path);
  return py::isinstance<py::bytes>(Text) ? Text.cast<std::string>() : py::str(Text).cast<std::string>();
}

// A whole number, numpy's included; bool and float are refused.
int64_t WholeNumber(const py::handle& Value, const char* What) {
  // Python's bool is a kind of int and would pass the index test, so it is refused by name. A
  // float has no index form and fails the second test.
  if (PyBool_Check(Value.ptr()) || !PyIndex_Check(Value.ptr()))
    throw py::type_error(std::string(What) + " must be a whole number, not " +
                         py::str(py::type::of(Value).attr("__name__")).cast<std::string>());
  const long long N = PyLong_AsLongLong(py::reinterpret_steal<py::object>(PyNumber_Index(Value.ptr())).ptr());
  // -1 is both a real value and the C API's error mark, so only a pending Python error tells them
  // apart. It is cleared so that the ValueError thrown here is the one the caller sees; 2^63, for
  // instance, ends up here.
  if (N == -1 && PyErr_Occurred()) {
    PyErr_Clear();
    throw py::value_error(std::string(What) + " is out of range");
  }
  return N;
}

// (width, height), each 0 .. 2^31 - 1.
std::pair<int64_t, int64_t> SizePair(const py::handle& Size) {
  // A string is a sequence too, and "12" even has length 2, so strings are ruled out first.
  if (py::isinstance<py::str>(Size) || !py::isinstance<py::sequence>(Size) || py::len(Size) != 2)
    throw py::type_error("size must be (width, height)");
  const py::sequence S = py::reinterpret_borrow<py::sequence>(Size);
  const int64_t W = WholeNumber(S[0], "width"), H = WholeNumber(S[1], "height");
  // Zero passes, because an empty picture is a valid size for some callers; SizeRule and
  // ApplySizeRule refuse it themselves.
  if (W < 0 || H < 0 || W > INT32_MAX || H > INT32_MAX)
    throw py::value_error("size " + std::to_string(W) + " x " + std::to_string(H) +
                          " is not from 0 to 2^31 - 1 on each side");
  return {W, H};
}

pix32::TAlphaConvention AlphaOf(const std::string& Alpha) {
  if (Alpha == "premultiplied") return pix32::acPremultiplied;
  if (Alpha == "straight") return pix32::acStraight;
  throw py::value_error("unknown alpha '" + Alpha + "', expected 'premultiplied' or 'straight'");
}

TChannelOrder OrderOf(const std::string& Order) {
  if (Order == "RGBA") return coRGBA;
  if (Order == "BGRA") return coBGRA;
  throw py::value_error("unknown order '" + Order + "', expected 'RGBA' or 'BGRA'");
}

// Gathers the Python options into one request. An option left at None is not touched, so the
// request's own default stands, and whether the names and values suit a kernel is not decided
// here.
TResizeRequest Request(const py::object& Resampler, const py::object& Kernel, const py::object& Params,
                       const py::object& Mode, const py::object& TableSize, const std::string& Alpha, int64_t Threads) {
  TResizeRequest R;
  if (!Resampler.is_none()) R.Resampler = Resampler.cast<std::string>();
  if (!Kernel.is_none()) R.Kernel = Kernel.cast<std::string>();
  if (!Params.is_none()) {
    if (!py::isinstance<py::dict>(Params)) throw py::type_error("params must be a dict of parameter names and numbers");
    for (const auto [Name, Value] : py::reinterpret_borrow<py::dict>(Params)) {
      if (!py::isinstance<py::str>(Name)) throw py::type_error("params' names must be strings");
      // A bool counts as a number in Python, so {"width": True} would otherwise silently become
      // 1.0.
      if (PyBool_Check(Value.ptr()) || !PyNumber_Check(Value.ptr()))
        throw py::type_error("kernel parameter '" + Name.cast<std::string>() + "' must be a number");
      R.Params.emplace_back(Name.cast<std::string>(), Value.cast<double>());
    }
  }
  if (!Mode.is_none()) R.Mode = Mode.cast<std::string>();
  if (!TableSize.is_none()) R.TableSize = WholeNumber(TableSize, "table_size");
  R.Alpha = AlphaOf(Alpha);
  // Checked while still 64 bits wide, so that the narrowing below cannot turn a huge count into a
  // plausible one.
  if (Threads < 1 || Threads > 1024)
    throw py::value_error("threads must be from 1 to 1024, not " + std::to_string(Threads));
  R.Threads = int32_t(Threads);
  return R;
}

// Checks the options and the size before any pixel is touched, then settles where to read and
// where to write, resamples without the interpreter's lock, and copies back if out could not be
// written directly.
py::array Resize(const py::object& A, const py::object& Size, const py::object& Resampler, const py::object& Kernel,
                 const py::object& Params, const py::object& Mode, const py::object& TableSize,
                 const std::string& Alpha, const std::string& Order, int64_t Threads, const py::object& Out) {
  OrderOf(Order);  // the resample treats red and blue alike: the order only has to be one of the two
  const TResizeRequest R = Request(Resampler, Kernel, Params, Mode, TableSize, Alpha, Threads);
  const auto [W, H] = SizePair(Size);
  const TArrayPixels Src = SourcePixels(A, "source");
  // An empty source is an error only when pixels are asked for; an empty size from an empty source
  // goes through.
  if ((Src.View.Width == 0 || Src.View.Height == 0) && W > 0 && H > 0)
    throw py::value_error("the source is empty (" + std::to_string(Src.View.Width) + " x " +
                          std::to_string(Src.View.Height) + "): there is nothing to resize");
  TArrayPixels Dst = Out.is_none() ? NewPixels(W, H) : TargetPixels(Out, W, H);
  // Only a caller's array can share memory with the source. If SourcePixels had to copy, Src.Array
  // is that copy, and the test is made against it rather than against the original.
  if (!Out.is_none() && MayOverlap(Src.Array, Dst.Array)) throw py::value_error("out overlaps the source");
  const bool InPlace = Dst.View.Bits != nullptr;
  // Work shares Dst's array when out can be written in place. Otherwise it is a packed array of
  // the same size whose pixels go into out afterwards.
  const TArrayPixels Work = InPlace ? Dst : NewPixels(W, H);
  std::unique_ptr<pix32::TCustomResampler> Made = CreateResampler(R);
  {
    // Src, Dst and Work are declared outside this block, so the arrays behind the views stay alive
    // without the lock and are released only after it is held again. An exception from the
    // resample also takes the lock back before pybind11 translates it.
    py::gil_scoped_release Unlocked;
    ResizeView(Src.View, Work.View, std::move(Made), R.Alpha, R.Threads);
  }
  // numpy does the assignment, so it follows out's own strides and leaves the bytes between its
  // pixels and rows alone.
  if (!InPlace) Dst.Array.attr("__setitem__")(py::ellipsis(), Work.Array);
  return Dst.Array;
}

TPixelForm FormOf(const std::string& Order, const std::string& Alpha) { return {OrderOf(Order), AlphaOf(Alpha)}; }

// None means that no format was asked for, which is passed on as an empty optional. A name that is
// known but can only be read gets its own message, apart from an unknown one.
std::optional<pix32tool::TImageFormat> FormatNamed(const py::object& Name) {
  if (Name.is_none()) return std::nullopt;
  const std::string Text = Name.cast<std::string>();
  const auto Format = pix32tool::FormatFromName(Text);
  if (!Format) throw py::value_error("unknown format '" + Text + "', expected " + pix32tool::SupportedFormats());
  if (!pix32tool::IsWritable(*Format)) throw py::value_error(pix32tool::ReadOnlyRefusal(*Format));
  return Format;
}

// A thumbnail's or batch's size rule: a geometry as pix32-resize's --size takes it, and
// whether an exact box is met inside (aspect kept).
struct TSizeRule {
  // Carries the box and, in its Kind, the rules that are not plain boxes, such as cover and
  // shrink.
  pix32tool::TGeometry Geometry;
  bool Inside = false;
};

// Size as (width, height) with Fit's rule, or a geometry string.
TSizeRule SizeRule(const py::object& Size, const py::object& FitName) {
  // Strings and pairs end in the same form. A pair sets the sides and leaves Kind at its default,
  // and the fit is applied afterwards to exact boxes alone. A pair without a fit therefore means
  // inside, while "exact" leaves both Kind and the inside flag plain.
  pix32tool::TGeometry G;
  const std::string Fit = FitName.is_none() ? "" : FitName.cast<std::string>();
  bool Inside = Fit.empty() || Fit == "inside";
  if (py::isinstance<py::str>(Size)) {
    const std::string Text = Size.cast<std::string>();
    const auto Parsed = pix32tool::ParseGeometry(Text);
    if (!Parsed) throw py::value_error("malformed size '" + Text + "', expected WxH, Wx, xH, N%, WxH^ or WxH>");
    G = *Parsed;
    // A geometry that already says how it is met cannot take a second rule: "WxH^" with fit
    // "shrink" would contradict itself.
    if (G.Kind != pix32tool::gkExact && !Fit.empty())
      throw py::value_error("size '" + Text + "' carries its own rule: fit applies to (width, height) and 'WxH' only");
  } else {
    const auto [W, H] = SizePair(Size);
    if (W == 0 || H == 0)
      throw py::value_error("a box of " + std::to_string(W) + " x " + std::to_string(H) + " holds no picture");
    G.Width = W;
    G.Height = H;
  }
  if (G.Kind == pix32tool::gkExact && !Fit.empty()) {
    if (Fit == "cover")
      G.Kind = pix32tool::gkCover;
    else if (Fit == "shrink")
      G.Kind = pix32tool::gkShrinkInside;
    else if (Fit != "inside" && Fit != "exact")
      throw py::value_error("unknown fit '" + Fit + "', expected 'inside', 'cover', 'shrink' or 'exact'");
    Inside = Fit == "inside";
  }
  // Inside is kept for exact boxes only, because for cover and shrink the Kind already states the
  // whole rule.
  return {G, Inside && G.Kind == pix32tool::gkExact};
}

// The size Rule gives a SW x SH picture. Touches no Python object, so that the loader may
// call it without the interpreter's lock.
std::pair<int64_t, int64_t> ApplySizeRule(const TSizeRule& Rule, int64_t SW, int64_t SH) {
  // Throwing needs no lock either: py::value_error is an ordinary C++ exception until pybind11
  // translates it.
  if (SW == 0 || SH == 0) throw py::value_error("the source is empty: it has no aspect ratio to keep");
  const pix32tool::TTargetSize T = pix32tool::TargetSize(Rule.Geometry, SW, SH, Rule.Inside);
  // Valid inputs can still give too large a result: covering 1000 x 1000 with a 1 x 3000000
  // picture needs a height of 3000000000.
  if (T.Width > INT32_MAX || T.Height > INT32_MAX) throw py::value_error("the size asked for is larger than 2^31 - 1");
  return {T.Width, T.Height};
}

// Goes through the same two steps as ReadForSize, so for the same sides, size and fit both arrive
// at the same result. A bad size or fit is reported before a bad source size.
std::pair<int64_t, int64_t> TargetSize(const py::object& Size, const py::object& SourceSize,
                                       const py::object& FitName) {
  const TSizeRule Rule = SizeRule(Size, FitName);
  const auto [SW, SH] = SizePair(SourceSize);
  return ApplySizeRule(Rule, SW, SH);
}

// thumbnail()'s and the batches' read: the picture and the size it is to be resized to, from
// the upright picture's full sides. Unless Exact, a JPEG of at least twice that size on both
// axes is decoded at 1/2, 1/4 or 1/8 scale, as pix32-resize does without --exact.
py::tuple ReadForSize(const py::object& Path, const py::object& Size, const py::object& Fit, const std::string& Order,
                      const std::string& Alpha, bool Upright, bool ToSrgb, bool Exact) {
  // Worked out before the file is opened, so a wrong size or fit fails without reading anything.
  const TSizeRule Rule = SizeRule(Size, Fit);
  std::optional<std::pair<int64_t, int64_t>> Target;
  TReadOptions Options;
  Options.Upright = Upright;
  Options.ToSrgb = ToSrgb;
  if (!Exact)
    Options.ShrinkTarget = [&](int64_t W, int64_t H) {
      // Stores the size while the full sides are known. After a decode at 1/4 scale a 4000 x 3000
      // picture arrives as 1000 x 750, and 10% of that would be 100 x 75 instead of 400 x 300. The
      // lambda holds references to locals, so it must not be called after this function returns.
      Target = ApplySizeRule(Rule, W, H);
      return *Target;
    };
  py::array A = ReadPicture(PathText(Path), FormOf(Order, Alpha), Options);
  // A picture read whole gives its full sides itself.
  if (!Target) Target = ApplySizeRule(Rule, A.shape(1), A.shape(0));
  return py::make_tuple(A, py::make_tuple(Target->first, Target->second));
}

py::list Kernels() {
  py::list List;
  const pix32::TKernelClassList& Classes = *pix32::KernelClassList();
  for (int I = 0; I < Classes.Count(); ++I) {
    // Name, width and parameters belong to an object, not to its class, so a kernel with default
    // parameters is made for each entry and freed at the end of the round.
    const std::unique_ptr<pix32::TCustomKernel> K(Classes[I].Create());
    std::string Short = K->ClassName();
    // "TLanczosKernel" has 14 letters; dropping the T and the 6 of "Kernel" leaves the 7 of
    // "Lanczos", which is then lowered. The length test keeps a bare "TKernel" from becoming an
    // empty name, and a name of another form is lowered whole.
    if (Short.size() > 7 && Short.front() == 'T' && Short.ends_with("Kernel"))
      Short = Short.substr(1, Short.size() - 7);
    // The cast matters because tolower is undefined for negative values, which a plain char may
    // hold.
    for (char& C : Short) C = char(std::tolower(static_cast<unsigned char>(C)));
    py::dict Params;
    for (const pix32::TKernelProperty& P : K->Properties())
      Params[P.Name] = py::dict("default"_a = P.Default, "min"_a = P.Min, "max"_a = P.Max);
    List.append(
        py::dict("name"_a = Short, "class_name"_a = K->ClassName(), "width"_a = K->GetWidth(), "params"_a = Params));
  }
  return List;
}

}  // namespace

PYBIND11_MODULE(_pix32, m) {
  // Comes first, so the library is started at import, before Python can call any function defined
  // below.
  pix32::Pix32_EnsureStarted();
  py::options Options;
  // The setting lasts as long as Options lives, so it must stay in scope until the last m.def.
  Options.disable_function_signatures();  // each docstring starts with its own, in Python's words
  m.doc() = "The compiled part of pix32; use the package pix32.";
  m.attr("__version__") = PIX32_VERSION_STRING;

  // An exception that neither handler names leaves the lambda and goes on to pybind11's other
  // translators, which turn py::value_error and py::type_error into Python's own.
  py::register_exception_translator([](std::exception_ptr Raised) {
    try {
      if (Raised) std::rethrow_exception(Raised);
    } catch (const EPictureFile& E) {
      // A system error reads as Python's own: "[Errno 2] No such file or directory: 'x.png'".
      const py::object Error =
          E.Errno != 0 ? py::reinterpret_borrow<py::object>(PyExc_OSError)(E.Errno, std::strerror(E.Errno), E.Path)
                       : py::reinterpret_borrow<py::object>(PyExc_OSError)(E.what());
      // Called with an error number, OSError builds the matching subclass itself, so a missing
      // file reaches Python as FileNotFoundError.
      PyErr_SetObject(PyExc_OSError, Error.ptr());
    } catch (const pix32::EBitmapException& E) {
      PyErr_SetString(PyExc_ValueError, E.what());
    }
  });

  // None as a default lets Request tell an option that was left out from one that was chosen.
  // Everything after size must be named by the caller.
  m.def("resize", &Resize, doc::Resize, "a"_a, "size"_a, py::kw_only(), "resampler"_a = py::none(),
        "kernel"_a = py::none(), "params"_a = py::none(), "mode"_a = py::none(), "table_size"_a = py::none(),
        "alpha"_a = "premultiplied", "order"_a = "RGBA", "threads"_a = 1, "out"_a = py::none());
  m.def(
      "read",
      [](const py::object& Path, const std::string& Order, const std::string& Alpha, bool Upright, bool ToSrgb) {
        return ReadPicture(PathText(Path), FormOf(Order, Alpha), {Upright, ToSrgb, {}});
      },
      doc::Read, "path"_a, py::kw_only(), "order"_a = "RGBA", "alpha"_a = "premultiplied", "upright"_a = true,
      "to_srgb"_a = true);
  // Has no defaults, so the calling Python code must pass every option and its public functions
  // hold the defaults.
  m.def("_read_for_size", &ReadForSize, "path"_a, "size"_a, "fit"_a, py::kw_only(), "order"_a, "alpha"_a, "upright"_a,
        "to_srgb"_a, "exact"_a);
  m.def(
      "write",
      [](const py::object& Path, const py::object& A, int64_t Quality, bool Lossless, const py::object& Format,
         const std::string& Order, const std::string& Alpha) {
        // Tested before the narrowing to int, so a huge value is refused rather than wrapped into
        // the range.
        if (Quality < 1 || Quality > 100)
          throw py::value_error("quality must be from 1 to 100, not " + std::to_string(Quality));
        WritePicture(PathText(Path), A, FormOf(Order, Alpha), {FormatNamed(Format), int(Quality), Lossless});
      },
      doc::Write, "path"_a, "a"_a, py::kw_only(), "quality"_a = 90, "lossless"_a = false, "format"_a = py::none(),
      "order"_a = "RGBA", "alpha"_a = "premultiplied");
  m.def("target_size", &TargetSize, doc::TargetSize, "size"_a, "source_size"_a, "fit"_a = py::none());
  m.def(
      "format_of",
      [](const py::object& Path) -> std::optional<std::string> {
        const auto Format = PictureFormat(PathText(Path));
        // The empty optional reaches Python as None through pybind11's stl.h conversions, so an
        // unrecognised file is an answer here and not an error.
        if (!Format) return std::nullopt;
        return pix32tool::FormatExtension(*Format);
      },
      doc::FormatOf, "path"_a);
  m.def("kernels", &Kernels, doc::Kernels);
#ifdef PIX32_PYTHON_RUNTIME_VERSION
  // Asks the library at each call, so it can differ from __version__ when another library is
  // loaded than the one compiled against.
  m.def(
      "version", [] { return std::string(pix32::Version().String); }, doc::Version);
#else
  // Without that macro the compiled-in constant is returned, equal to __version__.
  m.def(
      "version", [] { return std::string(PIX32_VERSION_STRING); }, doc::Version);
#endif
}
