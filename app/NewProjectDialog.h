#pragma once

#include <cstdint>

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Asks for the name of a new project and the method it is analysed with; refuses names that
// would not make a plain folder of the projects folder.
class NewProjectDialog : public QDialog
{
    Q_OBJECT

public:
    explicit NewProjectDialog(QWidget* parent = nullptr);

    QString projectName() const;
    // 0 spot-pattern method, 1 template method.
    std::int32_t method() const { return methodIndex; }

    // Why name cannot become the project's folder, in words for the user; empty when it can.
    static QString nameProblem(const QString& name);

public slots:
    // Keeps the dialog open, after saying why, while the name is not usable.
    void accept() override;

private slots:
    void comboBoxChanged(int i);

private:
    QLineEdit* nameEdit = nullptr;
    QComboBox* methodCombo = nullptr;
    std::int32_t methodIndex = 0;
    QLabel* nameCaption = nullptr;
    QLabel* methodCaption = nullptr;
    QPushButton* saveButton = nullptr;
    QPushButton* cancelButton = nullptr;
};
