// The pieces of module Pix32 in one include: value types, base classes, the bitmap object
// with its backends, the gamma tables, and the resampler objects a bitmap carries.
#pragma once

#include "Pix32_Config.h"

#include "Pix32_Backends.h"
#include "Pix32_Backends_Generic.h"
#include "Pix32_Backends_VCL.h"
#include "Pix32_Bitmap.h"
#include "Pix32_Exchange.h"
#include "Pix32_Gamma.h"
#include "Pix32_Persistent.h"
#include "Pix32_Resamplers.h"
#include "Pix32_Types.h"
