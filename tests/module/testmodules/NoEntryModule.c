/* A library that exports no module entry point. */
__attribute__ ((visibility ("default"))) int SomethingElse (void) { return 1; }
