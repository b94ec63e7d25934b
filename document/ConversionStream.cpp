#include "document/ConversionStream.h"

namespace orvelin {

// What a slot of the runner's ring carries beside its piece.
struct TConversionStream::TSlot {
    explicit TSlot(const TTextConverter& settings)
        : converter(settings.Target(), settings.Breaks(), settings.Row(), settings.Repair()) {}

    void Convert(TPiece& piece) {
        piece.out.Clear();
        report.Clear();
        converter.Convert(piece.text, form, piece.out, report, askUtf8 ? &wellFormed : nullptr);
        same = piece.out.View() == piece.text;
        piece.extraBytes = converter.ScratchPeak();
    }

    TTextConverter converter; // each slot has its own scratch buffers
    TConversionReport report;
    bool same = false;
    // Set before the piece is converted: the form it is converted as, and whether to tell if
    // the piece is well-formed UTF-8, which is then told in wellFormed.
    TFileForm form = TFileForm::Mixed;
    bool askUtf8 = false;
    bool wellFormed = false;
};

TConversionStream::TConversionStream(const TTextConverter& converter, unsigned threads,
                                     std::size_t pieceBytes, std::size_t holdBytes)
    : converter_(converter.Target(), converter.Breaks(), converter.Row(), converter.Repair()),
      runner_(threads, pieceBytes), holdBytes_(holdBytes) {}

TConversionStream::~TConversionStream() = default;

void TConversionStream::Prepare(TSlot& slot) const {
    const TFormState state = form_.load();
    const bool utf8 = state == TFormState::Utf8 || state == TFormState::Assumed;
    slot.form = utf8 ? TFileForm::Utf8 : TFileForm::Mixed;
    // While the form is open, a piece that is no UTF-8 settles it; once the look-ahead has
    // found UTF-8, such a piece is a text that changed.
    slot.askUtf8 = state == TFormState::Open || state == TFormState::Utf8;
}

void TConversionStream::Deliver(TPiece& piece) {
    const TSlot& slot = *slots_[piece.slot];
    (*write_)(piece.out.View(), slot.same);
    changed_ = changed_ || !slot.same;
    report_->Append(slot.report);
    taken_ += piece.text.size();
}

void TConversionStream::Hold(TPiece& piece) {
    holding_ = true;
    heldText_.Append(piece.text);
    heldEnds_.push_back(heldText_.size());
    runner_.Held().Change(heldCount_, heldText_.size());
    taken_ += piece.text.size();
    if (heldText_.size() > holdBytes_) {
        // Past the bound: the text has been UTF-8 this far, and is taken as UTF-8.
        form_ = TFormState::Assumed;
        ReleaseHeld(TFileForm::Utf8);
    }
}

void TConversionStream::ReleaseHeld(TFileForm form) {
    std::size_t from = 0;
    for (const std::size_t end : heldEnds_) {
        const std::string_view piece = heldText_.View().substr(from, end - from);
        from = end;
        heldOut_.Clear();
        heldReport_.Clear();
        converter_.Convert(piece, form, heldOut_, heldReport_);
        runner_.Held().Change(heldCount_,
                              heldText_.size() + heldOut_.size() + converter_.ScratchPeak());
        const bool same = heldOut_.View() == piece;
        (*write_)(heldOut_.View(), same);
        changed_ = changed_ || !same;
        report_->Append(heldReport_);
    }
    heldEnds_.clear();
    holding_ = false;
    // A hold as big as the bound gives its room back; a small one keeps it for the next run.
    if (heldText_.Capacity() > runner_.PieceBytes() * kLongPiece) {
        heldText_.Release();
        heldOut_.Release();
    }
    heldText_.Clear();
    heldOut_.Clear();
    runner_.Held().Change(heldCount_, 0);
}

void TConversionStream::Take(TPiece& piece) {
    TSlot& slot = *slots_[piece.slot];
    // A piece converted before the form was known takes its lines that could read as either
    // again, as UTF-8.
    auto again = [&] {
        slot.form = TFileForm::Utf8;
        slot.askUtf8 = false;
        slot.Convert(piece);
        runner_.Recount(piece);
    };
    switch (form_.load()) {
    case TFormState::Mixed:
        return Deliver(piece);
    case TFormState::Utf8:
        if (slot.askUtf8 && !slot.wellFormed) throw EStreamTextChanged();
        [[fallthrough]];
    case TFormState::Assumed:
        if (slot.form == TFileForm::Mixed && slot.report.ambiguousLineCount > 0) again();
        return Deliver(piece);
    case TFormState::Open:
        break;
    }
    // The text has been UTF-8 up to this piece, which was converted as a text that is not.
    if (!slot.wellFormed) {
        form_ = TFormState::Mixed;
        if (holding_) ReleaseHeld(TFileForm::Mixed);
        return Deliver(piece);
    }
    if (holding_) return Hold(piece);
    if (slot.report.ambiguousLineCount == 0) return Deliver(piece);
    // The first line that could read as either, in a text UTF-8 so far.
    if (!*lookAhead_) return Hold(piece);
    if ((*lookAhead_)(taken_ + piece.text.size())) {
        form_ = TFormState::Utf8;
        again();
    } else {
        form_ = TFormState::Mixed;
    }
    Deliver(piece);
}

bool TConversionStream::Run(const TStreamRead& read, const TStreamWrite& write,
                            TConversionReport& report, const TStreamLookAhead& lookAhead) {
    report.Clear();
    form_ = TFormState::Open;
    write_ = &write;
    lookAhead_ = &lookAhead;
    report_ = &report;
    taken_ = 0;
    changed_ = false;
    holding_ = false;
    heldText_.Clear();
    heldEnds_.clear();
    heldCount_ = 0;
    // Nothing of this run is used past it.
    struct TForget {
        TConversionStream& stream;
        ~TForget() {
            stream.write_ = nullptr;
            stream.lookAhead_ = nullptr;
            stream.report_ = nullptr;
        }
    } forget{*this};
    while (slots_.size() < runner_.Depth()) slots_.push_back(std::make_unique<TSlot>(converter_));
    runner_.Run(
        read,
        [this](TPiece& piece) {
            TSlot& slot = *slots_[piece.slot];
            Prepare(slot);
            slot.Convert(piece);
        },
        [this](TPiece& piece) { Take(piece); });
    // The text held back at the end: the text was UTF-8 throughout.
    if (holding_) {
        form_ = TFormState::Utf8;
        ReleaseHeld(TFileForm::Utf8);
    }
    return changed_;
}

} // namespace orvelin
