#pragma once

// OpenCV's pair of 32-bit integer pixel coordinates, as its C types header declares it. It
// carries the template method's reference points to the viewers ((-1, -1) when unset), so it is
// made a Qt meta-type here.
#include <opencv2/core/types_c.h>

#include <QMetaType>

Q_DECLARE_METATYPE(CvPoint)
