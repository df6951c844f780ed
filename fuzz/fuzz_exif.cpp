// Feeds ExifReader a JPEG header: marker segments and the EXIF directories inside APP1.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzFiles.h"
#include "storage/ExifReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    ExifReader::readExif(fuzzfiles::writeInput("photo.jpg", data, size));
    // The date is cut to its 19 characters whatever the file claims.
    if (ExifReader::getExifDate().size() > 19)
        fuzzfiles::fail("EXIF date longer than 19 bytes");
    return 0;
}
