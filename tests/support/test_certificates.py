"""Throw-away certificates for "localhost": one that the project's Wine prefix trusts, one not.

They are made on first use and lie inside the prefix, so they last as long as the one entry that
they add to its ROOT store. No authority's key is kept.
"""

import fcntl
import functools
import hashlib
import pathlib
import ssl
import struct
import subprocess
import tempfile

ROOT = pathlib.Path(__file__).resolve().parents[2]
FOLDER = ROOT / "build" / "wine" / "test_certificates"

_ROOT_STORE = r"HKLM\Software\Microsoft\SystemCertificates\Root\Certificates"
_CERTIFICATE_PROPERTY = 32
_X509_ENCODING = 1
_REGISTRY_TRIES = 3


@functools.cache
def prepare():
    """Makes the certificates if need be, and has the prefix trust the first one's authority.

    A Windows program reads the ROOT store once, so this must come before the program starts. Any
    number of processes may call it at once.
    """
    FOLDER.parent.mkdir(parents=True, exist_ok=True)
    with open(FOLDER.with_suffix(".lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not FOLDER.exists():
            with tempfile.TemporaryDirectory(dir=FOLDER.parent) as scratch:
                made = pathlib.Path(scratch, "made")
                _issue(made / "trusted")
                _issue(made / "untrusted")
                made.rename(FOLDER)
        # Under the lock too, so that no two processes run Wine's registry tool on it at once.
        _add_to_root_store(FOLDER / "trusted" / "authority.pem")


def server_context(trusted):
    """What a server needs to present one of the two certificates."""
    prepare()
    folder = FOLDER / ("trusted" if trusted else "untrusted")
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(folder / "server.pem", folder / "server.key")
    return context


def _issue(folder):
    """Makes an authority, and a server certificate signed by it."""

    def certificate(name, subject, *options):
        command = ["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "3650"]
        command += ["-keyout", f"{name}.key", "-out", f"{name}.pem", "-subj", subject, *options]
        subprocess.run(command, cwd=folder, check=True, capture_output=True)

    folder.mkdir(parents=True)
    certificate("authority", f"/CN=Throw-away test authority ({folder.name})")
    certificate(
        "server",
        "/CN=localhost",
        *("-CA", "authority.pem", "-CAkey", "authority.key"),
        *("-addext", "basicConstraints=CA:FALSE"),
        *("-addext", "extendedKeyUsage=serverAuth"),
        *("-addext", "subjectAltName=DNS:localhost"),
    )
    (folder / "authority.key").unlink()


def _add_to_root_store(path):
    """The entry is named by the certificate's hash, so adding it again changes nothing."""
    der = ssl.PEM_cert_to_DER_cert(path.read_text())
    key = f"{_ROOT_STORE}\\{hashlib.sha1(der).hexdigest().upper()}"
    blob = struct.pack("<III", _CERTIFICATE_PROPERTY, _X509_ENCODING, len(der)) + der
    command = [ROOT / "scripts" / "wine.sh", "run", "reg", "add", key, "/f"]
    command += ["/v", "Blob", "/t", "REG_BINARY", "/d", blob.hex()]
    # No pipes: should this start Wine's services, they would hold them open. When many Wine
    # processes start at once, the registry tool fails now and then, so it has a few tries.
    for attempt in range(1, _REGISTRY_TRIES + 1):
        result = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if result.returncode == 0:
            return
        print(f"Wine's registry tool exited with {result.returncode} (try {attempt})", flush=True)
    raise subprocess.CalledProcessError(result.returncode, command)
