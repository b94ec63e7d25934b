// The main window: its menu, its two file dialogs, the editor, and the menu commands.
#pragma once

#include "app/window/FileDialog.h"

#include <QMainWindow>

#include <memory>

namespace orvelin {

class TMenuItem;
class TSynEdit;
class TSynEditLines;

// The window caption: "Orvelin." alone, or followed by the path in square brackets.
QString CaptionFor(const QString& path);

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    // Builds the window from its settings, menu and components, then runs FormCreate. The
    // window is not shown yet.
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Shows the window for the first time, centred on its screen and no larger than the
    // screen's free area.
    void ShowCentred();
    // Open's steps on a path given to the program, as if it had been chosen in OpenD.
    void OpenFile(const QString& path);

    // Handlers, each taking the item that was chosen.
    void FormCreate();
    void MenuItem2Click(TMenuItem* sender);  // Open
    void MenuItem4Click(TMenuItem* sender);  // New
    void MenuItem6Click(TMenuItem* sender);  // Exit
    void MenuItem7Click(TMenuItem* sender);  // Save Type ANSI (Tag 0) / Save Type UTF8 (Tag 1)
    void MenuItem10Click(TMenuItem* sender); // the six script commands, Tag = row

    const QString& GetCurrentFileName() const { return CurrentFileName; }

    // Components, owned by the window.
    QMenuBar* MainMenu1 = nullptr;
    TMenuItem* MenuItem1 = nullptr;
    TMenuItem* MenuItem2 = nullptr;
    TMenuItem* MenuItem3 = nullptr;
    TMenuItem* MenuItem4 = nullptr;
    TMenuItem* MenuItem5 = nullptr;
    TMenuItem* MenuItem6 = nullptr;
    TMenuItem* MenuItem7 = nullptr;
    TMenuItem* MenuItem8 = nullptr;
    TMenuItem* MenuItem9 = nullptr;
    TMenuItem* MenuItem10 = nullptr;
    TMenuItem* MenuItem11 = nullptr;
    TMenuItem* MenuItem12 = nullptr;
    TMenuItem* MenuItem13 = nullptr;
    TMenuItem* MenuItem14 = nullptr;
    TMenuItem* MenuItem15 = nullptr;
    TFileDialog OpenD{TFileDialog::TKind::Open};
    TFileDialog SaveD{TFileDialog::TKind::Save};
    TSynEdit* SynEdit1 = nullptr;

    // SynEdit1's lines as the document commands see them.
    std::unique_ptr<TSynEditLines> Lines;

private:
    void BuildMenu();
    void BuildDialogs();
    // The caption for `path`, which also becomes the file the dialogs start beside.
    void SetCaption(const QString& path);
    // The folder of the file the window last showed in its caption (opened or saved), else of
    // CurrentFileName; empty when there is neither. Both dialogs start there.
    QString CurrentFolder() const;

    QString CurrentFileName; // the path last chosen in OpenD, as the dialog returned it
    QString shownPath_;      // the path the caption last named
};

// The one main window, set as soon as its construction starts.
extern TForm1* Form1;

} // namespace orvelin
