// Writes the tests' type 2 kernels from the bundled DE405 file, for the checks against other
// readers and the fuzz target's seeds:
//   write_spk BUNDLED OUT_DIR [RECORDS]  ->  OUT_DIR/de405-ltl.bsp, OUT_DIR/de405-big.bsp
// from the first RECORDS records (default: all);
//   write_spk BUNDLED OUT_DIR RECORDS de  ->  OUT_DIR/de430-like-swapped.bin, a DE binary of
// the 15-item layout in the other byte order (a seed of the ephemeris fuzz target).
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "spk_writer.hpp"

int main(int argc, char **argv) {
    if (argc < 3 || argc > 5) {
        std::fprintf(stderr, "usage: write_spk BUNDLED OUT_DIR [RECORDS [de]]\n");
        return 2;
    }
    const spk_test::De405 de = spk_test::read_de405(argv[1]);
    if (de.count == 0) {
        std::fprintf(stderr, "write_spk: cannot read %s\n", argv[1]);
        return 1;
    }
    long long count = de.count;
    if (argc >= 4) count = std::min(count, std::max(1LL, std::atoll(argv[3])));
    if (argc == 5) {
        spk_test::De405 part = de;
        part.count = count;
        part.records.resize(static_cast<std::size_t>(count) * spk_test::kDe405Doubles);
        const spk_test::DeSpec spec{430, 450, !spk_test::host_big(),
                                    {14, 10, 9, 13, 12, 11, 8, 7, 6, 5, 4, 3, 2, 1, 0}};
        spk_test::save(std::string(argv[2]) + "/de430-like-swapped.bin", spk_test::write_de(part, spec));
        return 0;
    }
    const auto segs = spk_test::segments_from(de, 0, count);
    const std::string dir = argv[2];
    spk_test::save(dir + "/de405-ltl.bsp", spk_test::write_spk(segs, false));
    spk_test::save(dir + "/de405-big.bsp", spk_test::write_spk(segs, true));
    return 0;
}
