"""pix32.dask on a cluster of separate processes on loopback: a scheduler and two workers
started as a real cluster's are, one of them killed in the middle of a batch; and on the
local cluster a batch starts for itself."""
import os
import signal
import subprocess
import sys
import threading
import time

import numpy as np
import pytest

import pix32
import pix32.dask
from conftest import picture

distributed = pytest.importorskip("distributed")


def wait_for(condition, seconds, what):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            raise TimeoutError(what)
        time.sleep(0.01)


@pytest.fixture
def cluster(tmp_path):
    """The scheduler file and the two worker processes."""
    scheduler_file = tmp_path / "scheduler.json"
    common = ["--no-dashboard", "--host", "127.0.0.1"]
    started = [subprocess.Popen([sys.executable, "-m", "distributed.cli.dask_scheduler", "--port", "0",
                                 "--scheduler-file", str(scheduler_file), *common], stderr=subprocess.DEVNULL)]
    try:
        wait_for(scheduler_file.exists, 30, "the scheduler did not start")
        for name in ["a", "b"]:
            started.append(subprocess.Popen([sys.executable, "-m", "distributed.cli.dask_worker", "--scheduler-file",
                                             str(scheduler_file), "--nthreads", "1", "--no-nanny", "--name", name,
                                             *common], stderr=subprocess.DEVNULL))
        with distributed.Client(scheduler_file=str(scheduler_file), timeout=30) as client:
            client.wait_for_workers(2, timeout=30)
        yield scheduler_file, started[1:]
    finally:
        for process in reversed(started):
            process.kill()
            process.wait()


def make_inputs(folder, count, width, height):
    folder.mkdir()
    paths = []
    for i in range(count):
        path = folder / f"p{i:03}.png"
        pix32.write(path, picture(width, height, seed=i))
        os.utime(path, ns=(1_000_000_000, 1_000_000_000))
        paths.append(str(path))
    return paths


def test_a_worker_killed_mid_batch_loses_no_file(tmp_path, cluster):
    scheduler_file, workers = cluster
    paths = make_inputs(tmp_path / "in", 60, 480, 360)
    out = tmp_path / "out"
    out.mkdir()
    outcome = {}
    with distributed.Client(scheduler_file=str(scheduler_file)) as client:
        batch = threading.Thread(target=lambda: outcome.update(report=pix32.dask.resize_files(
            paths, out, (240, 180), client=client, kernel="lanczos", chunk_bytes=0)))
        batch.start()
        wait_for(lambda: len(os.listdir(out)) >= 6, 60, "no output appeared")
        workers[0].send_signal(signal.SIGKILL)
        before_kill = {name: os.stat(out / name) for name in os.listdir(out)}
        batch.join(120)
    assert len(before_kill) < len(paths), "the batch ended before the kill: it needs more work"
    report = outcome["report"]
    assert not report.failed
    assert sorted(p for p, _ in report.written) == paths and not report.skipped
    assert sorted(os.listdir(out)) == [os.path.basename(p) for p in paths]
    # What was written before the kill stays as it was: no output is written twice.
    for name, stat in before_kill.items():
        after = os.stat(out / name)
        assert (after.st_ino, after.st_mtime_ns) == (stat.st_ino, stat.st_mtime_ns), name
    for source in paths[::7]:
        assert np.array_equal(pix32.read(out / os.path.basename(source)),
                              pix32.resize(pix32.read(source), (240, 180), kernel="lanczos"))


def test_the_current_client_is_taken(tmp_path, cluster):
    scheduler_file, _ = cluster
    paths = make_inputs(tmp_path / "in", 4, 20, 20)
    with distributed.Client(scheduler_file=str(scheduler_file)) as client:
        with distributed.get_task_stream(client) as stream:
            report = pix32.dask.resize_files(paths, tmp_path, (10, 10), name="{stem}.small.{ext}", chunk_bytes=0)
        workers = set(client.scheduler_info()["workers"])
    assert len(report.written) == 4
    assert len(stream.data) == 4 and {t["worker"] for t in stream.data} <= workers


def test_without_a_client_a_local_cluster_serves_the_batch(tmp_path):
    with pytest.raises(ValueError):
        distributed.get_client()
    paths = make_inputs(tmp_path / "in", 3, 20, 20)
    report = pix32.dask.resize_files(paths, tmp_path, (10, 10), name="{stem}.small.{ext}", chunk_bytes=0)
    assert sorted(p for p, _ in report.written) == paths
