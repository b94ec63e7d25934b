#include "app/window/TForm1.h"

#include "app/editor/SynEditLines.h"
#include "app/editor/TSynEdit.h"
#include "app/window/MenuAccessibility.h"
#include "app/window/MenuKeys.h"
#include "app/window/MenuTree.h"
#include "app/window/ScreenFit.h"
#include "app/window/TApplication.h"
#include "app/window/TMenuItem.h"
#include "codec/ScriptCodec.h"
#include "document/DocumentCommands.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>

namespace orvelin {

TForm1* Form1 = nullptr;

namespace {
const QString kCaption = QStringLiteral("Orvelin.");
constexpr int kClientWidth = 944;
constexpr int kClientHeight = 597;
const QString kFilter = QStringLiteral(
    "PHP Files (*.php,*.php3,*.phtml,*.inc)|*.php;*.php3;*.phtml;*.inc|All File(s). (*.*)|*.*");
} // namespace

QString CaptionFor(const QString& path) {
    // In the system's own separators: C:\x\a.php on Windows.
    return path.isEmpty() ? kCaption
                          : kCaption + QStringLiteral(" [") + QDir::toNativeSeparators(path) +
                                QLatin1Char(']');
}

TForm1::TForm1(QWidget* parent) : QMainWindow(parent) {
    Form1 = this;
    // Before the menu bar exists: assistive technology is shown of each menu only the items a
    // user can see.
    MakeMenusAccessible();
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(kCaption);
    QFont font = this->font();
    font.setPixelSize(13);
    setFont(font);

    BuildMenu();
    ReachMenuBarByF10(*this);
    ShowKeyboardSelection(*MainMenu1);
    BuildDialogs();

    SynEdit1 = new TSynEdit(this);
    SynEdit1->setObjectName(QStringLiteral("SynEdit1"));
    setCentralWidget(SynEdit1);
    Lines = std::make_unique<TSynEditLines>(*SynEdit1);
    SynEdit1->setFocus();

    // The client area below the menu bar is 944 x 597.
    resize(kClientWidth, kClientHeight + MainMenu1->sizeHint().height());

    FormCreate();
}

TForm1::~TForm1() {
    if (Form1 == this) Form1 = nullptr;
}

void TForm1::BuildMenu() {
    MainMenu1 = menuBar();
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    for (const TMenuRow& row : kMenuTree) {
        TMenuItem* parentItem = row.parent ? this->*row.parent : nullptr;
        // A caption of "-" makes a separator line; Qt would draw a separator's text as a
        // section heading, so it gets none.
        const bool separator = QLatin1String(row.caption) == QLatin1String("-");
        auto* item =
            new TMenuItem(separator ? QString() : QString::fromUtf8(row.caption), row.tag, this);
        item->setObjectName(QString::fromUtf8(row.name));
        item->setSeparator(separator);
        this->*row.field = item;

        if (parentItem) {
            QMenu* submenu = parentItem->menu<QMenu*>();
            if (!submenu) {
                submenu = new QMenu(this);
                submenu->setObjectName(parentItem->objectName() + QStringLiteral("Menu"));
                parentItem->setMenu(submenu);
            }
            submenu->addAction(item);
        } else {
            MainMenu1->addAction(item);
        }
        item->setVisible(row.visible);

        if (row.onClick) {
            const TMenuHandler handler = row.onClick;
            connect(item, &QAction::triggered, this, [this, item, handler] {
                item->UndoSelfToggle();
                Application()->RunGuarded([&] { (this->*handler)(item); });
            });
        }
    }
}

void TForm1::BuildDialogs() {
    OpenD.owner = this;
    OpenD.Title = QStringLiteral("Open PHP existing file");
    OpenD.DefaultExt = QStringLiteral(".php");
    OpenD.Filter = kFilter;
    OpenD.Options = ofEnableSizing | ofViewDetail;

    SaveD.owner = this;
    SaveD.Title = QStringLiteral("Save PHP file as");
    SaveD.DefaultExt = QStringLiteral(".php");
    SaveD.Filter = kFilter;
    SaveD.Options = ofOverwritePrompt | ofEnableSizing | ofViewDetail;
}

void TForm1::ShowCentred() {
    ShowFittedOnScreen(*this);
}

void TForm1::FormCreate() {
    CurrentScript = 0;
    MenuItem10->SetChecked(true);
    CurrentFileName.clear();
}

void TForm1::SetCaption(const QString& path) {
    setWindowTitle(CaptionFor(path));
    if (!path.isEmpty()) shownPath_ = path;
}

QString TForm1::CurrentFolder() const {
    const QString& file = shownPath_.isEmpty() ? CurrentFileName : shownPath_;
    return file.isEmpty() ? QString() : QFileInfo(file).absolutePath();
}

void TForm1::MenuItem4Click(TMenuItem* /*sender*/) {
    setWindowTitle(kCaption);
    SynEdit1->ClearAll();
}

void TForm1::MenuItem6Click(TMenuItem* /*sender*/) {
    close();
}

void TForm1::MenuItem2Click(TMenuItem* /*sender*/) {
    OpenD.InitialDir = CurrentFolder();
    if (!OpenD.Execute()) return;
    OpenFile(OpenD.FileName);
}

void TForm1::OpenFile(const QString& path) {
    // Remembered before the file is read, so a failed open is still offered for saving.
    CurrentFileName = path;
    OpenDocument(*Lines, path);
    SetCaption(path);
}

void TForm1::MenuItem7Click(TMenuItem* sender) {
    SaveD.FileName = CurrentFileName;
    SaveD.InitialDir = CurrentFolder(); // where the dialog starts when it has no name to show
    if (!SaveD.Execute()) return;
    // The caption shows the chosen path whether or not the write then succeeds.
    SetCaption(SaveD.FileName);
    if (sender->Tag() == 0)
        SaveDocumentAnsi(*Lines, SaveD.FileName);
    else
        SaveDocumentUtf8(*Lines, SaveD.FileName);
}

void TForm1::MenuItem10Click(TMenuItem* sender) {
    for (TMenuItem* item : {MenuItem10, MenuItem11, MenuItem12, MenuItem13, MenuItem14, MenuItem15})
        item->SetChecked(false);
    sender->SetChecked(true);
    SwitchScript(*Lines, sender->Tag());
}

} // namespace orvelin
