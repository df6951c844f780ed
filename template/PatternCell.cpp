#include "template/PatternCell.h"

#include "template/RecordField.h"

PatternCell::PatternCell() : name("no_name_filled"), x(0), y(0), height(0), width(0) {}

void PatternCell::toBytes(char* out) const
{
    RecordField::putName(out, NAME_FIELD, name);
    RecordField::putInt(out + 52, x);
    RecordField::putInt(out + 56, y);
    RecordField::putInt(out + 60, height);
    RecordField::putInt(out + 64, width);
}

void PatternCell::fromBytes(const char* in)
{
    name = RecordField::getName(in, NAME_FIELD);
    x = RecordField::getInt(in + 52);
    y = RecordField::getInt(in + 56);
    height = RecordField::getInt(in + 60);
    width = RecordField::getInt(in + 64);
}
