// The text decoding of ruvo-cli, which is no library of its own: its source is compiled into
// this test program as the text conversion's fuzz target compiles it.
#include "../../src/app/cli/cli_io.cpp"
