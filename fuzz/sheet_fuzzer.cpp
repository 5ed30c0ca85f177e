// The sheet reader on arbitrary bytes, from memory. Run under -rss_limit_mb=512 and
// -malloc_limit_mb=256 (script/fuzz), so that a file which costs more than its stated bound is
// a finding. A file is either refused with a PngError that gives a printable reason, or read
// as a surface within the size limits whose pixels all keep their top byte 0.

#include <nimbrel/platform/png_file.h>

#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace nimbrel;
    try {
        const Surface surface = ReadPng(data, size, "sheet");
        const std::int64_t width = surface.Width();
        const std::int64_t height = surface.Height();
        NIMBREL_FUZZ_CHECK(width >= 1 && height >= 1 && width <= kMaxPngWidth &&
                               height <= kMaxPngHeight && width * height <= kMaxPngPixels,
                           "read a %lld by %lld sheet", static_cast<long long>(width),
                           static_cast<long long>(height));
        const PackedColor* pixel = surface.Pixels();
        for (std::int64_t i = 0; i < width * height; ++i) {
            NIMBREL_FUZZ_CHECK((pixel[i] >> 24) == 0, "pixel %lld is %08x",
                               static_cast<long long>(i), pixel[i]);
        }
    } catch (const PngError& error) {
        NIMBREL_FUZZ_CHECK(error.Path() == "sheet" && !error.Reason().empty(),
                           "an error without its file or reason: \"%s\"", error.what());
        for (const char c : error.Reason()) {
            NIMBREL_FUZZ_CHECK(c >= 0x20 && c < 0x7f, "unprintable byte %02x in \"%s\"",
                               static_cast<unsigned char>(c), error.what());
        }
    }
    return 0;
}
