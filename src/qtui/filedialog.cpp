// The save dialog of the forms model as Qt's file dialog.

#include <QApplication>
#include <QFileDialog>

#include "forms/dialogs.h"
#include "qtui/convert_p.h"
#include "qtui/qtdriver.h"

namespace orcev {

namespace {

// "Arquivos CSV (*.csv)|*.csv|Todos os arquivos|*" as Qt's name filters:
// "Arquivos CSV (*.csv)", "Todos os arquivos (*)".
QStringList NameFilters(const std::string& filter) {
    QStringList parts = Q(filter).split('|');
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1].replace(';', ' ');
        if (parts[i].contains('('))
            out << parts[i];
        else
            out << parts[i] + " (" + patterns + ")";
    }
    return out;
}

}  // namespace

std::string TQtDriver::ExecuteSaveDialog(const TSaveDialog& dialog) {
    QWidget* parent = QApplication::activeModalWidget();
    if (!parent)
        parent = main_;
    QFileDialog box(parent, Q(dialog.Title()), Q(dialog.InitialDir()));
    box.setObjectName("orcevSaveDialog");
    box.setAcceptMode(QFileDialog::AcceptSave);
    box.setFileMode(QFileDialog::AnyFile);
    const QStringList filters = NameFilters(dialog.Filter());
    if (!filters.isEmpty())
        box.setNameFilters(filters);
    box.setDefaultSuffix(Q(dialog.DefaultExt()));
    if (!dialog.FileName().empty())
        box.selectFile(Q(dialog.FileName()));
    if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty())
        return {};
    return U(box.selectedFiles().front());
}

}  // namespace orcev
