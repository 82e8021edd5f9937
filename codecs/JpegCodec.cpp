// JPEG through libjpeg-turbo, which reads and writes B, G, R, A rows itself: decoding
// fills the alpha byte with 255, encoding skips it (a grey picture is written from one
// sample a pixel instead). The library reports errors by a jump
// out of its code, so each entry keeps its C++ objects outside the jumped-over frames.
#include <csetjmp>
#include <cstdio>
// jpeglib.h needs FILE and size_t before it.
#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <exception>
#include <new>
#include <memory>
#include <string>
#include <vector>

#include "ImageCodec.h"

#include "ColorProfile.h"
#include "Exif.h"

namespace pix32tool {

namespace {

struct TJpegErrors {
  jpeg_error_mgr Mgr;
  std::jmp_buf Jump;
  char Message[JMSG_LENGTH_MAX] = {};
  // The rows handed out when the data ran out; -1 while it has not.
  int EofAtRow = -1;
  std::exception_ptr SinkFailure;
  // Decoding only: what the decoder may read past, and why it stopped when not the library.
  const TDecodeLimits* Limits = nullptr;
  std::string Damage;
  bool TooManyScans = false;
};

TJpegErrors& ErrorsOf(j_common_ptr Info) { return *reinterpret_cast<TJpegErrors*>(Info->err); }

void ErrorExit(j_common_ptr Info) {
  TJpegErrors& E = ErrorsOf(Info);
  Info->err->format_message(Info, E.Message);
  std::longjmp(E.Jump, 1);
}

// Data that ends early, or that a marker cuts short, records how far the rows had come (the
// library fills the rest with grey and goes on). A warning about the pixel data itself is
// damage: it stops the decoder unless the limits allow it. Unknown versions of the JFIF,
// Adobe and ICC side data harm no pixel.
void EmitMessage(j_common_ptr Info, int Level) {
  if (Level != -1) return;
  TJpegErrors& E = ErrorsOf(Info);
  ++Info->err->num_warnings;
  if (!Info->is_decompressor) return;
  const int Code = Info->err->msg_code;
  if (Code == JWRN_JPEG_EOF || Code == JWRN_HIT_MARKER) {
    if (E.EofAtRow < 0) E.EofAtRow = int(reinterpret_cast<j_decompress_ptr>(Info)->output_scanline);
    return;
  }
  if (Code == JWRN_JFIF_MAJOR || Code == JWRN_ADOBE_XFORM || Code == JWRN_BOGUS_ICC || !E.Damage.empty()) return;
  char Text[JMSG_LENGTH_MAX];
  Info->err->format_message(Info, Text);
  E.Damage = std::string("the JPEG data is damaged (") + Text + ")";
  if (!E.Limits->AllowCorrupt) std::longjmp(E.Jump, 1);
}

// Called as the decoder reads its input: a progressive file may repeat its scans endlessly.
void MonitorProgress(j_common_ptr Info) {
  TJpegErrors& E = ErrorsOf(Info);
  if (reinterpret_cast<j_decompress_ptr>(Info)->input_scan_number <= E.Limits->MaxScans) return;
  E.TooManyScans = true;
  std::longjmp(E.Jump, 1);
}

void InitErrors(TJpegErrors& E) {
  jpeg_std_error(&E.Mgr);
  E.Mgr.error_exit = ErrorExit;
  E.Mgr.emit_message = EmitMessage;
}

struct TDecompress {
  jpeg_decompress_struct Info{};
  TJpegErrors Errors;
  jpeg_progress_mgr Progress{};
  explicit TDecompress(const TDecodeLimits& Limits) {
    InitErrors(Errors);
    Errors.Limits = &Limits;
    Info.err = &Errors.Mgr;
    jpeg_create_decompress(&Info);
    Info.mem->max_memory_to_use = long(std::min<uint64_t>(Limits.MaxDecoderMemory, uint64_t(LONG_MAX)));
    Progress.progress_monitor = MonitorProgress;
    Info.progress = &Progress;
  }
  ~TDecompress() { jpeg_destroy_decompress(&Info); }
};

// Huffman codes take at least a bit for every block of the scan's component, and a block of
// the most subsampled one covers 32 x 32 pixels: 8192 pixels a byte. Arithmetic coding packs
// a blank picture tighter still; beyond 65536 pixels a byte it is taken for a lying header.
uint64_t DensestJpeg(const jpeg_decompress_struct& Info) { return Info.arith_code ? 65536 : 8192; }

constexpr char ExifSignature[] = "Exif\0";                       // and the terminating 0: 6 bytes
constexpr char XmpSignature[] = "http://ns.adobe.com/xap/1.0/";  // and its 0

bool Starts(const jpeg_saved_marker_ptr M, const char* Signature, size_t Size) {
  return M->marker == JPEG_APP0 + 1 && M->data_length >= Size && std::memcmp(M->data, Signature, Size) == 0;
}

// The first APP1 segments that hold EXIF ("Exif\0\0" and the block) and XMP into D.
void ReadApp1(const jpeg_decompress_struct& Info, TDecoded& D) {
  for (jpeg_saved_marker_ptr M = Info.marker_list; M; M = M->next) {
    if (D.Exif.empty() && Starts(M, ExifSignature, sizeof ExifSignature)) {
      D.Exif.assign(M->data, M->data + M->data_length);
      D.Orientation = ExifOrientation(D.Exif.data(), D.Exif.size()).value_or(1);
    } else if (D.Xmp.empty() && Starts(M, XmpSignature, sizeof XmpSignature)) {
      D.Xmp.assign(reinterpret_cast<const char*>(M->data) + sizeof XmpSignature, M->data_length - sizeof XmpSignature);
    }
  }
}

// An APP1 segment of Size bytes of Signature and Data, which the caller has seen fit in one.
void WriteApp1(j_compress_ptr Info, const char* Signature, size_t Size, const uint8_t* Data, size_t DataSize) {
  jpeg_write_m_header(Info, JPEG_APP0 + 1, unsigned(Size + DataSize));
  for (size_t I = 0; I < Size; ++I) jpeg_write_m_byte(Info, uint8_t(Signature[I]));
  for (size_t I = 0; I < DataSize; ++I) jpeg_write_m_byte(Info, Data[I]);
}

// The steps between the jumps: returns false when the library failed (message in Errors).
// Throws what Allocate or the size checks throw.
// CMYK and YCCK pictures come out as C, M, Y, K bytes, 4 a pixel like BGRA, for the
// converter to turn into colour afterwards.
bool DecodeSteps(TDecompress& J, const uint8_t* Data, size_t Size, const TAllocatePixels& Allocate, TDecoded& D,
                 uint32_t*& Pixels, const TDecodeLimits& Limits) {
  if (setjmp(J.Errors.Jump)) return false;
  jpeg_mem_src(&J.Info, Data, static_cast<unsigned long>(Size));
  jpeg_save_markers(&J.Info, JPEG_APP0 + 1, 0xFFFF);
  jpeg_save_markers(&J.Info, JPEG_APP0 + 2, 0xFFFF);
  jpeg_read_header(&J.Info, TRUE);
  ReadApp1(J.Info, D);
  JOCTET* Icc = nullptr;
  unsigned int IccSize = 0;
  if (jpeg_read_icc_profile(&J.Info, &Icc, &IccSize)) {
    D.Icc.assign(Icc, Icc + IccSize);
    free(Icc);
  }
  const bool Cmyk = J.Info.jpeg_color_space == JCS_CMYK || J.Info.jpeg_color_space == JCS_YCCK;
  D.Channels.Kind = J.Info.jpeg_color_space == JCS_GRAYSCALE ? ckGrey : ckColour;
  J.Info.out_color_space = Cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  CheckPictureSize(J.Info.image_width, J.Info.image_height);
  CheckPixelsForSize(J.Info.image_width, J.Info.image_height, Size, DensestJpeg(J.Info));
  if (Limits.JpegEighths) {
    // The DCT scaling: the picture is decoded at the scale from its coefficients.
    J.Info.scale_num = unsigned(Limits.JpegEighths(int(J.Info.image_width), int(J.Info.image_height), D.Orientation));
    J.Info.scale_denom = 8;
    jpeg_calc_output_dimensions(&J.Info);
  } else {
    J.Info.output_width = J.Info.image_width;
    J.Info.output_height = J.Info.image_height;
  }
  D.Width = int(J.Info.output_width);
  D.Height = int(J.Info.output_height);
  uint32_t* const Bits = Allocate(D.Width, D.Height);
  Pixels = Bits;
  jpeg_start_decompress(&J.Info);
  while (J.Info.output_scanline < J.Info.output_height) {
    JSAMPROW Row = reinterpret_cast<JSAMPROW>(Bits + size_t(J.Info.output_scanline) * D.Width);
    jpeg_read_scanlines(&J.Info, &Row, 1);
  }
  D.RowsRead = J.Errors.EofAtRow >= 0 ? J.Errors.EofAtRow : D.Height;
  D.Damage = J.Errors.Damage;
  return true;
}

}  // namespace

TDecoded DecodeJpeg(const uint8_t* Data, size_t Size, const TAllocatePixels& Allocate, const TDecodeLimits& Limits) {
  TDecompress J(Limits);
  TDecoded D;
  uint32_t* Pixels = nullptr;
  if (!DecodeSteps(J, Data, Size, Allocate, D, Pixels, Limits)) {
    const TJpegErrors& E = J.Errors;
    if (E.TooManyScans)
      throw EImageError("the progressive JPEG has more than the " + std::to_string(Limits.MaxScans) +
                        " scans a picture may take");
    if (!E.Damage.empty()) throw ECorruptImage(E.Damage);
    if (E.Mgr.msg_code == JERR_NO_BACKING_STORE) throw EImageError(DecoderMemoryRefusal("JPEG", Limits));
    if (E.Mgr.msg_code == JERR_OUT_OF_MEMORY) throw std::bad_alloc();
    if (D.Width == 0 && E.EofAtRow >= 0) throw EImageError("the JPEG file ends inside its headers");
    throw EImageError(std::string("the file is not a valid JPEG (") + E.Message + ")");
  }
  if (J.Info.out_color_space == JCS_CMYK) {
    // A CMYK profile, or none (the naive rule); an RGB profile beside CMYK data is no use.
    const bool CmykProfile = D.Icc.size() >= 20 && std::memcmp(D.Icc.data() + 16, "CMYK", 4) == 0;
    TSrgbConverter C = TSrgbConverter::FromCmyk(D.Icc.data(), CmykProfile ? D.Icc.size() : 0, J.Info.saw_Adobe_marker);
    for (int Y = 0; Y < D.RowsRead; ++Y) C.ConvertRow(Pixels + size_t(Y) * D.Width, size_t(D.Width));
    D.Icc.clear();  // the pixels are sRGB now, whatever was asked
  } else if (Limits.ToSrgb) {
    ApplyProfileToRows(D, Pixels, D.RowsRead, D.Width);
  }
  return D;
}

namespace {

// The destination: 64 KiB of output at a time into the sink.
struct TSinkDestination {
  jpeg_destination_mgr Mgr{};
  TByteSink* Sink = nullptr;
  JOCTET Buffer[1 << 16];
};

void Flush(j_compress_ptr Info, size_t Size) {
  auto* Dest = reinterpret_cast<TSinkDestination*>(Info->dest);
  TJpegErrors& E = ErrorsOf(reinterpret_cast<j_common_ptr>(Info));
  try {
    Dest->Sink->Write(Dest->Buffer, Size);
  } catch (...) {
    E.SinkFailure = std::current_exception();
    std::longjmp(E.Jump, 1);
  }
}

void InitDestination(j_compress_ptr Info) {
  auto* Dest = reinterpret_cast<TSinkDestination*>(Info->dest);
  Dest->Mgr.next_output_byte = Dest->Buffer;
  Dest->Mgr.free_in_buffer = sizeof Dest->Buffer;
}

boolean EmptyOutputBuffer(j_compress_ptr Info) {
  Flush(Info, sizeof TSinkDestination::Buffer);
  InitDestination(Info);
  return TRUE;
}

void TermDestination(j_compress_ptr Info) {
  auto* Dest = reinterpret_cast<TSinkDestination*>(Info->dest);
  Flush(Info, sizeof Dest->Buffer - Dest->Mgr.free_in_buffer);
}

struct TCompress {
  jpeg_compress_struct Info{};
  TJpegErrors Errors;
  TSinkDestination Dest;
  explicit TCompress(TByteSink& Sink) {
    InitErrors(Errors);
    Info.err = &Errors.Mgr;
    jpeg_create_compress(&Info);
    Dest.Sink = &Sink;
    Dest.Mgr.init_destination = InitDestination;
    Dest.Mgr.empty_output_buffer = EmptyOutputBuffer;
    Dest.Mgr.term_destination = TermDestination;
    Info.dest = &Dest.Mgr;
  }
  ~TCompress() { jpeg_destroy_compress(&Info); }
};

// Grey is written from a row of samples made here, colour from the picture's own rows.
bool EncodeSteps(TCompress& J, const TPictureView& Picture, int Quality, const TMetadata& Meta,
                 const std::vector<uint8_t>& Exif, std::vector<uint8_t>& GreyRow) {
  if (setjmp(J.Errors.Jump)) return false;
  const bool Grey = !GreyRow.empty();
  J.Info.image_width = JDIMENSION(Picture.Width);
  J.Info.image_height = JDIMENSION(Picture.Height);
  J.Info.input_components = Grey ? 1 : 4;
  J.Info.in_color_space = Grey ? JCS_GRAYSCALE : JCS_EXT_BGRX;
  jpeg_set_defaults(&J.Info);
  jpeg_set_quality(&J.Info, Quality, TRUE);
  jpeg_start_compress(&J.Info, TRUE);
  if (!Exif.empty()) WriteApp1(&J.Info, ExifSignature, sizeof ExifSignature, Exif.data(), Exif.size());
  if (!Meta.Xmp.empty())
    WriteApp1(&J.Info, XmpSignature, sizeof XmpSignature, reinterpret_cast<const uint8_t*>(Meta.Xmp.data()),
              Meta.Xmp.size());
  if (!Meta.Icc.empty()) jpeg_write_icc_profile(&J.Info, Meta.Icc.data(), unsigned(Meta.Icc.size()));
  while (J.Info.next_scanline < J.Info.image_height) {
    const uint32_t* Pixels = Picture.Row(int(J.Info.next_scanline));
    // The library reads the row and never writes it.
    JSAMPROW Row = reinterpret_cast<JSAMPROW>(const_cast<uint32_t*>(Pixels));
    if (Grey) {
      for (size_t X = 0; X < GreyRow.size(); ++X) GreyRow[X] = GreyOf(Pixels[X]);  // as in memory: laid over black
      Row = GreyRow.data();
    }
    jpeg_write_scanlines(&J.Info, &Row, 1);
  }
  jpeg_finish_compress(&J.Info);
  return true;
}

}  // namespace

void EncodeJpeg(const TPictureView& Picture, int Quality, TByteSink& Sink, const TMetadata& Meta,
                const TChannelPlan& Channels) {
  CheckPictureSize(Picture.Width, Picture.Height);
  if (Picture.Width > JPEG_MAX_DIMENSION || Picture.Height > JPEG_MAX_DIMENSION)
    throw EImageError("a JPEG holds at most " + std::to_string(JPEG_MAX_DIMENSION) + " pixels a side");
  // The block as APP1 holds it, after "Exif\0\0".
  const std::vector<uint8_t> Exif = ExifWithoutSignature(Meta.Exif);
  if (Exif.size() + sizeof ExifSignature > 65533 || Meta.Xmp.size() + sizeof XmpSignature > 65533)
    throw EImageError("the EXIF or XMP data is larger than a JPEG segment holds (64 KiB)");
  auto J = std::make_unique<TCompress>(Sink);
  std::vector<uint8_t> GreyRow(Channels.Form == cfGrey ? size_t(Picture.Width) : 0);
  if (!EncodeSteps(*J, Picture, Quality, Meta, Exif, GreyRow)) {
    if (J->Errors.SinkFailure) std::rethrow_exception(J->Errors.SinkFailure);
    throw EImageError(std::string("cannot encode the JPEG (") + J->Errors.Message + ")");
  }
}

}  // namespace pix32tool
