#pragma once

// For targets whose runs make and free many buffers (file streams, folder listings, decoded
// pictures): AddressSanitizer's default quarantine of 256 MiB hands every run fresh pages to
// fault in, and it fills the first 4 KiB of every new buffer, which together cost more than a
// run's own work. A quarantine of 16 MiB still holds everything one run frees, so a use after
// free within a run is caught as before. Include this in exactly one source of a target.

extern "C" const char* __asan_default_options()
{
    return "quarantine_size_mb=16:max_malloc_fill_size=0";
}
