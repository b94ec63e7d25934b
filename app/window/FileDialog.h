// The open and save dialogs as components: their settings are plain data, and showing one goes
// through a replaceable runner, so tests can answer a dialog without a real window.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QFileDialog;
class QWidget;

namespace orvelin {

enum TOpenOption : unsigned {
    ofOverwritePrompt = 1u << 0, // ask before returning the name of a file that exists
    ofEnableSizing = 1u << 1,    // the dialog can be resized
    ofViewDetail = 1u << 2,      // the file list starts in the detailed view
};

// One entry of a dialog filter: the label shown, and the patterns that select the files.
struct TFilterEntry {
    QString label;
    QStringList patterns;
};

// Splits "label|pat;pat|label|pat" into its entries. The pattern "*.*" means every file, also
// those without a dot in their name.
std::vector<TFilterEntry> ParseFilter(const QString& filter);

class TFileDialog {
public:
    enum class TKind { Open, Save };

    explicit TFileDialog(TKind dialogKind) : kind(dialogKind) {}

    // Shows the dialog modally over owner. True when the user confirmed a name, which is then
    // in FileName as a full path; false when cancelled, leaving FileName as it was.
    bool Execute();

    TKind kind;
    QWidget* owner = nullptr;
    QString Title;
    QString DefaultExt; // ".php": added to a typed name without an extension
    QString Filter;
    int FilterIndex = 1; // 1-based entry of Filter selected when the dialog opens
    unsigned Options = 0;
    QString FileName;
    QString InitialDir;

    // Shows the dialog; the real one by default. Tests put a function here that answers it.
    std::function<bool(TFileDialog&)> runner;
};

// Applies the settings of `settings` to a Qt file dialog (Qt's own widget dialog, so that the
// filter patterns behave the same everywhere).
void ConfigureQFileDialog(QFileDialog& dialog, const TFileDialog& settings);

// The real runner: a modal QFileDialog with the settings of `settings`.
bool RunQFileDialog(TFileDialog& settings);

} // namespace orvelin
