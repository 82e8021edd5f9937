"""Pix32 on a Dask cluster: batches of picture files, and dask arrays of frames.

resize_files(paths, out_dir, size, ...) resizes files on the workers of a distributed
cluster, one task per file (small files in chunks), and returns a Report. A worker reads its
input and writes its output itself, so every worker must see the paths (a shared or network
filesystem on a real cluster). Each output appears whole or not at all; a file that fails is
reported with its reason, and a task whose worker dies is run again by another. A re-run
skips an output that exists and is newer than its input.

On a real cluster, start a scheduler and workers on the machines (one thread each: a
resize is one thread's work)

    dask scheduler --scheduler-file /shared/scheduler.json
    dask worker --scheduler-file /shared/scheduler.json --nthreads 1 --nworkers 8

and give resize_files a client of it: distributed.Client(scheduler_file="/shared/scheduler.json").

resize_array(frames, size, ...) resizes a dask array of N x H x W x 4 uint8 frames, lazily.
"""
import dataclasses
import os
import tempfile
import time

import numpy as np

import pix32

_WRITE_OPTIONS = ("quality", "lossless")
_FORMATS = ("bmp", "png", "jpg", "jpeg", "webp")


@dataclasses.dataclass
class Report:
    """What a batch did: inputs and outputs written (by this batch), inputs whose outputs
    were already complete and newer, inputs that failed with their reasons, and the time."""
    written: list = dataclasses.field(default_factory=list)  # (input, output)
    skipped: list = dataclasses.field(default_factory=list)  # (input, output)
    failed: list = dataclasses.field(default_factory=list)  # (input, reason)
    seconds: float = 0.0

    @property
    def files_per_second(self):
        done = len(self.written) + len(self.skipped)
        return done / self.seconds if self.seconds > 0 else 0.0


def _output_name(pattern, path, ext, width="?", height="?"):
    stem = os.path.splitext(os.path.basename(path))[0]
    try:
        return pattern.format(stem=stem, ext=ext, w=width, h=height)
    except (KeyError, IndexError, ValueError) as error:
        raise ValueError(f"name '{pattern}' is not a pattern of {{stem}}, {{ext}}, {{w}} and {{h}}") from error


def _read_for_size(path, job):
    """The picture at path as the batch reads it, and the size it is resized to."""
    alpha, order = job["resize"].get("alpha", "premultiplied"), job["resize"].get("order", "RGBA")
    return pix32._pix32._read_for_size(path, job["size"], job["fit"], order=order, alpha=alpha, **job["read"])


def _resize_file(path, job):
    """One file of a batch, on a worker: ("written" | "skipped", input, output) or
    ("failed", input, reason)."""
    try:
        source_time = os.stat(path).st_mtime_ns
        ext = job["format"] or pix32.format_of(path)
        if ext is None:
            raise ValueError(f"cannot read '{path}': not a picture in a supported format")
        picture = size = None
        if "{w}" in job["name"] or "{h}" in job["name"]:
            picture, size = _read_for_size(path, job)
        output = os.path.join(job["out_dir"], _output_name(job["name"], path, ext, *(size or ("?", "?"))))
        try:
            done = os.stat(output)
        except FileNotFoundError:
            done = None
        # Outputs appear only whole, so one newer than its input is complete. One that this
        # batch wrote (a task run again after its worker died) counts as written, once.
        if done is not None and done.st_size > 0 and done.st_mtime_ns > source_time:
            return ("written" if done.st_mtime_ns >= job["start_ns"] else "skipped", path, output)
        if picture is None:
            picture, size = _read_for_size(path, job)
        # Read, resized and written in the one form the options name.
        form = {k: job["resize"][k] for k in ("alpha", "order") if k in job["resize"]}
        pix32.write(output, pix32.resize(picture, size, **job["resize"]), format=ext, **form, **job["write"])
        return ("written", path, output)
    except Exception as error:  # one file's failure, whatever it is, is that file's alone
        return ("failed", path, str(error) or type(error).__name__)


def _resize_chunk(paths, job):
    return [_resize_file(path, job) for path in paths]


def _check_names(paths, pattern, format):
    """Refuses two inputs whose outputs would have one name, where the names are known before
    the files are read: the pattern has no {w} or {h}, and no {ext} unless format is given."""
    if any(field in pattern for field in ("{w}", "{h}")) or ("{ext}" in pattern and format is None):
        return
    seen = {}
    for path in paths:
        output = _output_name(pattern, path, format or "")
        if output in seen:
            raise ValueError(f"inputs '{seen[output]}' and '{path}' would both be written as '{output}'")
        seen[output] = path


def _drop_shared_outputs(report):
    """Inputs that the workers found to share an output name are failures, all of them: the
    file holds one of theirs, and which one depends on the order the tasks ran in."""
    sources = {}
    for source, output in report.written + report.skipped:
        sources.setdefault(output, []).append(source)
    for listed in ("written", "skipped"):
        kept = []
        for source, output in getattr(report, listed):
            if len(sources[output]) == 1:
                kept.append((source, output))
            else:
                others = ", ".join(f"'{s}'" for s in sources[output] if s != source)
                report.failed.append((source, f"its output '{output}' is also that of {others}"))
        setattr(report, listed, kept)


def _folder_time(folder):
    """Now, by the clock that stamps files in folder (the kernel's coarse one, which may lag
    time.time_ns() by a tick)."""
    with tempfile.TemporaryFile(dir=folder) as probe:
        return os.fstat(probe.fileno()).st_mtime_ns


def _batch_start(folder):
    """The first tick of folder's clock after every file written before the call: an output
    stamped at or after it was written by this batch. The clock advances in steps of a few
    milliseconds, so the wait is at most one step."""
    before = _folder_time(folder)
    while (start := _folder_time(folder)) <= before:
        time.sleep(0.001)
    return start


def _chunks(paths, chunk_bytes):
    """Files in order, gathered into chunks of at least chunk_bytes (a large file alone)."""
    chunk, size = [], 0
    for path in paths:
        try:
            size += os.stat(path).st_size
        except OSError:
            size += chunk_bytes  # its own task, which reports why
        chunk.append(path)
        if size >= chunk_bytes:
            yield chunk
            chunk, size = [], 0
    if chunk:
        yield chunk


def _client_for(client, tasks):
    """The client given, else the current one, else a new one on a local cluster of one
    worker process per core (no more than there are tasks); the second value is what to
    close afterwards."""
    import distributed

    if client is not None:
        return client, None
    try:
        return distributed.get_client(), None
    except ValueError:
        workers = max(1, min(os.cpu_count() or 1, tasks))
        cluster = distributed.LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                                           dashboard_address=None)
        made = distributed.Client(cluster)
        return made, (made, cluster)


def resize_files(paths, out_dir, size, *, client=None, name="{stem}.{ext}", fit=None, format=None, chunk_bytes=1 << 20,
                 upright=True, to_srgb=True, exact=False, **options):
    """Resize the picture files paths into out_dir on a Dask cluster; returns a Report.

    size and fit are those of pix32.thumbnail: a (width, height) box met as fit says
    ("inside" by default, "cover", "shrink", "exact") or a geometry string ("256x", "50%",
    ...). name makes each output's file name from {stem} (the input's name without its
    extension), {ext} (the output format's extension), {w} and {h} (the result's size); format
    ("bmp", "png", "jpg", "webp") is the outputs' format, by default each input's own.
    upright, to_srgb and exact are those of pix32.thumbnail: by default each picture is turned
    upright by its EXIF orientation and converted to sRGB by its ICC profile, as pix32-resize
    does, size applies to the upright picture, and a large JPEG is decoded at a DCT scale
    first unless exact=True. quality and lossless go to pix32.write, the other
    options (resampler, kernel, params, alpha, ...) to pix32.resize.

    client is a distributed.Client; without one the current client is taken, or a local
    cluster is started for the batch (a worker process per core) and closed after it. Files
    smaller than chunk_bytes are gathered into tasks of about that many bytes, so that small
    files do not cost one task each; chunk_bytes=0 makes one task per file. The caller sees
    out_dir too: it is checked, and its clock read, before the tasks start.
    """
    import distributed

    start = time.perf_counter()
    paths = [os.fspath(p) for p in paths]
    out_dir = os.fspath(out_dir)
    if not os.path.isdir(out_dir):
        raise FileNotFoundError(f"the output folder '{out_dir}' does not exist")
    _output_name(name, "x", "png")  # a bad pattern is refused before any work
    if format is not None and format.lower() not in _FORMATS:
        raise ValueError(f"unknown format '{format}', expected bmp, png, jpg (jpeg) or webp")
    write = {k: options.pop(k) for k in _WRITE_OPTIONS if k in options}
    job = {"out_dir": out_dir, "size": size, "fit": fit, "name": name, "format": format, "write": write,
           "read": {"upright": bool(upright), "to_srgb": bool(to_srgb), "exact": bool(exact)}, "resize": options,
           "start_ns": _batch_start(out_dir)}
    # The options are checked here once, rather than failing every file on the workers.
    pix32.target_size(size, (100, 100), fit)
    pix32.resize(np.zeros((1, 1, 4), np.uint8), (1, 1), **options)

    _check_names(paths, name, format)
    chunks = list(_chunks(paths, chunk_bytes))
    report = Report()
    if not chunks:
        return report
    client, close = _client_for(client, len(chunks))
    try:
        futures = {client.submit(_resize_chunk, chunk, job, pure=False): chunk for chunk in chunks}
        for future in distributed.as_completed(futures):
            try:
                results = future.result()
            except Exception as error:  # the task itself failed: its worker died too often, ...
                results = [("failed", path, f"{type(error).__name__}: {error}") for path in futures[future]]
            for status, path, detail in results:
                getattr(report, status).append((path, detail))
    finally:
        if close is not None:
            close[0].close()
            close[1].close()
    _drop_shared_outputs(report)
    report.seconds = time.perf_counter() - start
    return report


def _resize_frames(block, size, options):
    out = np.empty((block.shape[0], size[1], size[0], 4), np.uint8)
    for i, frame in enumerate(block):
        pix32.resize(frame, size, out=out[i], **options)
    return out


def resize_array(frames, size, **options):
    """The dask array frames (N x H x W x 4 uint8) with every frame resized to size =
    (width, height) by pix32.resize with options; lazy, chunked along N as frames is."""
    import dask.array as da

    if frames.ndim != 4 or frames.shape[3] != 4 or frames.dtype != np.uint8:
        raise ValueError(f"frames has shape {frames.shape} and dtype {frames.dtype}, expected N x H x W x 4 uint8")
    width, height = size
    frames = frames.rechunk({1: -1, 2: -1, 3: -1})
    return da.map_blocks(_resize_frames, frames, size=(width, height), options=options, dtype=np.uint8,
                         chunks=(frames.chunks[0], (height,), (width,), (4,)))
