// The resize of the preview program, shared with the command-line tool: a platform bitmap
// copied into a 32-bit bitmap, drawn stretched into a second one of the target size with
// the chosen resampler, and copied back into another platform bitmap.
#pragma once

#include <memory>

#include "Pix32_Resamplers.h"
#include "graphics/Graphics.h"

namespace pix32 {
class TBitmap32;
}
namespace vcl {
class TBmpFileReader;
}

// Draws the source rectangle (SrcX, SrcY, SrcCX, SrcCY) of SrcBmp - Left, Top, Right,
// Bottom, right and bottom exclusive - stretched into a DstCX x DstCY image that replaces
// DstBmp's, as a 32-bit bitmap with AlphaFormat afDefined. ResizeFlag chooses the linear
// resampler, otherwise the nearest one. Pixels keep their form: premultiplied bytes stay
// premultiplied. Alpha says how the source's colours relate to its alpha, and so which
// arithmetic the kernel resample of reductions uses: the loaded pictures are premultiplied,
// acStraight keeps the straight-alpha arithmetic reachable. SrcBmp's AlphaFormat becomes
// afDefined. Nothing is caught; on an error DstBmp may be left part-way.
void ResizeBitmap(vcl::TBitmap* SrcBmp, vcl::TBitmap* DstBmp, int SrcX, int SrcY, int SrcCX, int SrcCY, int DstCX,
                  int DstCY, bool ResizeFlag, pix32::TAlphaConvention Alpha = pix32::acPremultiplied);

// The same resize with the given resampler, which the source bitmap adopts (nil keeps its
// nearest one). ResizeBitmap is this with a linear resampler when ResizeFlag is set.
void ResizeBitmapWith(vcl::TBitmap* SrcBmp, vcl::TBitmap* DstBmp, int SrcX, int SrcY, int SrcCX, int SrcCY, int DstCX,
                      int DstCY, std::unique_ptr<pix32::TCustomResampler> Resampler,
                      pix32::TAlphaConvention Alpha = pix32::acPremultiplied);

// The steps of ResizeBitmap for a caller that holds each picture once (the command-line
// tool): LoadResizeSource fills Target with the pixels that LoadFromFile into a TBitmap with
// AlphaFormat afDefined and the copy into a 32-bit bitmap give, rows going from the file
// into Target through one row buffer; DrawResized sizes Dst to DstCX x DstCY and draws the
// source rectangle of Src into it, Src adopting Resampler first (nil keeps its resampler)
// and Alpha, as ResizeBitmapWith does.
void LoadResizeSource(vcl::TBmpFileReader& Reader, pix32::TBitmap32* Target);
void DrawResized(pix32::TBitmap32* Src, pix32::TBitmap32* Dst, int SrcX, int SrcY, int SrcCX, int SrcCY, int DstCX,
                 int DstCY, std::unique_ptr<pix32::TCustomResampler> Resampler,
                 pix32::TAlphaConvention Alpha = pix32::acPremultiplied);
