#include "template/PatternRecord.h"

#include <fstream>
#include <utility>

#include "template/RecordField.h"
#include "storage/FilesManager.h"
#include "storage/CheckedWrite.h"

PatternRecord::PatternRecord()
    : roiName("no_name_filled"), leftRef{0, 0}, rightRef{0, 0}, reserved(0)
{
}

std::array<char, PatternRecord::SIZE> PatternRecord::toBytes() const
{
    std::array<char, SIZE> bytes{};
    RecordField::putName(bytes.data(), NAME_FIELD, roiName);
    RecordField::putInt(bytes.data() + 52, leftRef.x);
    RecordField::putInt(bytes.data() + 56, leftRef.y);
    RecordField::putInt(bytes.data() + 60, rightRef.x);
    RecordField::putInt(bytes.data() + 64, rightRef.y);
    for (int k = 0; k < CELLS; ++k)
        cells[static_cast<std::size_t>(k)].toBytes(bytes.data() + 68 + PatternCell::SIZE * k);
    RecordField::putInt(bytes.data() + 476, reserved);
    return bytes;
}

bool PatternRecord::fromBytes(const char* bytes, std::size_t size)
{
    if (size < static_cast<std::size_t>(SIZE))
        return false;
    PatternRecord read;
    read.roiName = RecordField::getName(bytes, NAME_FIELD);
    read.leftRef = CvPoint{RecordField::getInt(bytes + 52), RecordField::getInt(bytes + 56)};
    read.rightRef = CvPoint{RecordField::getInt(bytes + 60), RecordField::getInt(bytes + 64)};
    for (int k = 0; k < CELLS; ++k)
        read.cells[static_cast<std::size_t>(k)].fromBytes(bytes + 68 + PatternCell::SIZE * k);
    read.reserved = RecordField::getInt(bytes + 476);

    for (const PatternCell& cell : read.cells) {
        // In a wider type: the fields are whatever the file says.
        const std::int64_t right = std::int64_t(cell.x) + cell.width;
        const std::int64_t bottom = std::int64_t(cell.y) + cell.height;
        if (cell.x < 0 || cell.y < 0 || cell.width < 0 || cell.height < 0 || right > REGION_SIDE ||
            bottom > REGION_SIDE)
            return false;
    }
    *this = std::move(read);
    return true;
}

bool PatternRecord::WriteToFile(const std::string& path) const
{
    const std::array<char, SIZE> bytes = toBytes();
    return CheckedWrite::replace(path, QByteArray(bytes.data(), SIZE));
}

bool PatternRecord::ReadFromFile(const std::string& path)
{
    if (!FilesManager::isRegularFile(path))
        return false;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::array<char, SIZE> bytes{};
    in.read(bytes.data(), SIZE);
    if (in.gcount() != SIZE)
        return false;
    return fromBytes(bytes.data(), bytes.size());
}

const PatternCell* PatternRecord::find(const std::string& cellName) const
{
    for (const PatternCell& cell : cells) {
        if (cell.name == cellName)
            return &cell;
    }
    return nullptr;
}

bool PatternRecord::HasPattern(const std::string& cellName) const
{
    return find(cellName) != nullptr;
}

CvPoint PatternRecord::GetLocPatron(const std::string& cellName) const
{
    const PatternCell* cell = find(cellName);
    return cell ? CvPoint{cell->x, cell->y} : CvPoint{0, 0};
}

cv::Size PatternRecord::GetSizePatron(const std::string& cellName) const
{
    const PatternCell* cell = find(cellName);
    return cell ? cv::Size(cell->width, cell->height) : cv::Size(0, 0);
}
