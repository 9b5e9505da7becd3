/*
 * Runs alerts and file choosing as blocking Qt dialogs and turns their results into the platform's
 * answer types.
 */
#include "ui/LiveDialogs.h"

#include "platform/Brand.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

Dialogs::Answer LiveDialogs::alert(const Alert& alert)
{
    QMessageBox box;
    box.setWindowTitle(Brand::name);
    box.setIcon(QMessageBox::NoIcon);
    // Titles and texts may carry a server's name or a provider's message: never rich text.
    box.setTextFormat(Qt::PlainText);
    box.setText(alert.title);
    if (!alert.text.isEmpty()) {
        box.setInformativeText(alert.text);
    }
    // Buttons are kept in the order they were added, so the clicked one maps back to its index in
    // alert.buttons.
    QList<QAbstractButton*> buttons;
    for (qsizetype i = 0; i < alert.buttons.size(); ++i) {
        // Every button keeps the place it was given; the first is the one Return presses.
        QPushButton* button = box.addButton(alert.buttons.at(i), QMessageBox::ActionRole);
        if (i == 0) {
            box.setDefaultButton(button);
        }
        if (alert.buttons.at(i) == QStringLiteral("Cancel")) {
            box.setEscapeButton(button);
        }
        buttons.append(button);
    }
    // When no buttons are given, an OK button is added so the box can be closed, yet the answer
    // still reports -1.
    if (buttons.isEmpty()) {
        buttons.append(box.addButton(QMessageBox::Ok));
    }
    QCheckBox* suppression = nullptr;
    if (alert.suppressionText) {
        suppression = new QCheckBox(*alert.suppressionText);
        box.setCheckBox(suppression);
    }
    box.exec();

    Answer answer;
    // indexOf gives -1 when the clicked button is not among the listed ones.
    answer.button = alert.buttons.isEmpty() ? -1 : static_cast<int>(buttons.indexOf(box.clickedButton()));
    answer.suppressed = suppression && suppression->isChecked();
    return answer;
}

std::optional<QString> LiveDialogs::chooseFile(const QString& title, const QString& nameFilter)
{
    // Qt returns an empty string when the dialog is cancelled, and that becomes nullopt.
    const QString file = QFileDialog::getOpenFileName(nullptr, title, QString(), nameFilter);
    if (file.isEmpty()) {
        return std::nullopt;
    }
    return file;
}
