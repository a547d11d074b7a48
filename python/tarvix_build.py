"""The build backend of pyproject.toml (PEP 517), standard library only.

A wheel of the Python package tarvix with the shared library inside it:
tarvix/__init__.py (from python/tarvix/__init__.py.in, loading the
libtarvix.so.1 beside it), tarvix/__main__.py and tarvix/libtarvix.so.1.
The library is built with CMake in a temporary folder, or taken from the
build folder named by the environment variable TARVIX_BUILD_DIR or the
config setting build-dir (pip install -C build-dir=build .).  No package
beyond Python itself is needed, so `pip install .` works offline, in a
fresh virtual environment, with or without build isolation.
"""

import base64
import hashlib
import io
import os
import re
import shutil
import subprocess
import sys
import sysconfig
import tarfile
import tempfile
import zipfile

_SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
_NAME = "tarvix"
_SUMMARY = "Demangles C++ link names with libtarvix"


def _version():
    """The version of include/tarvix.h, which the library's build takes too."""
    with open(os.path.join(_SOURCE, "include", "tarvix.h"), encoding="utf-8") as f:
        header = f.read()
    parts = [re.search(r"^#define TARVIX_VERSION_%s (\d+)$" % p, header, re.M).group(1)
             for p in ("MAJOR", "MINOR", "PATCH")]
    return ".".join(parts)


def _metadata(version):
    return ("Metadata-Version: 2.1\nName: %s\nVersion: %s\nSummary: %s\nRequires-Python: >=3.6\n"
            % (_NAME, version, _SUMMARY))


def _built_library(config_settings, scratch):
    """The path of a built libtarvix.so.1: from the build folder named, or
    built here into scratch."""
    build = (config_settings or {}).get("build-dir") or os.environ.get("TARVIX_BUILD_DIR")
    if not build:
        build = os.path.join(scratch, "build")
        # The compiler's output goes to standard error, as pip shows it.
        subprocess.check_call(["cmake", "-S", _SOURCE, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                               "-DTARVIX_TESTS=OFF", "-DTARVIX_INSTALL=OFF"], stdout=sys.stderr)
        jobs = [] if "CMAKE_BUILD_PARALLEL_LEVEL" in os.environ else ["-j", str(os.cpu_count() or 1)]
        subprocess.check_call(["cmake", "--build", build, "--target", "tarvix"] + jobs, stdout=sys.stderr)
    library = os.path.join(os.path.abspath(build), "libtarvix.so.1")
    if not os.path.exists(library):
        raise RuntimeError("no libtarvix.so.1 in %s" % build)
    return library


def _record_line(path, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return "%s,sha256=%s,%d\n" % (path, digest, len(data))


def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    version = _version()
    # Any Python 3 (ctypes, no extension module), this platform's library.
    tag = "py3-none-" + re.sub(r"[-.]", "_", sysconfig.get_platform())
    dist_info = "%s-%s.dist-info" % (_NAME, version)
    scratch = tempfile.mkdtemp(prefix="tarvix-wheel-")
    try:
        with open(_built_library(config_settings, scratch), "rb") as f:
            library = f.read()
        with open(os.path.join(_SOURCE, "python", "tarvix", "__init__.py.in"), encoding="utf-8") as f:
            init = f.read().replace("@TARVIX_PY_LIBRARY@", "libtarvix.so.1").replace("@PROJECT_VERSION@", version)
        with open(os.path.join(_SOURCE, "python", "tarvix", "__main__.py"), "rb") as f:
            main = f.read()
        files = [
            ("tarvix/__init__.py", init.encode("utf-8"), 0o644),
            ("tarvix/__main__.py", main, 0o644),
            ("tarvix/libtarvix.so.1", library, 0o755),
            (dist_info + "/METADATA", _metadata(version).encode("utf-8"), 0o644),
            (dist_info + "/WHEEL", ("Wheel-Version: 1.0\nGenerator: tarvix_build\nRoot-Is-Purelib: false\n"
                                    "Tag: %s\n" % tag).encode("utf-8"), 0o644),
        ]
        name = "%s-%s-%s.whl" % (_NAME, version, tag)
        record = "".join(_record_line(path, data) for path, data, _ in files) + dist_info + "/RECORD,,\n"
        files.append((dist_info + "/RECORD", record.encode("utf-8"), 0o644))
        with zipfile.ZipFile(os.path.join(wheel_directory, name), "w", zipfile.ZIP_DEFLATED) as whl:
            for path, data, mode in files:
                info = zipfile.ZipInfo(path, date_time=(2026, 1, 1, 0, 0, 0))
                info.external_attr = (0o100000 | mode) << 16
                info.compress_type = zipfile.ZIP_DEFLATED
                whl.writestr(info, data)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return name


def build_sdist(sdist_directory, config_settings=None):
    """The source tree, without build folders and version control."""
    version = _version()
    root = "%s-%s" % (_NAME, version)
    name = root + ".tar.gz"

    def keep(info):
        parts = info.name.split("/")[1:]
        if parts and (parts[0].startswith("build") or parts[0] in (".git", "out")):
            return None
        if "__pycache__" in parts:
            return None
        return info

    with tarfile.open(os.path.join(sdist_directory, name), "w:gz") as sdist:
        for entry in sorted(os.listdir(_SOURCE)):
            sdist.add(os.path.join(_SOURCE, entry), arcname=root + "/" + entry, filter=keep)
        pkg_info = _metadata(version).encode("utf-8")
        info = tarfile.TarInfo(root + "/PKG-INFO")
        info.size = len(pkg_info)
        sdist.addfile(info, io.BytesIO(pkg_info))
    return name
