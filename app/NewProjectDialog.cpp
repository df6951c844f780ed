#include "app/NewProjectDialog.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

NewProjectDialog::NewProjectDialog(QWidget* parent) : QDialog(parent)
{
    nameCaption = new QLabel(tr("Project Name:"));
    methodCaption = new QLabel(tr("Analyze with:"));
    saveButton = new QPushButton(tr("Save"));
    cancelButton = new QPushButton(tr("Cancel"));
    nameEdit = new QLineEdit;
    methodCombo = new QComboBox;
    methodCombo->addItem(tr("V3A"));
    methodCombo->addItem(tr("Image matching"));
    // The two names say little to someone new to the program.
    methodCombo->setItemData(0,
                             tr("Spot patterns: three reference points and at least twelve spots "
                                "per photograph"),
                             Qt::ToolTipRole);
    methodCombo->setItemData(1,
                             tr("Templates: two reference points per photograph; the region they "
                                "mark is matched"),
                             Qt::ToolTipRole);
    // Return in the name field saves, as the user expects of a one-field form.
    saveButton->setDefault(true);

    auto* grid = new QGridLayout;
    grid->setColumnStretch(1, 2);
    grid->addWidget(nameCaption, 0, 0);
    grid->addWidget(nameEdit, 0, 1);
    grid->addWidget(methodCaption, 1, 0, Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(methodCombo, 1, 1, Qt::AlignLeft);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(saveButton);
    buttons->addWidget(cancelButton);
    grid->addLayout(buttons, 2, 1, Qt::AlignRight);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);

    connect(saveButton, &QPushButton::clicked, this, &NewProjectDialog::accept,
            Qt::UniqueConnection);
    connect(cancelButton, &QPushButton::clicked, this, &NewProjectDialog::reject,
            Qt::UniqueConnection);
    connect(methodCombo, &QComboBox::currentIndexChanged, this, &NewProjectDialog::comboBoxChanged,
            Qt::UniqueConnection);
    setWindowTitle(tr("New Project"));
}

QString NewProjectDialog::projectName() const
{
    return nameEdit->text();
}

void NewProjectDialog::comboBoxChanged(int i)
{
    methodIndex = i;
}

QString NewProjectDialog::nameProblem(const QString& name)
{
    // The name becomes a folder beside the other projects and the base name of the project
    // file: anything that would lead elsewhere, or hide the folder, is refused.
    if (name.trimmed().isEmpty())
        return tr("The project has no name. Please enter a name for it.");
    if (name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return tr("The project name \"%1\" cannot contain \"/\" or \"\\\". Please enter "
                  "another name.")
            .arg(name);
    if (name.contains(QLatin1String("..")))
        return tr("The project name \"%1\" cannot contain \"..\". Please enter another name.")
            .arg(name);
    if (name.startsWith(QLatin1Char('.')))
        return tr("The project name \"%1\" cannot start with \".\". Please enter another name.")
            .arg(name);
    return QString();
}

void NewProjectDialog::accept()
{
    const QString problem = nameProblem(nameEdit->text());
    if (!problem.isEmpty()) {
        QMessageBox::warning(this, tr("Invalid project name"), problem);
        nameEdit->setFocus();
        return;
    }
    QDialog::accept();
}
