// The field index's file, through the one writer and the one reader (common/files.hpp).
//
// Layout, every number in the byte order of the machine that wrote it, which the order mark
// tells:
//   header, 128 bytes: the magic "TELVA-FIELD-IDX" and a zero (16), the version (u32, 1), the
//     order mark (u32 0x01020304), the terms of a series (u32, 12), the bytes of a body's
//     elements (u32, 228), the bodies n, the segments s and the slices k (u64 each), the
//     window t0, t1, the fitted span f0, f1, the slice (days) and the cell (degrees) (f64
//     each), the file's size (u64), zeros to 128;
//   the elements of each body: name (100 bytes), number and is_comet (i64 each), then the
//     epoch, q, e, i, node, peri, tp, H, G, M1, K1, A1, A2, A3 (f64 each);
//   the pad of each body (n f64: days fitted beyond each end of the window, a whole number
//     of days from 1 to 366);
//   the first segment of each body and the end of the last (n + 1 u64);
//   the coefficients of each segment (s * 3 * 12 f64: x, y, z in turn);
//   the cones of each slice, body by body (k * n * 4 f32: x, y, z of the centre, radius).
// A reader checks every count against the file's size before it reads, and every value it
// reads (finite numbers, segments in order, the window's slices), so a cut or damaged file is
// refused with a reason instead of read beyond its end or used.
#include <cerrno>
#include <cmath>
#include <cstring>
#include <new>

#include "common/files.hpp"
#include "field/index.hpp"

namespace telva::field {

namespace {

constexpr char kMagic[16] = "TELVA-FIELD-IDX";
constexpr std::uint32_t kVersion = 1;
constexpr std::uint32_t kOrderMark = 0x01020304u;
constexpr std::uint32_t kElementBytes = 228;
constexpr std::size_t kHeader = 128;

template <typename T>
void put(unsigned char *at, T v) {
    std::memcpy(at, &v, sizeof v);
}
template <typename T>
T get(const unsigned char *at) {
    T v;
    std::memcpy(&v, at, sizeof v);
    return v;
}

void put_elements(unsigned char *at, const telva_minor_elements &e) {
    std::memcpy(at, e.name, 100);
    put<std::int64_t>(at + 100, e.number);
    put<std::int64_t>(at + 108, e.is_comet);
    const double v[14] = {e.epoch_tdb, e.q, e.e, e.i, e.node, e.peri, e.tp, e.H, e.G, e.M1, e.K1, e.A1, e.A2, e.A3};
    std::memcpy(at + 116, v, sizeof v);
}

void get_elements(const unsigned char *at, telva_minor_elements &e) {
    std::memcpy(e.name, at, 100);
    e.name[99] = '\0';
    e.number = static_cast<long>(get<std::int64_t>(at + 100));
    e.is_comet = get<std::int64_t>(at + 108) != 0;
    double v[14];
    std::memcpy(v, at + 116, sizeof v);
    e.epoch_tdb = v[0];
    e.q = v[1];
    e.e = v[2];
    e.i = v[3];
    e.node = v[4];
    e.peri = v[5];
    e.tp = v[6];
    e.H = v[7];
    e.G = v[8];
    e.M1 = v[9];
    e.K1 = v[10];
    e.A1 = v[11];
    e.A2 = v[12];
    e.A3 = v[13];
}

std::uint32_t swapped32(std::uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24);
}

int errno_of(const files::Problem &p) { return p.error ? -p.error : -EIO; }

// The size of a file of these counts, or 0 when it overflows.
std::uint64_t file_size(std::uint64_t n, std::uint64_t segs, std::uint64_t slices) {
    constexpr std::uint64_t kMost = std::uint64_t(1) << 56;
    if (n > kMost / 4096 || segs > kMost / 4096 || slices > 1u << 20) return 0;
    return kHeader + n * kElementBytes + n * 8 + (n + 1) * 8 + segs * 3 * kTerms * 8 + slices * n * 16;
}

}  // namespace

int write_index(const Index &idx, const char *path, std::string &why) {
    files::Writer w;
    files::Problem p;
    if (w.open(path ? path : "", &p) != files::Status::ok) {
        why = p.message;
        return errno_of(p);
    }
    const std::uint64_t n = idx.size(), segs = idx.first_segment.empty() ? 0 : idx.first_segment.back();
    unsigned char h[kHeader] = {};
    std::memcpy(h, kMagic, 16);
    put<std::uint32_t>(h + 16, kVersion);
    put<std::uint32_t>(h + 20, kOrderMark);
    put<std::uint32_t>(h + 24, kTerms);
    put<std::uint32_t>(h + 28, kElementBytes);
    put<std::uint64_t>(h + 32, n);
    put<std::uint64_t>(h + 40, segs);
    put<std::uint64_t>(h + 48, idx.slices);
    const double d[6] = {idx.t0, idx.t1, idx.f0, idx.f1, idx.slice, idx.cell};
    std::memcpy(h + 56, d, sizeof d);
    put<std::uint64_t>(h + 104, file_size(n, segs, idx.slices));
    auto put_all = [&](const void *data, std::size_t size) {
        return w.write(data, size, &p) == files::Status::ok;
    };
    bool ok = put_all(h, sizeof h);
    std::vector<unsigned char> buf;
    constexpr std::size_t kBlock = 4096;
    for (std::size_t i = 0; ok && i < n; i += kBlock) {
        const std::size_t m = std::min(kBlock, n - i);
        buf.assign(m * kElementBytes, 0);
        for (std::size_t k = 0; k < m; ++k) put_elements(&buf[k * kElementBytes], idx.elements[i + k]);
        ok = put_all(buf.data(), buf.size());
    }
    ok = ok && put_all(idx.pads.data(), idx.pads.size() * 8);
    ok = ok && put_all(idx.first_segment.data(), idx.first_segment.size() * 8);
    ok = ok && put_all(idx.coefficients.data(), idx.coefficients.size() * 8);
    ok = ok && put_all(idx.cones.data(), idx.cones.size() * 4);
    if (!ok || w.commit(&p) != files::Status::ok) {
        why = p.message;
        return errno_of(p);
    }
    return 0;
}

std::shared_ptr<Index> read_index(const char *path, int threads, int &status, std::string &why) {
    files::Reader r;
    files::Problem p;
    if (r.open(path ? path : "", &p) != files::Status::ok) {
        status = errno_of(p);
        why = p.message;
        return nullptr;
    }
    const std::string shown = path;
    auto refuse = [&](int st, const std::string &reason) -> std::shared_ptr<Index> {
        status = st;
        why = shown + ": " + reason;
        return nullptr;
    };
    const std::uint64_t size = r.size();
    unsigned char h[kHeader];
    if (size < kHeader) return refuse(TELVA_MINOR_FIELD_BAD_FILE, "not a field index (shorter than its header)");
    if (r.read_at(h, kHeader, 0, &p) != files::Status::ok) {
        status = errno_of(p);
        why = p.message;
        return nullptr;
    }
    if (std::memcmp(h, kMagic, 16) != 0) return refuse(TELVA_MINOR_FIELD_BAD_FILE, "not a field index");
    const std::uint32_t mark = get<std::uint32_t>(h + 20);
    if (mark == swapped32(kOrderMark))
        return refuse(TELVA_MINOR_FIELD_BYTE_ORDER, "a field index written on a machine of the other byte order");
    if (mark != kOrderMark) return refuse(TELVA_MINOR_FIELD_BAD_FILE, "a field index with a damaged header");
    const std::uint32_t version = get<std::uint32_t>(h + 16);
    if (version != kVersion)
        return refuse(TELVA_MINOR_FIELD_VERSION, "a field index of version " + std::to_string(version) +
                                                     " (this library reads version " + std::to_string(kVersion) + ")");
    if (get<std::uint32_t>(h + 24) != kTerms || get<std::uint32_t>(h + 28) != kElementBytes)
        return refuse(TELVA_MINOR_FIELD_BAD_FILE, "a field index with a damaged header");
    const std::uint64_t n = get<std::uint64_t>(h + 32), segs = get<std::uint64_t>(h + 40),
                        slices = get<std::uint64_t>(h + 48);
    double d[6];
    std::memcpy(d, h + 56, sizeof d);
    const std::uint64_t want = file_size(n, segs, slices);
    if (n > 0xffffffffu || want == 0 || get<std::uint64_t>(h + 104) != want)
        return refuse(TELVA_MINOR_FIELD_BAD_FILE, "a field index with a damaged header");
    if (size != want)
        return refuse(TELVA_MINOR_FIELD_BAD_FILE, "a field index of " + std::to_string(size) + " bytes where its header gives " +
                                                      std::to_string(want) + " (cut short or extended)");
    for (double v : d)
        if (!std::isfinite(v)) return refuse(TELVA_MINOR_FIELD_BAD_FILE, "a field index with a damaged header");
    if (!(d[0] < d[1]) || d[2] != d[0] - kPad || d[3] != d[1] + kPad || !(d[4] > 0.0) || !(d[5] >= 0.1 && d[5] <= 30.0) ||
        slices != static_cast<std::uint64_t>(std::max(1.0, std::ceil((d[1] - d[0]) / d[4] - 1e-9))) ||
        (segs < n) || (n == 0 && segs != 0))
        return refuse(TELVA_MINOR_FIELD_BAD_FILE, "a field index with a damaged header");
    std::shared_ptr<Index> idx;
    try {
        idx = std::make_shared<Index>();
        idx->t0 = d[0];
        idx->t1 = d[1];
        idx->f0 = d[2];
        idx->f1 = d[3];
        idx->slice = d[4];
        idx->cell = d[5];
        idx->slices = static_cast<std::size_t>(slices);
        std::uint64_t at = kHeader;
        auto take = [&](void *dest, std::uint64_t bytes) {
            if (bytes == 0) return true;
            if (r.read_at(dest, static_cast<std::size_t>(bytes), at, &p) != files::Status::ok) return false;
            at += bytes;
            return true;
        };
        std::vector<unsigned char> raw(static_cast<std::size_t>(n * kElementBytes));
        bool ok = take(raw.data(), raw.size());
        idx->elements.resize(static_cast<std::size_t>(n));
        for (std::size_t i = 0; ok && i < n; ++i) get_elements(&raw[i * kElementBytes], idx->elements[i]);
        std::vector<unsigned char>().swap(raw);
        idx->pads.resize(static_cast<std::size_t>(n));
        ok = ok && take(idx->pads.data(), n * 8);
        idx->first_segment.resize(static_cast<std::size_t>(n + 1));
        ok = ok && take(idx->first_segment.data(), (n + 1) * 8);
        idx->coefficients.resize(static_cast<std::size_t>(segs * 3 * kTerms));
        ok = ok && take(idx->coefficients.data(), segs * 3 * kTerms * 8);
        idx->cones.resize(static_cast<std::size_t>(slices * n * 4));
        ok = ok && take(idx->cones.data(), slices * n * 16);
        if (!ok) {
            status = errno_of(p);
            why = p.message;
            return nullptr;
        }
    } catch (const std::bad_alloc &) {
        return refuse(TELVA_MINOR_NO_MEMORY, "out of memory for a field index of " + std::to_string(n) + " bodies");
    }
    for (double pad : idx->pads)
        if (!(pad >= kPad && pad <= 366.0 && pad == std::floor(pad)))
            return refuse(TELVA_MINOR_FIELD_BAD_FILE, "a field index with a damaged pad");
    if (idx->first_segment[0] != 0 || idx->first_segment[n] != segs)
        return refuse(TELVA_MINOR_FIELD_BAD_FILE, "a field index with damaged segment counts");
    for (std::size_t i = 0; i < n; ++i)
        if (idx->first_segment[i + 1] <= idx->first_segment[i])
            return refuse(TELVA_MINOR_FIELD_BAD_FILE, "a field index with damaged segment counts (body " + std::to_string(i) + ")");
    for (double c : idx->coefficients)
        if (!std::isfinite(c)) return refuse(TELVA_MINOR_FIELD_BAD_FILE, "a field index with a coefficient not finite");
    for (std::size_t k = 0; k < idx->cones.size(); ++k) {
        const float c = idx->cones[k];
        if (!std::isfinite(c) || ((k & 3) == 3 && !(c >= 0.0f)))
            return refuse(TELVA_MINOR_FIELD_BAD_FILE, "a field index with a damaged cone");
    }
    try {
        idx->make_grids(threads);
    } catch (const std::bad_alloc &) {
        return refuse(TELVA_MINOR_NO_MEMORY, "out of memory for the grids of a field index");
    }
    status = 0;
    return idx;
}

}  // namespace telva::field
