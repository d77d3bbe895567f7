// telvac_de405: converts JPL's ASCII DE405 files into the binary ephemeris that telvac reads.
//   telvac_de405 OUTPUT HEADER DATA...
// DATA are the ascp*.405 files in time order.  Exits 0 on success; on a refusal prints the
// reason on standard error, leaves no OUTPUT behind and exits 1 (2 for a usage error).
#include <csignal>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "convert.hpp"

namespace {

// An interrupted conversion leaves no temporary file behind.
extern "C" void on_signal(int sig) {
    telva::de405::remove_pending_output();
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

} // namespace

int main(int argc, char **argv) {
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) std::signal(sig, on_signal);
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s OUTPUT HEADER DATA...\n"
                             "  HEADER  JPL header file (header.405)\n"
                             "  DATA    JPL ASCII data files (ascp*.405), in time order\n",
                     argc > 0 ? argv[0] : "telvac_de405");
        return 2;
    }
    telva::de405::Result r;
    std::string output;
    try {
        output = argv[1];
        const std::string header = argv[2];
        const std::vector<std::string> data(argv + 3, argv + argc);
        r = telva::de405::convert_files(header, data, output);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "telvac_de405: %s\n", e.what());
        return 1;
    }
    if (r.status != telva::de405::Status::ok) {
        std::fprintf(stderr, "telvac_de405: %s\n", r.message.c_str());
        return 1;
    }
    std::printf("telvac_de405: %s: %lld records, JD %.1f to %.1f\n", output.c_str(), r.records,
                r.first, r.last);
    return 0;
}
