from os import PathLike
from typing import Literal, Mapping, Sequence, TypedDict

import numpy as np
import numpy.typing as npt

_Path = str | bytes | PathLike[str] | PathLike[bytes]
_Pixels = npt.NDArray[np.uint8]
_Order = Literal["RGBA", "BGRA"]
_Alpha = Literal["premultiplied", "straight"]
_Resampler = Literal["nearest", "linear", "draft", "kernel"]
_Mode = Literal["dynamic", "table-nearest", "table-linear"]
_Fit = Literal["inside", "cover", "shrink", "exact"]
_Format = Literal["bmp", "png", "jpg", "jpeg", "webp"]

__version__: str

class KernelParam(TypedDict):
    default: float
    min: float
    max: float

class Kernel(TypedDict):
    name: str
    class_name: str
    width: float
    params: dict[str, KernelParam]

def resize(a: npt.ArrayLike, size: Sequence[int], *, resampler: _Resampler | None = None, kernel: str | None = None,
           params: Mapping[str, float] | None = None, mode: _Mode | None = None, table_size: int | None = None,
           alpha: _Alpha = "premultiplied", order: _Order = "RGBA", threads: int = 1,
           out: _Pixels | None = None) -> _Pixels: ...
def read(path: _Path, *, order: _Order = "RGBA", alpha: _Alpha = "premultiplied", upright: bool = True,
         to_srgb: bool = True) -> _Pixels: ...
def write(path: _Path, a: npt.ArrayLike, *, quality: int = 90, lossless: bool = False, format: _Format | None = None,
          order: _Order = "RGBA", alpha: _Alpha = "premultiplied") -> None: ...
def thumbnail(path: _Path, size: Sequence[int] | str, *, fit: _Fit | None = None, exact: bool = False,
              order: _Order = "RGBA", alpha: _Alpha = "premultiplied", upright: bool = True, to_srgb: bool = True,
              resampler: _Resampler | None = None, kernel: str | None = None,
              params: Mapping[str, float] | None = None, mode: _Mode | None = None, table_size: int | None = None,
              threads: int = 1) -> _Pixels: ...
def target_size(size: Sequence[int] | str, source_size: Sequence[int], fit: _Fit | None = None) -> tuple[int, int]: ...
def format_of(path: _Path) -> Literal["bmp", "png", "jpg", "webp"] | None: ...
def kernels() -> list[Kernel]: ...
def version() -> str: ...
