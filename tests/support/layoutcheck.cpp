/*
 * Inspects a shown window for layout faults: controls that lie out of view, cannot be clicked,
 * overlap, crowd a hand-placed holder or cut off their captions. The checks of a whole root walk
 * visibleControls, compare rectangles in window coordinates or text sizes with the room the style
 * leaves, and return a sentence for each fault, so an empty list means none was found. Widgets
 * must be visible and laid out first, since hidden ones are passed over. The two line-edit checks
 * instead put a text into one edit and leave it there.
 */
#include "tests/support/layoutcheck.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QAbstractScrollArea>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOption>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextDocumentFragment>
#include <QTextEdit>

namespace LayoutCheck {

namespace {

// Controls keep this gap, so that a font of the same kind a pixel wider or
// taller changes nothing.
const int kSlack = 1;

// Accepts the kinds of widget a user reads or operates. A name is required because faults are
// reported by it, and Qt names inner parts of its own widgets with a qt_ prefix.
bool isControl(const QWidget *w)
{
    const QString name = w->objectName();
    if (name.isEmpty() || name.startsWith(QLatin1String("qt_")))
        return false;
    return qobject_cast<const QAbstractButton *>(w) || qobject_cast<const QLabel *>(w)
        || qobject_cast<const QLineEdit *>(w) || qobject_cast<const QComboBox *>(w)
        || qobject_cast<const QAbstractSpinBox *>(w) || qobject_cast<const QGroupBox *>(w)
        || qobject_cast<const QAbstractItemView *>(w) || qobject_cast<const QTextEdit *>(w);
}

// Window coordinates give the rectangles one origin, so widgets with different parents can be
// compared.
QRect inWindow(const QWidget *w)
{
    return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

QString describe(const QWidget *w)
{
    return QStringLiteral("%1 (%2)").arg(w->objectName(), QLatin1String(w->metaObject()->className()));
}

QString rectText(const QRect &r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// A button's text as drawn: mnemonic marks gone.
QString shownText(QString text)
{
    // A double ampersand stands for a literal one, so it is parked as \x01 while single marks are
    // removed: "Save && &Quit" becomes "Save & Quit".
    text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// Returns the width of the widest line, since horizontalAdvance on its own would measure the text
// as a single line.
int textWidth(const QFontMetrics &fm, const QString &text)
{
    int widest = 0;
    for (const QString &line : text.split(QLatin1Char('\n')))
        widest = qMax(widest, fm.horizontalAdvance(line));
    return widest;
}

QString fault(const QWidget *w, const QString &what, int needed, int room)
{
    return QStringLiteral("%1: %2 needs %3 px, has %4").arg(describe(w), what).arg(needed).arg(room);
}

void checkLabel(const QLabel *label, QStringList *faults)
{
    QString text = label->text();
    // A word-wrapped label breaks its text to suit its width, so one line's width proves nothing
    // about it.
    if (text.isEmpty() || label->wordWrap())
        return;
    // Tags take no room on screen, so they are dropped before measuring. The rest is measured in
    // the label's own font, which does not count bold or larger spans.
    if (label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text)))
        text = QTextDocumentFragment::fromHtml(text).toPlainText();
    const QFontMetrics fm(label->font());
    QRect room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                -label->margin());
    int indent = label->indent();
    // A negative indent leaves the choice to QLabel, which then indents a framed label by half the
    // width of an x.
    if (indent < 0 && label->frameWidth() > 0)
        indent = fm.horizontalAdvance(QLatin1Char('x')) / 2;
    if (indent > 0)
        room.adjust(indent, 0, 0, 0);
    // One newline means two lines, so a font 15 px high then needs 30 px of room.
    const int lines = text.count(QLatin1Char('\n')) + 1;
    const int width = textWidth(fm, text);
    if (width > room.width())
        *faults << fault(label, QStringLiteral("caption \"%1\"").arg(text), width, room.width());
    if (fm.height() * lines > room.height())
        *faults << fault(label, QStringLiteral("caption \"%1\" height").arg(text), fm.height() * lines,
                         room.height());
}

// Rebuilds by hand the option the button gives its style, since initStyleOption is protected. The
// features matter because a style may reserve room for a default frame or a menu arrow, which
// shrinks the contents rectangle.
QStyleOptionButton buttonOption(const QAbstractButton *button)
{
    QStyleOptionButton opt;
    opt.initFrom(button);
    opt.text = button->text();
    opt.icon = button->icon();
    opt.iconSize = button->iconSize();
    if (const auto *push = qobject_cast<const QPushButton *>(button)) {
        if (push->isDefault() || push->autoDefault())
            opt.features |= QStyleOptionButton::AutoDefaultButton;
        if (push->isFlat())
            opt.features |= QStyleOptionButton::Flat;
        if (push->menu())
            opt.features |= QStyleOptionButton::HasMenu;
    }
    return opt;
}

void checkButton(const QAbstractButton *button, QStringList *faults)
{
    const QString text = shownText(button->text());
    if (text.isEmpty())
        return;
    QStyleOptionButton opt = buttonOption(button);
    QStyle::SubElement element = QStyle::SE_PushButtonContents;
    // Each kind has its own contents element. Other buttons, such as tool buttons, are passed
    // over.
    if (qobject_cast<const QCheckBox *>(button))
        element = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<const QRadioButton *>(button))
        element = QStyle::SE_RadioButtonContents;
    else if (!qobject_cast<const QPushButton *>(button))
        return;
    const QRect room = button->style()->subElementRect(element, &opt, button);
    int width = textWidth(QFontMetrics(button->font()), text);
    // The icon takes its width plus 4 px: a text of 60 px with a 16 px icon needs 80 px.
    if (!button->icon().isNull())
        width += button->iconSize().width() + 4;
    if (width > room.width())
        *faults << fault(button, QStringLiteral("caption \"%1\"").arg(text), width, room.width());
    // Only the ink counts here: a short button may cut the font's leading.
    const int height = QFontMetrics(button->font()).tightBoundingRect(text).height();
    if (height > room.height())
        *faults << fault(button, QStringLiteral("caption \"%1\" height").arg(text), height,
                         room.height());
}

void checkGroupBox(const QGroupBox *box, QStringList *faults)
{
    if (box->title().isEmpty())
        return;
    QStyleOptionGroupBox opt;
    opt.initFrom(box);
    opt.text = box->title();
    opt.lineWidth = 1;
    opt.midLineWidth = 0;
    opt.textAlignment = Qt::Alignment(box->alignment());
    opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    // A check box takes room beside the title, so the style has to know of it before it places the
    // label.
    if (box->isCheckable())
        opt.subControls |= QStyle::SC_GroupBoxCheckBox;
    const QRect label =
        box->style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, box);
    // The style sizes the title's rect to the text; the box must hold it.
    if (!box->rect().contains(label))
        *faults << QStringLiteral("%1: title \"%2\" at %3 runs out of the box %4")
                       .arg(describe(box), box->title(), rectText(label), rectText(box->rect()));
}

void checkCombo(const QComboBox *combo, QStringList *faults)
{
    if (combo->isEditable())
        return;   // its line edit is a value field
    QStyleOptionComboBox opt;
    opt.initFrom(combo);
    opt.editable = false;
    opt.frame = combo->hasFrame();
    opt.subControls = QStyle::SC_All;
    const QRect room =
        combo->style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, combo);
    const QFontMetrics fm(combo->font());
    // Each item is measured, not just the current one, because a later choice may show a longer
    // text.
    for (int i = 0; i < combo->count(); ++i) {
        const QString text = combo->itemText(i);
        // The style draws the text up to 1 px inside the field and clips it
        // at the field's edge; a glyph may reach past its advance. One more
        // pixel keeps it whole in a font a pixel wider.
        const int width = 2 + qMax(fm.horizontalAdvance(text), fm.boundingRect(text).right() + 1);
        // With an advance of 50 and ink that ends at pixel 51, width is 2 + 52 = 54, so a field of
        // 53 px is a fault.
        if (width > room.width())
            *faults << fault(combo, QStringLiteral("item \"%1\"").arg(text), width, room.width());
    }
}

void checkHeader(const QTableView *view, QStringList *faults)
{
    const QHeaderView *header = view->horizontalHeader();
    if (!header || !header->isVisible())
        return;
    for (int c = 0; c < header->count(); ++c) {
        if (header->isSectionHidden(c))
            continue;
        const QString caption = view->model()->headerData(c, Qt::Horizontal).toString();
        // The header's own hint stands for the needed width, as it allows for margins as well as
        // the text.
        if (header->sectionSize(c) < header->sectionSizeHint(c))
            faults->append(fault(view, QStringLiteral("column \"%1\"").arg(caption.trimmed()),
                                 header->sectionSizeHint(c), header->sectionSize(c)));
    }
}

void checkTabs(const QTabBar *bar, QStringList *faults)
{
    for (int i = 0; i < bar->count(); ++i) {
        if (!bar->isTabEnabled(i) || !bar->isTabVisible(i))
            continue;
        const QRect tab = bar->tabRect(i);
        // A bar too narrow for its tabs scrolls them, which places some beyond its own rectangle
        // where they cannot be seen whole.
        if (!bar->rect().contains(tab))
            *faults << QStringLiteral("%1: tab \"%2\" at %3 lies outside the tab bar %4")
                           .arg(describe(bar->parentWidget()), bar->tabText(i), rectText(tab),
                                rectText(bar->rect()));
    }
}

} // namespace

QList<QWidget *> visibleControls(QWidget *root)
{
    QList<QWidget *> controls;
    QList<QWidget *> all = root->findChildren<QWidget *>();
    // findChildren leaves out root itself, which may be a control too.
    all.prepend(root);
    for (QWidget *w : all) {
        if (!w->isVisible() || !isControl(w))
            continue;
        // The parts of a compound control are its own business.
        bool inner = false;
        // Climbs from the parent towards the window. The line edit inside an editable combo box is
        // dropped this way, while the combo box itself stays in the list.
        for (QWidget *p = w->parentWidget(); p && p != root->window(); p = p->parentWidget()) {
            if (qobject_cast<QComboBox *>(p) || qobject_cast<QAbstractSpinBox *>(p)
                || qobject_cast<QAbstractItemView *>(p)) {
                inner = true;
                break;
            }
        }
        if (!inner)
            controls << w;
    }
    return controls;
}

QRect seenArea(QWidget *top)
{
    QRect seen = top->rect();
    if (auto *main = qobject_cast<QMainWindow *>(top)) {
        // QRect::bottom() is the last row inside, hence the + 1: a menu bar 20 px high at row 0
        // has bottom 19, and the seen area starts at 20. The status bar below mirrors this with -
        // 1.
        if (main->menuWidget() && main->menuWidget()->isVisible())
            seen.setTop(main->menuWidget()->geometry().bottom() + 1);
        if (main->statusBar()->isVisible())
            seen.setBottom(main->statusBar()->geometry().top() - 1);
    }
    return seen;
}

QStringList outOfView(QWidget *root)
{
    QStringList faults;
    QWidget *top = root->window();
    const QRect seen = seenArea(top);
    for (QWidget *w : visibleControls(root)) {
        const QRect r = inWindow(w);
        // A disabled control parked wholly outside the window offers nothing.
        if (!w->isEnabled() && !top->rect().intersects(r))
            continue;
        if (!seen.contains(r)) {
            faults << QStringLiteral("%1 at %2 is not wholly in the seen area %3")
                          .arg(describe(w), rectText(r), rectText(seen));
            continue;
        }
        // Lying inside the window is not enough, because a parent clips its children, so each
        // ancestor below the window must hold the control too. The loop stops at the first that
        // does not, which gives one fault per control.
        for (QWidget *p = w->parentWidget(); p && p != top; p = p->parentWidget()) {
            if (!inWindow(p).contains(r)) {
                faults << QStringLiteral("%1 at %2 runs out of %3 at %4")
                              .arg(describe(w), rectText(r), describe(p), rectText(inWindow(p)));
                break;
            }
        }
    }
    return faults;
}

QStringList unreachable(QWidget *root)
{
    QStringList faults;
    for (QWidget *w : visibleControls(root)) {
        if (!w->isEnabled() && !w->window()->rect().intersects(inWindow(w)))
            continue;
        const QPoint centre = w->mapToGlobal(w->rect().center());
        // Asks what lies there on screen, so another window of the program on top of this one
        // would be reported as the hit.
        QWidget *hit = QApplication::widgetAt(centre);
        // A hit on a descendant counts as well, since an item view, for one, takes clicks through
        // its viewport. hit is null when no widget of the program lies there.
        if (hit != w && !w->isAncestorOf(hit))
            faults << QStringLiteral("a click at the centre of %1 reaches %2")
                          .arg(describe(w), hit ? describe(hit) : QStringLiteral("nothing"));
    }
    return faults;
}

// Where a control draws: a label its text, others all of themselves.
static QRect drawnArea(const QWidget *w)
{
    const QRect whole = inWindow(w);
    // Wrapped and rich labels count as a whole, since plain font metrics cannot tell where their
    // lines fall.
    const auto *label = qobject_cast<const QLabel *>(w);
    if (!label || label->wordWrap() || label->textFormat() == Qt::RichText
        || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())))
        return whole;
    const QFontMetrics fm(label->font());
    const QString text = label->text();
    const QSize size(textWidth(fm, text), fm.height() * (int(text.count(QLatin1Char('\n'))) + 1));
    // A left-aligned text of 40 px in a label 100 px wide yields a 40 px area, so a neighbour may
    // lie over the empty 60 px without a fault.
    const QRect inLabel = QStyle::alignedRect(label->layoutDirection(), label->alignment(), size,
                                              label->contentsRect());
    // alignedRect worked in the label's coordinates, so the result is moved to the window's and
    // cut to the label, outside which nothing is drawn.
    return inLabel.translated(whole.topLeft()) & whole;
}

QStringList overlapping(QWidget *root)
{
    QStringList faults;
    const QList<QWidget *> controls = visibleControls(root);
    for (int i = 0; i < controls.size(); ++i) {
        const QRect a = drawnArea(controls[i]);
        for (int j = i + 1; j < controls.size(); ++j) {
            // A group box holds its controls by design, so a nested pair is no overlap.
            if (controls[i]->isAncestorOf(controls[j]) || controls[j]->isAncestorOf(controls[i]))
                continue;
            const QRect b = drawnArea(controls[j]);
            // Growing one side by kSlack makes touching a fault: when a ends at x = 9, it grows to
            // 10 and meets a neighbour in the same row that starts at 10, while one that starts at
            // 11 passes.
            if (a.adjusted(-kSlack, -kSlack, kSlack, kSlack).intersects(b))
                faults << QStringLiteral("%1 at %2 overlaps or touches %3 at %4")
                              .arg(describe(controls[i]), rectText(a), describe(controls[j]), rectText(b));
        }
    }
    return faults;
}

QStringList crowdedLayouts(QWidget *root)
{
    QStringList faults;
    QList<QWidget *> holders = root->findChildren<QWidget *>();
    holders.prepend(root);
    const QList<QWidget *> controls = visibleControls(root);
    for (QWidget *holder : holders) {
        QLayout *layout = holder->layout();
        QWidget *parent = holder->parentWidget();
        if (!layout || !holder->isVisible() || holder->isWindow() || !parent)
            continue;
        // Only a holder placed by hand: one a parent layout places grows with it.
        if (parent->layout() && parent->layout()->indexOf(holder) >= 0)
            continue;
        // The content of a scroll area is a child of its viewport, whose parent is the area, hence
        // the look at two levels. qobject_cast takes a null grandparent and gives null.
        if (qobject_cast<QAbstractScrollArea *>(parent) || qobject_cast<QAbstractScrollArea *>(parent->parentWidget()))
            continue;
        const QRect area = inWindow(holder).adjusted(-kSlack, -kSlack, kSlack, kSlack);
        for (QWidget *w : controls) {
            if (w == holder || holder->isAncestorOf(w) || w->isAncestorOf(holder))
                continue;
            // The holder counts with its whole rectangle, as its layout may put rows anywhere in
            // it, but the other control only with what it draws.
            if (area.intersects(drawnArea(w)))
                faults << QStringLiteral("%1 at %2, whose rows its layout spreads over, touches %3 at %4")
                              .arg(describe(holder), rectText(inWindow(holder)), describe(w),
                                   rectText(drawnArea(w)));
        }
    }
    return faults;
}

QStringList clippedCaptions(QWidget *root)
{
    QStringList faults;
    for (QWidget *w : visibleControls(root)) {
        if (auto *label = qobject_cast<QLabel *>(w))
            checkLabel(label, &faults);
        else if (auto *button = qobject_cast<QAbstractButton *>(w))
            checkButton(button, &faults);
        else if (auto *box = qobject_cast<QGroupBox *>(w))
            checkGroupBox(box, &faults);
        else if (auto *combo = qobject_cast<QComboBox *>(w))
            checkCombo(combo, &faults);
    }
    for (QTableView *view : root->findChildren<QTableView *>()) {
        if (view->isVisible() && view->model())
            checkHeader(view, &faults);
    }
    // A tab bar is not among the kinds isControl accepts, so the loop over visibleControls cannot
    // reach it.
    QList<QTabBar *> bars = root->findChildren<QTabBar *>();
    for (QTabBar *bar : bars) {
        if (bar->isVisible())
            checkTabs(bar, &faults);
    }
    return faults;
}

// Compares the cursor's travel from the start to the end of the text with the text's width. The
// two agree when the whole text shows; when the edit scrolls, the travel falls short by the
// scrolled distance. The result is empty when the text fits.
QString scrolledValue(QLineEdit *edit, const QString &text)
{
    edit->setText(text);
    // A length limit or input mask can alter the text, and a shortened one would seem to fit, so
    // this is reported first. Other echo modes show something else on purpose.
    if (edit->displayText() != text && edit->echoMode() == QLineEdit::Normal)
        return QStringLiteral("%1 holds \"%2\", not \"%3\"").arg(describe(edit), edit->displayText(), text);
    // The edit works out its scrolling when it paints.
    edit->setCursorPosition(0);
    edit->repaint();
    const int start = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    edit->setCursorPosition(text.size());
    edit->repaint();
    const int end = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    // Leaves the edit painted with its cursor at the start, the state in which clippedValue reads
    // the cursor rectangle.
    edit->setCursorPosition(0);
    edit->repaint();
    const int advance = QFontMetrics(edit->font()).horizontalAdvance(edit->displayText());
    // With room for 100 px and a text of 120 px, the cursor goes from 2 to 102, a travel of 100,
    // and 20 px are reported as scrolled.
    if (end - start < advance)
        return QStringLiteral("%1 (%2 px wide) scrolls \"%3\" (%4 px) by %5 px")
            .arg(describe(edit))
            .arg(edit->width())
            .arg(text)
            .arg(advance)
            .arg(advance - (end - start));
    return QString();
}

QString clippedValue(QLineEdit *edit, const QString &text)
{
    // Has to come first, as it sets and paints the text whose line is measured below.
    const QString scrolled = scrolledValue(edit, text);
    if (!scrolled.isEmpty())
        return scrolled;
    // The cursor spans the line where the edit draws it.
    const QRect line = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    // bottom() is the last row inside, so in an edit 20 px high a bottom of 19 fits and 20 is cut
    // off.
    if (line.top() < 0 || line.bottom() >= edit->height())
        return QStringLiteral("%1 (%2 px high) draws \"%3\" from %4 to %5 px")
            .arg(describe(edit))
            .arg(edit->height())
            .arg(text)
            .arg(line.top())
            .arg(line.bottom() + 1);
    return QString();
}

} // namespace LayoutCheck
