#pragma once

// Readies a fresh MIB parser process before its first request: the memory a parse needs is
// mapped, and libsmi's scanner, parser and our reader run once over a small module of our own
// (skipped when a request is already waiting on `requests`: it would only delay it). Without it
// the first parse of a helper takes about half again as long as a later one.
// Plain C++ without Qt; runs only inside the parser process, never while it parses a request.
void warmUpParser(int requests);
