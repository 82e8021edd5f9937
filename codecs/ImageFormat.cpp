/*
 * Maps names, file names and leading bytes to a picture format, and formats back to the words used
 * in messages. Names and extensions meet in one lookup, so both accept the same spellings. For a
 * file on disk the content is tried first and the name is the fallback, so a PNG saved as x.jpg
 * counts as PNG.
 */
#include "ImageFormat.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "MoreCodecs.h"

namespace pix32tool {

std::optional<TImageFormat> FormatFromName(std::string_view Name) {
  std::string Lower(Name);
  // Folds ASCII letters by hand, so the result does not depend on the locale.
  for (char& C : Lower)
    if (C >= 'A' && C <= 'Z') C = char(C - 'A' + 'a');
  if (Lower == "bmp") return ifBmp;
  if (Lower == "png") return ifPng;
  if (Lower == "jpg" || Lower == "jpeg") return ifJpeg;
  if (Lower == "webp") return ifWebp;
  if (Lower == "gif") return ifGif;
  if (Lower == "tif" || Lower == "tiff") return ifTiff;
  return std::nullopt;
}

std::optional<TImageFormat> FormatFromExtension(std::string_view Path) {
  // The directory part goes first, so that the dot in a.png/x is not taken for an extension.
  const size_t Slash = Path.find_last_of('/');
  const std::string_view Base = Slash == std::string_view::npos ? Path : Path.substr(Slash + 1);
  const size_t Dot = Base.find_last_of('.');
  // A leading dot names a hidden file, not an extension.
  if (Dot == std::string_view::npos || Dot == 0) return std::nullopt;
  return FormatFromName(Base.substr(Dot + 1));
}

std::optional<TImageFormat> FormatFromContent(const uint8_t* Data, size_t Size) {
  // The length test comes before the compare, so short or empty data matches nothing. Magic ends
  // at its first zero byte, so a signature containing one cannot be tested this way.
  const auto Starts = [&](size_t At, const char* Magic) {
    const size_t N = std::strlen(Magic);
    return Size >= At + N && std::memcmp(Data + At, Magic, N) == 0;
  };
  if (Starts(0, "\x89PNG\r\n\x1a\n")) return ifPng;
  if (Starts(0, "\xFF\xD8\xFF")) return ifJpeg;
  // Bytes 4 to 7 hold the RIFF length and are skipped; this test needs 12 bytes.
  if (Starts(0, "RIFF") && Starts(8, "WEBP")) return ifWebp;
  if (Starts(0, "BM")) return ifBmp;
  if (const auto More = MoreFormatFromContent(Data, Size)) return *More == mfGif ? ifGif : ifTiff;
  return std::nullopt;
}

std::optional<TImageFormat> FormatOfFile(const std::string& Path) {
  struct stat Info {};
  // O_NONBLOCK keeps the open from waiting if the path becomes a FIFO after the stat.
  const int Fd = ::stat(Path.c_str(), &Info) == 0 && S_ISREG(Info.st_mode)
                     ? ::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)
                     : -1;
  if (Fd >= 0) {
    uint8_t Head[16];
    const ssize_t N = ::pread(Fd, Head, sizeof Head, 0);
    ::close(Fd);
    // An empty file (0) or a failed read (-1) falls through to the name.
    if (N > 0)
      if (const auto Format = FormatFromContent(Head, size_t(N))) return Format;
  }
  return FormatFromExtension(Path);
}

const char* FormatExtension(TImageFormat Format) {
  switch (Format) {
    case ifBmp: return "bmp";
    case ifPng: return "png";
    case ifJpeg: return "jpg";
    case ifWebp: return "webp";
    case ifGif: return "gif";
    case ifTiff: return "tif";
  }
  return "bmp";
}

const char* SupportedFormats() { return "bmp, png, jpg (jpeg) and webp"; }
const char* ReadableFormats() { return "bmp, png, jpg (jpeg), webp, gif and tif (tiff)"; }

// Lists the exceptions, so a format added to the enum counts as writable until named here;
// SupportedFormats must agree.
bool IsWritable(TImageFormat Format) { return Format != ifGif && Format != ifTiff; }

TImageFormat WritableFormatFor(TImageFormat Format) { return IsWritable(Format) ? Format : ifPng; }

std::string ReadOnlyRefusal(TImageFormat Format) {
  return std::string(FormatExtension(Format)) + " is read but not written; write one of " + SupportedFormats();
}

}  // namespace pix32tool
