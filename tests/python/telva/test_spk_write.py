"""telva.write_spk: minor bodies' integrated orbits as an SPK kernel, read back by jplephem (a
reference reader, tests only) within a metre of the orbits, and the errors of calls that
cannot write one.

    PYTHONPATH=build/python3 /usr/bin/python3 -m pytest tests/python/telva/test_spk_write.py
"""
import errno
import os
import pathlib
import subprocess

import numpy as np
import pytest

import telva

AU_KM = 149597870.691  # the bundled DE405 file's AU
BUNDLED = pathlib.Path(__file__).resolve().parents[3] / "data" / "minor_bodies.json"
T0, T1 = 2458800.5, 2461700.5  # four years either side of Encke's perihelion of 2023


@pytest.fixture(scope="module")
def bodies():
    by_name = {b.name: b for b in telva.read_elements(BUNDLED)}
    hyperbolic = telva.MinorBody.from_elements(2460000.5, q=1.2, e=1.3, i=40.0, node=10.0, peri=20.0,
                                               tp=2460300.5, name="hyperbolic visitor", perturbed=False)
    return [by_name["Ceres"], by_name["2P/Encke"], hyperbolic]


def test_jplephem_reads_the_orbits_back_within_a_metre(tmp_path, bodies):
    spk = pytest.importorskip("jplephem.spk")
    t = np.linspace(T0, T1, 3001)
    kernels = {}
    for center in ("sun", "barycenter"):
        path = tmp_path / f"{center}.bsp"
        assert telva.write_spk(path, bodies, telva.Time.tdb(T0), T1, center=center) == path
        kernels[center] = spk.SPK.open(str(path))
    try:
        helio, bary = kernels["sun"], kernels["barycenter"]
        ids = [2000001, 90000002, 90000003]
        assert [(s.center, s.target, s.data_type) for s in helio.segments] == [(10, i, 3) for i in ids]
        assert [(s.center, s.target) for s in bary.segments] == [(0, i) for i in ids]
        assert [s.source.decode().strip() for s in helio.segments] == [b.name for b in bodies]
        for seg, body in zip(helio.segments, bodies):
            assert (seg.start_jd, seg.end_jd) == (T0, T1)
            pv = seg.compute(t)
            p, v = body.state(t)
            miss = np.linalg.norm(pv[:3].T - p * AU_KM, axis=1).max() * 1e3
            vmiss = np.linalg.norm(pv[3:].T - v * AU_KM / 86400.0, axis=1).max() * 1e6
            assert miss < 1.0 and vmiss < 0.1, (body.name, miss, vmiss)
        # About the barycentre: the same orbits plus one Sun for every body.
        sun = [b.compute(t)[:3] - h.compute(t)[:3] for b, h in zip(bary.segments, helio.segments)]
        assert np.abs(sun[0] - sun[1]).max() < 1e-3 and np.abs(sun[0] - sun[2]).max() < 1e-3
        writer = os.environ.get("TELVAC_TEST_SPK_WRITER")
        if writer and os.path.exists(writer):
            # The Sun of the bundled file, through the tests' own kernel of it.
            subprocess.run([writer, str(telva.Ephemeris().path), str(tmp_path)], check=True)
            with spk.SPK.open(str(tmp_path / "de405-ltl.bsp")) as de:
                reference = de[0, 10].compute(t)
            assert np.abs(sun[0] - reference).max() < 1e-3
        else:
            assert 3e5 < np.linalg.norm(sun[0], axis=0).min() and np.linalg.norm(sun[0], axis=0).max() < 2.5e6
    finally:
        for k in kernels.values():
            k.close()


@pytest.mark.parametrize("args, kwargs, error, words", [
    ((T1, T0), {}, ValueError, "t0 before t1"),
    ((T0, T0), {}, ValueError, "t0 before t1"),
    ((T0, 2488070.0), {}, telva.EphemerisRangeError, "Ceres"),  # 2100: past the bundled file
    ((T0, T1), {"center": "earth"}, ValueError, "center"),
])
def test_calls_that_cannot_write_a_kernel_raise_and_leave_the_old_file(tmp_path, bodies, args, kwargs, error, words):
    path = tmp_path / "k.bsp"
    path.write_bytes(b"an earlier file")
    with pytest.raises(error, match=words):
        telva.write_spk(path, bodies[:1], *args, **kwargs)
    assert path.read_bytes() == b"an earlier file"
    assert sorted(os.listdir(tmp_path)) == ["k.bsp"]


def test_an_empty_list_a_foreign_object_and_an_unwritable_path_are_refused(tmp_path, bodies):
    with pytest.raises(ValueError, match="no bodies"):
        telva.write_spk(tmp_path / "k.bsp", [], T0, T1)
    with pytest.raises(TypeError, match="MinorBody"):
        telva.write_spk(tmp_path / "k.bsp", ["Ceres"], T0, T1)
    with pytest.raises(telva.FileError) as info:
        telva.write_spk(tmp_path / "no" / "k.bsp", bodies[:1], T0, T1)
    assert info.value.errno == errno.ENOENT and "SPK kernel" in str(info.value)
    assert os.listdir(tmp_path) == []


def test_a_body_read_from_a_written_kernel_has_the_orbit_and_places_of_the_integrated_one(tmp_path, bodies):
    ceres, encke, _ = bodies
    t = np.linspace(T0, T1, 1001)
    tt = np.linspace(T0 + 1.0, T1 - 1.0, 50)
    for center in ("sun", "barycenter"):
        path = telva.write_spk(tmp_path / f"{center}.bsp", [ceres, encke], T0, T1, center=center)
        for body, target in ((ceres, 2000001), (encke, 90000002)):
            read = telva.MinorBody.from_spk(path, target, name=body.name, number=body.number, H=body.H, G=body.G)
            assert read.kept_span() == (T0, T1)
            p, v = read.state(t)
            p0, v0 = body.state(t)
            assert np.linalg.norm(p - p0, axis=-1).max() * AU_KM * 1e3 < 1.0, (center, body.name)
            assert np.linalg.norm(v - v0, axis=-1).max() * AU_KM / 86400 * 1e6 < 0.1, (center, body.name)
            (ra, dec, d), (ra0, dec0, d0) = read.places(tt), body.places(tt)
            mas = np.hypot((ra - ra0) * 15 * np.cos(np.radians(dec0)), dec - dec0) * 3.6e6
            assert mas.max() < 0.1, (center, body.name, mas.max())
            if body is ceres:
                assert np.allclose(read.magnitude(tt)[0], body.magnitude(tt)[0], atol=1e-6)
            with pytest.raises(telva.EphemerisRangeError, match="outside its kernel"):
                read.state(T1 + 1.0)
    with pytest.raises(ValueError, match="no segments of target 2000004"):
        telva.MinorBody.from_spk(path, 2000004)
    with pytest.raises(telva.FileError):
        telva.MinorBody.from_spk(tmp_path / "absent.bsp", 2000001)
    not_a_kernel = tmp_path / "text.bsp"
    not_a_kernel.write_text("not a kernel\n")
    with pytest.raises(ValueError, match="no ephemeris"):
        telva.MinorBody.from_spk(not_a_kernel, 2000001)
