"""pix32.dask on a local cluster of two worker processes."""
import os

import numpy as np
import pytest

import pix32
import pix32.dask
from conftest import picture

da = pytest.importorskip("dask.array")
distributed = pytest.importorskip("distributed")


@pytest.fixture(scope="module")
def client():
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster:
        with distributed.Client(cluster) as made:
            yield made


def make_inputs(folder, count):
    """Pictures in each format with modification times in the past, so that outputs written
    now are newer on any filesystem clock."""
    folder.mkdir()
    paths = []
    for i in range(count):
        path = folder / f"p{i:02}.{['png', 'webp', 'bmp'][i % 3]}"
        pix32.write(path, picture(40 + i, 30 + i, seed=i), lossless=True)
        os.utime(path, ns=(1_000_000_000, 1_000_000_000))
        paths.append(path)
    return paths


def test_batch_writes_every_file_and_reports_failures(tmp_path, client):
    paths = make_inputs(tmp_path / "in", 9)
    (tmp_path / "in" / "broken.png").write_bytes(b"\x89PNG\r\n\x1a\nnot really")
    bad = [tmp_path / "in" / "broken.png", tmp_path / "in" / "missing.png"]
    out = tmp_path / "out"
    out.mkdir()
    report = pix32.dask.resize_files(paths + bad, out, (16, 16), client=client, name="{stem}_{w}x{h}.{ext}",
                                     kernel="lanczos", chunk_bytes=0, lossless=True)
    assert sorted(p for p, _ in report.failed) == sorted(map(str, bad))
    assert "FileNotFoundError" not in dict(report.failed)[str(bad[1])]
    assert "No such file" in dict(report.failed)[str(bad[1])]
    assert len(report.written) == 9 and not report.skipped and report.seconds > 0
    for source, output in report.written:
        expected = pix32.thumbnail(source, (16, 16), kernel="lanczos")
        stem, ext = os.path.basename(source).rsplit(".", 1)
        assert output == str(out / f"{stem}_{expected.shape[1]}x{expected.shape[0]}.{ext}")
        assert np.array_equal(pix32.read(output), expected)
    assert sorted(os.listdir(out)) == sorted(os.path.basename(o) for _, o in report.written)


@pytest.mark.parametrize("form", [{"alpha": "straight"}, {"order": "BGRA"}])
def test_batch_reads_resizes_and_writes_in_the_form_it_is_given(tmp_path, client, form):
    paths = make_inputs(tmp_path / "in", 2)
    out = tmp_path / "out"
    out.mkdir()
    report = pix32.dask.resize_files(paths, out, (16, 16), client=client, format="png", **form)
    assert not report.failed, report.failed
    for source, output in report.written:
        expected = tmp_path / "expected.png"
        pix32.write(expected, pix32.thumbnail(source, (16, 16), **form), **form)
        assert np.array_equal(pix32.read(output), pix32.read(expected))


def test_rerun_skips_complete_outputs_and_redoes_newer_inputs(tmp_path, client):
    paths = make_inputs(tmp_path / "in", 6)
    out = tmp_path / "out"
    out.mkdir()
    first = pix32.dask.resize_files(paths, out, "50%", client=client, format="png")
    assert len(first.written) == 6 and not first.failed
    times = {o: os.stat(o).st_mtime_ns for _, o in first.written}
    # Changed after its output was made. The file clock is coarse (a few milliseconds), so "now"
    # may equal the output's time: the change is dated a second after the newest output.
    later = max(times.values()) + 1_000_000_000
    os.utime(paths[2], ns=(later, later))
    os.remove(out / "p04.png")
    second = pix32.dask.resize_files(paths, out, "50%", client=client, format="png")
    assert sorted(o for _, o in second.written) == [str(out / "p02.png"), str(out / "p04.png")]
    assert len(second.skipped) == 4 and not second.failed
    for _, output in second.skipped:
        assert os.stat(output).st_mtime_ns == times[output]


def test_small_files_share_tasks(tmp_path, client):
    paths = make_inputs(tmp_path / "in", 7)
    out = tmp_path / "out"
    out.mkdir()
    report = pix32.dask.resize_files(paths, out, (8, 8), client=client, fit="exact", format="bmp",
                                     chunk_bytes=1 << 30)
    assert len(report.written) == 7
    assert all(pix32.read(o).shape == (8, 8, 4) for _, o in report.written)


def test_inputs_that_share_an_output_name(tmp_path, client):
    paths = make_inputs(tmp_path / "in", 4)  # p00.png p01.webp p02.bmp p03.png
    with pytest.raises(ValueError, match="inputs '.*p00.png' and '.*p03.png' would both be written as 'p.png'"):
        pix32.dask.resize_files([paths[0], paths[3]], tmp_path, (8, 8), client=client, name="p.png")
    # Known only once the files are read: neither input has an output of its own.
    report = pix32.dask.resize_files(paths[:2], tmp_path, (8, 8), client=client, name="same_{w}.png", fit="exact",
                                     format="png")
    shared = tmp_path / "same_8.png"
    assert not report.written and sorted(report.failed) == [
        (str(paths[0]), f"its output '{shared}' is also that of '{paths[1]}'"),
        (str(paths[1]), f"its output '{shared}' is also that of '{paths[0]}'")]


def test_options_are_checked_before_any_task(tmp_path, client):
    with pytest.raises(ValueError, match="unknown kernel"):
        pix32.dask.resize_files([], tmp_path, (8, 8), client=client, kernel="nope")
    with pytest.raises(ValueError, match="is not a pattern"):
        pix32.dask.resize_files([], tmp_path, (8, 8), client=client, name="{name}.png")
    with pytest.raises(FileNotFoundError):
        pix32.dask.resize_files([], tmp_path / "nowhere", (8, 8), client=client)


def test_resize_array_frame_by_frame(client):
    frames = np.stack([picture(30, 20, seed=s) for s in range(5)])
    lazy = pix32.dask.resize_array(da.from_array(frames, chunks=(2, 10, 30, 4)), (12, 9), resampler="kernel",
                                   alpha="straight")
    assert lazy.shape == (5, 9, 12, 4) and lazy.dtype == np.uint8
    got = lazy.compute()
    for frame, small in zip(frames, got):
        assert np.array_equal(small, pix32.resize(frame, (12, 9), resampler="kernel", alpha="straight"))
    with pytest.raises(ValueError, match="expected N x H x W x 4 uint8"):
        pix32.dask.resize_array(da.zeros((2, 3, 4), dtype=np.uint8), (1, 1))
