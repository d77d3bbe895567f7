"""MPCORB element files through telva.read_elements: real rows of kstars-data written in
MPCORB columns (tests/minor/data/mpcorb_kstars.dat, made by tests/minor/make_mpcorb.py) give
the places the same bodies have from kstars-data's own rows, plain or gzip-compressed; bad
lines are reported with their numbers; damaged compressed files raise.

    PYTHONPATH=build/python3 /usr/bin/python3 -m pytest tests/python/telva/test_mpcorb.py
"""
import gzip
import pathlib
import subprocess
import sys

import numpy as np
import pytest

import telva

HERE = pathlib.Path(__file__).resolve()
FIXTURE = HERE.parents[2] / "minor" / "data" / "mpcorb_kstars.dat"
GENERATOR = HERE.parents[2] / "minor" / "make_mpcorb.py"
KSTARS = pathlib.Path("/usr/share/kstars/asteroids.dat")
HEADER_LINES = 6  # the fixture's header block, the line of dashes included


@pytest.fixture(scope="module")
def kstars():
    if not KSTARS.exists():
        pytest.skip("kstars-data is not installed")
    return {(b.number, b.name): b for b in telva.read_elements(KSTARS)}


@pytest.mark.parametrize("compressed", [False, True])
def test_mpcorb_rows_place_the_bodies_where_the_kstars_rows_do(tmp_path, kstars, compressed):
    path = FIXTURE
    if compressed:
        path = tmp_path / "MPCORB.DAT.gz"
        path.write_bytes(gzip.compress(FIXTURE.read_bytes()))
    bodies = telva.read_elements(path, format="mpcorb" if compressed else "auto")
    assert bodies.errors == []
    assert [(b.number, b.name) for b in bodies] == [
        (1, "Ceres"), (2, "Pallas"), (4, "Vesta"), (433, "Eros"), (944, "Hidalgo"), (105808, "2000 SZ135"),
        (617103, "2003 FM129"), (0, "1993 RP"), (0, "2021 GU122"), (0, "2020 KQ11")]
    tt = 2460400.5
    for b in bodies:
        ref = kstars[(b.number, b.name)]
        assert b.elements["epoch_tdb"] == ref.elements["epoch_tdb"], b.name
        assert b.H == pytest.approx(ref.H, abs=0.005), b.name
        assert (np.isnan(b.G) and np.isnan(ref.G)) or b.G == pytest.approx(ref.G, abs=0.005), b.name
        ra, dec, delta = b.places(tt)
        ra0, dec0, delta0 = ref.places(tt)
        r = np.linalg.norm(ref.state(tt)[0])
        sep = np.hypot((ra - ra0) * 15 * np.cos(np.radians(dec0)), dec - dec0) * 3600
        # The columns keep angles to 5e-6 degrees and e, a to 5e-8: about 4e-7 of the
        # heliocentric distance, 0.08" r/delta seen from the Earth.
        assert sep < 0.1 * r / delta0 + 0.01, (b.name, sep, r / delta0)
        assert abs(delta - delta0) < 4e-7 * r + 1e-8, b.name


def test_bad_mpcorb_lines_are_skipped_with_their_numbers_and_reasons(tmp_path):
    lines = FIXTURE.read_text().splitlines(keepends=True)
    ceres = lines[HEADER_LINES]

    def put(col, text):
        return ceres[:col - 1] + text + ceres[col - 1 + len(text):]

    bad = [
        (ceres[:90] + "\n", "shorter than 103"),
        (put(1, "0 001"), "packed designation"),
        (put(21, "K22Z9"), "packed epoch"),
        (put(71, "0.07x6358"), "eccentricity"),
        (put(71, "1.0786358"), "not below 1"),
        (put(93, "  -2.7666190"[:11]), "semimajor axis"),
        (put(27, "      nan"), "mean anomaly"),
        ("x" * 70000 + "\n", "longer than 65536"),
        ("\x00\xff\xfe binary" * 20 + "\n", ""),
    ]
    text = "".join(lines[:HEADER_LINES + 1]) + "".join(line for line, _ in bad) + "".join(lines[HEADER_LINES + 1:])
    path = tmp_path / "MPCORB.DAT"
    path.write_bytes(text.encode("latin-1"))
    bodies = telva.read_elements(path)
    assert len(bodies) == 10
    numbers = [n for n, _ in bodies.errors]
    assert numbers == list(range(HEADER_LINES + 2, HEADER_LINES + 2 + len(bad)))
    for (n, reason), (_, words) in zip(bodies.errors, bad):
        assert words in reason, (n, reason)


def test_compressed_files_damaged_or_cut_raise_and_members_are_read_in_turn(tmp_path):
    data = gzip.compress(FIXTURE.read_bytes())
    cut = tmp_path / "cut.gz"
    cut.write_bytes(data[:len(data) // 2])
    damaged = tmp_path / "damaged.gz"
    damaged.write_bytes(data[:40] + bytes(b ^ 0x5a for b in data[40:80]) + data[80:])
    for path in (cut, damaged):
        with pytest.raises(telva.FileError) as info:
            telva.read_elements(path)
        assert "element file" in str(info.value) and info.value.filename == str(path)
    # Two members, as `cat a.gz b.gz` makes: the orbits of both.
    lines = FIXTURE.read_bytes().splitlines(keepends=True)
    two = tmp_path / "two.gz"
    two.write_bytes(gzip.compress(b"".join(lines[:HEADER_LINES + 3])) + gzip.compress(b"".join(lines[HEADER_LINES + 3:])))
    assert len(telva.read_elements(two)) == 10


def test_a_large_synthetic_file_is_read_whole(tmp_path):
    # Synthetic orbits (random elements, not real bodies) from the generator.
    path = tmp_path / "synthetic.dat.gz"
    subprocess.run([sys.executable, str(GENERATOR), "synthetic", str(path), "20000", "7"], check=True)
    bodies = telva.read_elements(path, perturbed=False)
    assert len(bodies) == 20000 and bodies.errors == []
    assert (bodies[0].number, bodies[0].name) == (1, "Synthetic 1")
    assert (bodies[-1].number, bodies[-1].name) == (20000, "Synthetic 20000")
