/*
 * Measures each table's shortage and spare room in a first pass over its header, then shrinks the
 * roomy sections and widens the narrow ones, touching only visible sections in Interactive mode.
 */
#include "app/fit/headerfit.h"

#include <QHeaderView>
#include <QTableView>
#include <QVector>

void fitHeaderCaptions(QWidget *form)
{
    // Size hints depend on the font and style, so both must be in place before measuring.
    form->ensurePolished();
    for (QTableView *view : form->findChildren<QTableView *>()) {
        QHeaderView *header = view->horizontalHeader();
        if (!header || header->isHidden())
            continue;
        header->ensurePolished();
        const int count = header->count();
        QVector<int> spare(count, 0);
        int short_ = 0;
        for (int c = 0; c < count; ++c) {
            if (header->isSectionHidden(c) || header->sectionResizeMode(c) != QHeaderView::Interactive)
                continue;
            // With size 50 and hint 80 the gap is -30 and adds 30 to the shortage; size 120 and
            // hint 90 leaves 30 spare.
            const int gap = header->sectionSize(c) - header->sectionSizeHint(c);
            if (gap < 0)
                short_ -= gap;
            else
                spare[c] = gap;
        }
        if (short_ == 0)
            continue;
        const bool keepTotal = view->horizontalScrollBarPolicy() == Qt::ScrollBarAlwaysOff;
        int taken = 0;
        // Takes from the left, and never below a section's own hint.
        for (int c = 0; keepTotal && c < count && taken < short_; ++c) {
            const int take = qMin(spare[c], short_ - taken);
            if (take > 0)
                header->resizeSection(c, header->sectionSize(c) - take);
            taken += take;
        }
        // A table without that room scrolls rather than cut a caption.
        if (keepTotal && taken < short_)
            view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        // Starts from the whole shortage, not from what was taken, so narrow sections reach their
        // hints even when spare room ran out.
        int given = short_;
        for (int c = 0; c < count && given > 0; ++c) {
            if (header->isSectionHidden(c) || header->sectionResizeMode(c) != QHeaderView::Interactive)
                continue;
            const int gap = header->sectionSizeHint(c) - header->sectionSize(c);
            if (gap <= 0)
                continue;
            const int add = qMin(gap, given);
            header->resizeSection(c, header->sectionSize(c) + add);
            given -= add;
        }
    }
}
