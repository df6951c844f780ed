// Shows the windows that correct the catalogue, on a small repository of real photographs: the
// Individuals view with an individual's or a photograph's context menu open, and the dialog
// that asks before two individuals are merged. Used for the README screenshots.
//
//   demo_corrections individual-menu|photograph-menu|merge [seconds] [photos folder]
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>

#include "storage/RepositoryCatalogue.h"
#include "viewers/IndividualsView.h"
#include "viewers/MergeIndividualsDialog.h"

namespace {

QListWidgetItem* itemNamed(QListWidget* list, const QString& name)
{
    for (int row = 0; row < list->count(); ++row)
        if (list->item(row)->data(Qt::UserRole).toString() == name)
            return list->item(row);
    return nullptr;
}

void rightClick(QListWidget* list, QListWidgetItem* item)
{
    if (!item)
        return;
    const QPoint at = list->visualItemRect(item).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &event);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("merge");
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 0;
    const QString photos = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral(PHOTOS_DIR);

    // Kibo and Individual12 are one cheetah filed twice; each has an IMG_0007.
    QTemporaryDir temp;
    const std::string repository = temp.path().toStdString() + "/repositorio/";
    const std::vector<std::pair<std::string, std::vector<std::pair<std::string, QString>>>>
        catalogue = {{"Kibo", {{"IMG_0007", "cheetah"}, {"IMG_0009", "cheetah"}}},
                     {"Individual12", {{"IMG_0007", "cheetah"}, {"IMG_0011", "cheetah"}}},
                     {"Orca", {{"IMG_0003", "tiger"}}},
                     {"Nadia", {{"IMG_0005", "tabby-cat"}}}};
    for (const auto& [individual, samples] : catalogue) {
        std::filesystem::create_directories(repository + individual);
        for (const auto& [sample, photo] : samples)
            if (!QFile::copy(
                    photos + "/" + photo + ".jpg",
                    QString::fromStdString(repository + individual + "/" + sample + ".jpg"))) {
                std::cerr << "cannot copy " << photo.toStdString() << "\n";
                return 1;
            }
    }

    std::unique_ptr<QWidget> shown;
    if (mode == QLatin1String("merge")) {
        const auto individuals = RepositoryCatalogue::read(repository);
        const auto named = [&individuals](const std::string& name) {
            for (const auto& individual : individuals)
                if (individual.name == name)
                    return individual;
            return RepositoryCatalogue::Individual{};
        };
        auto* dialog = new MergeIndividualsDialog(
            named("Individual12"), named("Kibo"),
            MergeIndividualsDialog::clashesOf({"IMG_0007", "IMG_0011"}, {"IMG_0007", "IMG_0009"}));
        shown.reset(dialog);
        dialog->show();
        dialog->waitForThumbnails();
    } else {
        auto* view = new IndividualsView(repository);
        shown.reset(view);
        view->show();
        view->waitForCatalogue();
        view->openIndividual(static_cast<int>(
            view->individualsList()->row(itemNamed(view->individualsList(), "Kibo"))));
        view->photographsList()->parentWidget()->show();
        view->waitForThumbnails();
        QListWidget* list = mode == QLatin1String("photograph-menu") ? view->photographsList()
                                                                     : view->individualsList();
        const QString item = mode == QLatin1String("photograph-menu")
                                 ? QStringLiteral("IMG_0009")
                                 : QStringLiteral("Individual12");
        QTimer::singleShot(300, view, [list, item] { rightClick(list, itemNamed(list, item)); });
    }
    if (seconds > 0)
        QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    return app.exec();
}
