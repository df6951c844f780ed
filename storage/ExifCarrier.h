#pragma once

#include <string>

#include <QByteArray>

// Carries when and where a photograph was taken into the project's JPEG copy of it: the EXIF
// DateTimeOriginal (with DateTime and DateTimeDigitized when present) and every GPS tag of the
// original, whatever format exiv2 reads it in (a PNG's eXIf chunk, a TIFF's own directory).
// Nothing else goes across, the orientation least of all: the copy is written upright.
class ExifCarrier
{
public:
    ExifCarrier() = delete;

    // Writes the tags of the photograph at source into the JPEG held in jpeg, before the copy is
    // written whole. True when they were carried or the source has none; false, with jpeg as it
    // was and a diagnostic line, when either cannot be read or written. Never throws.
    static bool carry(const std::string& source, QByteArray& jpeg);
};
