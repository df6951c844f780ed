#pragma once

// The feature schema given to a spot-pattern project that has none yet. Lines end in "\n" and
// are written in text mode, so each gets the platform's line end.
inline constexpr char metadataTemplate[] =
    "<?xml version='1.0' encoding='utf-8'?>\n"
    "<!--  Special symbols or spaces can not be used on name or value denominations. If you want "
    "to separate words in those names use an underscore. -->\n"
    "<data>\n"
    "\t<feature>\n"
    "\t\t<name>Sex</name>\n"
    "\t\t<value>Male</value>\n"
    "\t\t<value>Female</value>\n"
    "\t\t<value>Unknown</value>\n"
    "\t</feature>\n"
    "</data>\n";
