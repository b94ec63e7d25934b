#include "app/window/FileDialog.h"

#include <QFileDialog>
#include <QFileSystemModel>

namespace orvelin {

std::vector<TFilterEntry> ParseFilter(const QString& filter) {
    std::vector<TFilterEntry> entries;
    const QStringList parts = filter.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        TFilterEntry entry{parts[i], {}};
        for (const QString& pattern : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
            // On the system the filter syntax comes from, "*.*" also matches names without a
            // dot; here that is "*".
            entry.patterns << (pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern);
        }
        entries.push_back(entry);
    }
    return entries;
}

bool TFileDialog::Execute() {
    return Runner ? Runner(*this) : RunQFileDialog(*this);
}

void ConfigureQFileDialog(QFileDialog& dialog, const TFileDialog& settings) {
    const bool save = settings.Kind == TFileDialog::TKind::Save;
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Neither dialog insists that the file exists: a typed name comes back as it is.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setWindowTitle(settings.Title);
    dialog.setDefaultSuffix(settings.DefaultExt.startsWith(QLatin1Char('.'))
                                ? settings.DefaultExt.mid(1)
                                : settings.DefaultExt);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !(settings.Options & ofOverwritePrompt));
    dialog.setSizeGripEnabled(settings.Options & ofEnableSizing);
    dialog.setViewMode(settings.Options & ofViewDetail ? QFileDialog::Detail : QFileDialog::List);
    if (!settings.InitialDir.isEmpty()) dialog.setDirectory(settings.InitialDir);

    // Qt reads a filter's patterns from the parentheses of its label, which would turn
    // "PHP Files (*.php,*.php3,*.phtml,*.inc)" into one pattern that matches nothing. The labels
    // stay as they are; the real patterns go to the dialog's file model whenever an entry is
    // selected.
    const std::vector<TFilterEntry> entries = ParseFilter(settings.Filter);
    QStringList labels;
    for (const TFilterEntry& entry : entries) labels << entry.label;
    dialog.setNameFilters(labels);
    auto* model = dialog.findChild<QFileSystemModel*>();
    auto applyPatterns = [model, entries](const QString& label) {
        for (const TFilterEntry& entry : entries) {
            if (entry.label == label && model) model->setNameFilters(entry.patterns);
        }
    };
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, applyPatterns);
    if (settings.FilterIndex >= 1 && settings.FilterIndex <= static_cast<int>(entries.size())) {
        const QString& label = entries[static_cast<std::size_t>(settings.FilterIndex - 1)].label;
        dialog.selectNameFilter(label); // emits no filterSelected
        applyPatterns(label);
    }
    if (!settings.FileName.isEmpty()) dialog.selectFile(settings.FileName);
}

bool RunQFileDialog(TFileDialog& settings) {
    QFileDialog dialog(settings.Owner);
    ConfigureQFileDialog(dialog, settings);
    if (dialog.exec() != QDialog::Accepted) return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return false;
    settings.FileName = chosen.first();
    return true;
}

} // namespace orvelin
