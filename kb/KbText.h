#pragma once
// Byte strings, Qt strings and the document walk shared by the knowledge-base files; the walk is
// the feature tree's too, so it lives in common/.

#include <string>

#include <QDomNode>
#include <QFile>
#include <QString>

#include "common/ByteString.h"
#include "common/XmlWalk.h"

namespace kbtext {

using bytestring::fromBytes;
using bytestring::toBytes;
using xmlwalk::walkText;

} // namespace kbtext
