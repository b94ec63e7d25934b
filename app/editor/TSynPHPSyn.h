// The PHP highlighter: the tokenizer's nine token classes as the editor's styles, with their
// colours and weights. Styles are laid down line by line, each line starting in the state the
// line above ended in, and only as far as the control asks (the visible text and what lies
// before it).
#pragma once

#include "app/editor/Scintilla.h"

#include "php/PhpTokenizer.h"

#include <Qsci/qscilexercustom.h>

#include <QTimer>

#include <vector>

namespace orvelin {

class TSynPHPSyn : public QsciLexerCustom {
    Q_OBJECT
public:
    // Style numbers are the token classes' values.
    static constexpr int kStringStyle = static_cast<int>(php::TTokenClass::String);

    // `font` is the editor's font; its family and size go to every style.
    TSynPHPSyn(const QFont& font, QObject* parent = nullptr);

    const char* language() const override { return "PHP"; }
    QString description(int style) const override;
    QColor defaultColor(int style) const override;
    QFont defaultFont(int style) const override;
    QColor defaultPaper(int style) const override;
    void styleText(int start, int end) override;

    // The looks of a style: colour, bold, italic.
    struct TLooks {
        QColor foreground; // invalid: the editor's default text colour
        bool bold;
        bool italic;
    };
    static TLooks Looks(int style);

    // True while text skipped by a far jump is still being styled in the background.
    bool CatchingUp() const { return catchUp_ && catchUp_->isActive(); }

private:
    // Styles whole lines from the line of `from` to the line before `to`'s line end, starting in
    // the state the line above ended in.
    void StyleLines(TSciPos from, TSciPos to);
    // One step of catching up on text that was skipped or styled in a hurry.
    void CatchUp();

    QFont font_;
    // Styling up to here was done with the real states; beyond it, text may have been styled
    // in a hurry (from the start state) when the view jumped far ahead.
    TSciPos trueEnd_ = 0;
    QTimer* catchUp_ = nullptr;
    php::TPhpTokenizer tokenizer_;
    std::vector<php::TTokenClass> classes_;
};

} // namespace orvelin
