// Start-up hooks until the framework's program entry exists: the heap is left to the host and
// the main function returns at once.
extern "C" void nninitStartup() {}
extern "C" void nnMain() {}
