#include "viewers/ViewerText.h"

#include <QRegularExpression>

namespace viewertext {

QString fileNameOf(const QString& path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

std::string fileNameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string folderNameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return fileNameOf(slash == std::string::npos ? path : path.substr(0, slash));
}

QString withoutExtension(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

std::string withoutExtension(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

QString scoreText(double score)
{
    // Qt's 'g' format follows printf's %g but ignores the process locale, so the decimal point
    // stays a point whatever LC_NUMERIC says.
    return QString::number(score, 'g', 6);
}

QString candidateLine(int rank, double score, const std::string& folder)
{
    return QString::number(rank) + QStringLiteral(" - ") + scoreText(score) + QLatin1Char('\t') +
           fromBytes(folder);
}

bool rankOfLine(const QString& line, int& rank)
{
    static const QRegularExpression leadingNumber(QStringLiteral("^\\s*([+-]?\\d+)"));
    const qsizetype dash = line.indexOf(QStringLiteral(" - "));
    const QRegularExpressionMatch match = leadingNumber.match(dash < 0 ? line : line.left(dash));
    if (!match.hasMatch())
        return false;
    bool ok = false;
    rank = match.captured(1).toInt(&ok);
    return ok;
}

QString scoreOfLine(const QString& line)
{
    qsizetype start = line.indexOf(QStringLiteral(" - "));
    start = start < 0 ? 0 : start + 3;
    const qsizetype tab = line.indexOf(QLatin1Char('\t'), start);
    return tab < 0 ? line.mid(start) : line.mid(start, tab - start);
}

} // namespace viewertext
