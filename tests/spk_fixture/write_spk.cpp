// Writes the tests' type 2 kernels from the bundled DE405 file, for the checks against other
// readers:  write_spk BUNDLED OUT_DIR  ->  OUT_DIR/de405-ltl.bsp, OUT_DIR/de405-big.bsp.
#include <cstdio>
#include <string>

#include "spk_writer.hpp"

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: write_spk BUNDLED OUT_DIR\n");
        return 2;
    }
    const spk_test::De405 de = spk_test::read_de405(argv[1]);
    if (de.count == 0) {
        std::fprintf(stderr, "write_spk: cannot read %s\n", argv[1]);
        return 1;
    }
    const auto segs = spk_test::segments_from(de, 0, de.count);
    const std::string dir = argv[2];
    spk_test::save(dir + "/de405-ltl.bsp", spk_test::write_spk(segs, false));
    spk_test::save(dir + "/de405-big.bsp", spk_test::write_spk(segs, true));
    return 0;
}
