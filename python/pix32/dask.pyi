from os import PathLike
from typing import Any, Iterable, Sequence

import dask.array
import distributed

_Path = str | PathLike[str]

class Report:
    written: list[tuple[str, str]]
    skipped: list[tuple[str, str]]
    failed: list[tuple[str, str]]
    seconds: float
    @property
    def files_per_second(self) -> float: ...

def resize_files(paths: Iterable[_Path], out_dir: _Path, size: Sequence[int] | str, *,
                 client: distributed.Client | None = None, name: str = "{stem}.{ext}", fit: str | None = None,
                 format: str | None = None, chunk_bytes: int = ..., upright: bool = True, to_srgb: bool = True,
                 exact: bool = False, **options: Any) -> Report: ...
def resize_array(frames: dask.array.Array, size: Sequence[int], **options: Any) -> dask.array.Array: ...
