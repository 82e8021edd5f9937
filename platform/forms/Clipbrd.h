// The clipboard.
#pragma once

#include "../graphics/PublicApi.h"

#include <string>

namespace PIX32_API vcl {

class TBitmap;

class TClipboard {
 public:
  // Puts a copy of the bitmap on the clipboard as a picture: a pf32bit bitmap with
  // AlphaFormat afDefined keeps its premultiplied alpha, any other is copied opaque.
  void Assign(TBitmap* Source);
  // True when the clipboard holds a picture.
  bool HasPicture() const;
  const std::string AsText() const;
  void SetAsText(const std::string& Value);
};

// The one clipboard of the application.
TClipboard* Clipboard();

}  // namespace vcl
