#include "storage/ExifCarrier.h"

#include <exception>

#include <exiv2/exiv2.hpp>

#include "common/Diagnostics.h"

namespace {

const char* const DateKeys[] = {"Exif.Photo.DateTimeOriginal", "Exif.Image.DateTime",
                                "Exif.Photo.DateTimeDigitized"};

// The tags to carry, as a fresh set: nothing of the source's layout or its other tags comes along.
Exiv2::ExifData takenWhenAndWhere(const Exiv2::ExifData& source)
{
    Exiv2::ExifData carried;
    for (const char* key : DateKeys) {
        const auto found = source.findKey(Exiv2::ExifKey(key));
        if (found != source.end())
            carried.add(*found);
    }
    for (const Exiv2::Exifdatum& datum : source) {
        if (datum.groupName() == "GPSInfo")
            carried.add(datum);
    }
    return carried;
}

void report(const std::string& source, const char* why)
{
    Diagnostics::out() << "ExifCarrier: la fecha y la posición de " << source
                       << " no pasan a su copia JPEG: " << why << std::endl;
}

} // namespace

bool ExifCarrier::carry(const std::string& source, QByteArray& jpeg)
{
    // exiv2 writes its own warnings to the standard error; a file it cannot read is told once,
    // below.
    static const bool muted = [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        return true;
    }();
    Q_UNUSED(muted);
    try {
        auto original = Exiv2::ImageFactory::open(source);
        original->readMetadata();
        const Exiv2::ExifData carried = takenWhenAndWhere(original->exifData());
        if (carried.empty())
            return true;

        auto copy = Exiv2::ImageFactory::open(
            reinterpret_cast<const Exiv2::byte*>(jpeg.constData()), static_cast<long>(jpeg.size()));
        copy->readMetadata();
        Exiv2::ExifData& exif = copy->exifData();
        const auto orientation = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        if (orientation != exif.end())
            exif.erase(orientation);
        for (const Exiv2::Exifdatum& datum : carried)
            exif[datum.key()].setValue(&datum.value());
        copy->writeMetadata();

        // The copy is rewritten in memory; it goes back whole.
        Exiv2::BasicIo& io = copy->io();
        Exiv2::DataBuf bytes;
        if (io.open() == 0) {
            bytes = io.read(static_cast<long>(io.size()));
            io.close();
        }
        if (bytes.size_ <= 0) {
            report(source, "la copia no se puede leer de nuevo");
            return false;
        }
        jpeg = QByteArray(reinterpret_cast<const char*>(bytes.pData_), bytes.size_);
        return true;
    } catch (const Exiv2::AnyError& error) {
        report(source, error.what());
    } catch (const std::exception& error) {
        report(source, error.what());
    }
    return false;
}
