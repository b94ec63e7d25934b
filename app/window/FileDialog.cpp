#include "app/window/FileDialog.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QListView>
#include <QLocale>
#include <QMimeDatabase>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QTreeView>

#include <algorithm>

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

namespace {

// The widest text `metrics` draws of `texts`.
int Widest(const QFontMetrics& metrics, const QStringList& texts) {
    int widest = 0;
    for (const QString& text : texts) widest = std::max(widest, metrics.horizontalAdvance(text));
    return widest;
}

// What the detail view's columns show at their widest in a folder of sources, in the forms
// the file model writes them: a size ("1,023 bytes", "1023.9 KiB"), a type (the MIME
// comments of the files a PHP tree holds), the date and time of a last change.
QStringList SampleSizes() {
    const QLocale locale = QLocale::system();
    return {locale.formattedDataSize(1023), locale.formattedDataSize(1023 * 1024 + 921),
            locale.formattedDataSize(qint64(1023) * 1024 * 1024 + 943718)};
}
QStringList SampleTypes() {
    QStringList types{QStringLiteral("Folder")};
    const QMimeDatabase mimes;
    for (const char* name : {"application/x-php", "text/plain", "text/html", "text/css",
                             "application/javascript", "application/json", "application/xml",
                             "image/png", "application/x-shellscript", "text/markdown"})
        types << mimes.mimeTypeForName(QString::fromLatin1(name)).comment();
    return types;
}
QStringList SampleDates() {
    const QLocale locale = QLocale::system();
    return {
        locale.toString(QDateTime(QDate(2026, 12, 28), QTime(23, 58, 58)), QLocale::ShortFormat),
        locale.toString(QDateTime(QDate(2026, 9, 30), QTime(10, 48, 8)), QLocale::ShortFormat)};
}

// Sizes the dialog so that its first look shows the places beside the files and every column
// of the detailed list without cutting: Qt's own first size is narrower than its columns.
void FitColumns(QFileDialog& dialog) {
    auto* tree = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    auto* sidebar = dialog.findChild<QListView*>(QStringLiteral("sidebar"));
    auto* splitter = dialog.findChild<QSplitter*>(QStringLiteral("splitter"));
    if (!tree || !sidebar || !splitter) return; // another Qt: leave its own layout
    QHeaderView* header = tree->header();
    const QFontMetrics metrics = tree->fontMetrics();
    const int padding = 2 * tree->style()->pixelMetric(QStyle::PM_HeaderMargin) +
                        tree->style()->pixelMetric(QStyle::PM_HeaderMarkSize) + 12;
    const QStringList samples[] = {SampleSizes(), SampleTypes(), SampleDates()};
    int columns = 0;
    for (int column = 1; column <= 3 && column < header->count(); ++column) {
        const int width = std::max(header->sectionSizeHint(column),
                                   Widest(metrics, samples[column - 1]) + padding);
        header->resizeSection(column, width);
        columns += width;
    }
    // The name column: room for a long file name, and at least what Qt gives it.
    const int name =
        std::max(header->sectionSize(0), metrics.horizontalAdvance(QStringLiteral("m")) * 28);
    header->resizeSection(0, name);

    const int places = sidebar->sizeHintForColumn(0) + 2 * sidebar->frameWidth() +
                       sidebar->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 8;
    const int list = name + columns + 2 * tree->frameWidth() +
                     tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4;
    // The dialog's margins around the splitter, as its layout has them now.
    const int outside = std::max(0, dialog.sizeHint().width() - splitter->sizeHint().width());
    int width =
        std::max(dialog.sizeHint().width(), places + splitter->handleWidth() + list + outside);
    int height = std::max(dialog.sizeHint().height(), 28 * metrics.height());
    if (const QScreen* screen = dialog.screen()) {
        const QSize room = screen->availableGeometry().size() * 9 / 10;
        width = std::min(width, room.width());
        height = std::min(height, room.height());
    }
    dialog.resize(width, height);
    splitter->setSizes({places, width - places});
}

} // namespace

bool TFileDialog::Execute() {
    return runner ? runner(*this) : RunQFileDialog(*this);
}

void ConfigureQFileDialog(QFileDialog& dialog, const TFileDialog& settings) {
    const bool save = settings.kind == TFileDialog::TKind::Save;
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
    FitColumns(dialog);
}

bool RunQFileDialog(TFileDialog& settings) {
    QFileDialog dialog(settings.owner);
    ConfigureQFileDialog(dialog, settings);
    if (dialog.exec() != QDialog::Accepted) return false;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty()) return false;
    settings.FileName = chosen.first();
    return true;
}

} // namespace orvelin
