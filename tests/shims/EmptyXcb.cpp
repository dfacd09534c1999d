// Stands in for libxcb.so.1 with none of its functions: a library of the right name that lacks
// what its users call.
extern "C" __attribute__((visibility("default"))) int orvaneEmptyXcb() {
    return 0;
}
