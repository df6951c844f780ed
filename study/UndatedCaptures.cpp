#include "study/UndatedCaptures.h"

#include "storage/FilesManager.h"

namespace {

const QString LeaveWord = QStringLiteral("leave");
const QString SearchDateWord = QStringLiteral("search-date");

} // namespace

bool UndatedCaptures::parse(const QString& text, Choice& choice)
{
    if (text == LeaveWord)
        choice = Choice::Leave;
    else if (text == SearchDateWord)
        choice = Choice::BySearchDate;
    else
        return false;
    return true;
}

QString UndatedCaptures::name(Choice choice)
{
    return choice == Choice::BySearchDate ? SearchDateWord : LeaveWord;
}

SamplingOccasions::SearchDates UndatedCaptures::searchDates(const FilesManager& files,
                                                            Choice choice)
{
    // Every search's results folder is read for them: not worth it when nothing asks.
    return choice == Choice::BySearchDate ? SamplingOccasions::readSearchDates(files)
                                          : SamplingOccasions::SearchDates();
}

SamplingOccasions::Histories
UndatedCaptures::group(std::vector<SamplingOccasions::Capture> captures,
                       const SamplingOccasions::SearchDates& dates,
                       const SamplingOccasions::Rule& rule, Choice choice, int& placed)
{
    placed =
        choice == Choice::BySearchDate ? SamplingOccasions::placeBySearchDate(captures, dates) : 0;
    return SamplingOccasions::group(captures, rule);
}

SamplingOccasions::Histories UndatedCaptures::read(const FilesManager& files,
                                                   const SamplingOccasions::Rule& rule,
                                                   Choice choice, int& placed)
{
    return group(SamplingOccasions::readRepository(files.repositoryPath),
                 searchDates(files, choice), rule, choice, placed);
}

QString UndatedCaptures::describePlaced(int placed)
{
    return QStringLiteral("Placed by their search date: %1 captures").arg(placed);
}
