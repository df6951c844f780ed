#include "study/EstimateText.h"

#include <cmath>

QString EstimateText::figure(double value)
{
    return std::isinf(value) ? QStringLiteral("unbounded") : QString::number(value, 'f', 1);
}
