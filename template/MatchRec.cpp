#include "template/MatchRec.h"

#include "template/RecordField.h"

MatchRec::MatchRec()
    : cellName("no_name_filled"), patternPath("no_name_filled"), P1(0.0f), P2(0.0f),
      P3(0.0f), L1{0, 0}, L2{0, 0}, L3{0, 0}
{
}

MatchRec::~MatchRec() = default;

std::array<char, MatchRec::SIZE> MatchRec::toBytes() const
{
    std::array<char, SIZE> bytes{};
    char* out = bytes.data();
    RecordField::putName(out + 4, CELL_NAME_FIELD, cellName);
    RecordField::putName(out + 54, PATTERN_PATH_FIELD, patternPath);
    RecordField::putFloat(out + 304, P1);
    RecordField::putFloat(out + 308, P2);
    RecordField::putFloat(out + 312, P3);
    const CvPoint* locations[] = {&L1, &L2, &L3};
    for (int i = 0; i < 3; ++i) {
        RecordField::putInt(out + 316 + 8 * i, locations[i]->x);
        RecordField::putInt(out + 320 + 8 * i, locations[i]->y);
    }
    return bytes;
}

void MatchRec::fromBytes(const char* in)
{
    cellName = RecordField::getName(in + 4, CELL_NAME_FIELD);
    patternPath = RecordField::getName(in + 54, PATTERN_PATH_FIELD);
    P1 = RecordField::getFloat(in + 304);
    P2 = RecordField::getFloat(in + 308);
    P3 = RecordField::getFloat(in + 312);
    CvPoint* locations[] = {&L1, &L2, &L3};
    for (int i = 0; i < 3; ++i)
        *locations[i] =
            CvPoint{RecordField::getInt(in + 316 + 8 * i), RecordField::getInt(in + 320 + 8 * i)};
}
