# SPDX-License-Identifier: MIT
"""The cluster a call runs on: the client given, or a local cluster started and stopped for the call;
and the check that every worker has this package in this version."""

import contextlib
import os
import weakref

from .._version import __version__

# What a worker evaluates to say its version: a builtin and a text, which any worker can unpickle,
# even one without quirn.
_VERSION_PROBE = ("__import__('quirn').__version__ "
                  "if __import__('importlib.util').util.find_spec('quirn') else None")


class VersionMismatch(RuntimeError):
    """Workers that lack the package quirn, or have another version of it than the client."""


def mismatch_message(shown):
    return f"quirn {__version__} here, but {shown}: install quirn {__version__} on every worker"


def usable_cores():
    return len(os.sched_getaffinity(0))


# The clients whose workers were found right. A worker that joins later is checked by every task it runs
# (tasks.check_version), so the round trip to every worker is made once per client, not once per call.
_checked_clients = weakref.WeakSet()


def check_worker_versions(client):
    """Raises VersionMismatch unless every worker has quirn in the client's version."""
    versions = client.run(eval, _VERSION_PROBE)
    wrong = {worker: version for worker, version in versions.items() if version != __version__}
    if not versions:
        raise VersionMismatch("the cluster has no workers")
    if wrong:
        shown = ", ".join(f"{worker} has {'no quirn' if version is None else 'quirn ' + version}"
                          for worker, version in sorted(wrong.items()))
        raise VersionMismatch(mismatch_message(shown))


@contextlib.contextmanager
def cluster_client(client, workers=None):
    """The client to run on, its workers' versions checked: the one given, or one on a local cluster of
    `workers` processes (default: the cores this process may use) on this machine, only for the call."""
    if client is not None:
        if client not in _checked_clients:
            check_worker_versions(client)
            _checked_clients.add(client)
        yield client
        return
    from distributed import Client  # pylint: disable=import-outside-toplevel
    with local_cluster(workers or usable_cores()) as cluster, Client(cluster) as local:
        check_worker_versions(local)
        yield local


# Every server of a local cluster on the loopback only. Without a dashboard address the scheduler's HTTP
# server (which also serves its health and metrics) takes port 8787 on every interface, and each
# worker's a port on every interface, so the addresses are given.
LOOPBACK = "127.0.0.1"
LOOPBACK_ANY_PORT = "127.0.0.1:0"


def local_cluster(workers):
    """A cluster of `workers` processes of one thread each on this machine, reachable only from it."""
    # Imported here, so that the package works without the cluster's engine until it is asked for.
    from distributed import LocalCluster  # pylint: disable=import-outside-toplevel
    return LocalCluster(n_workers=workers, threads_per_worker=1, processes=True, host=LOOPBACK,
                        dashboard_address=LOOPBACK_ANY_PORT, worker_dashboard_address=LOOPBACK_ANY_PORT)
