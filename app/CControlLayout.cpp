/*
 * Records, from each control's template rectangle and the template's client area, the distances
 * that should hold when the window is resized: gaps to neighbouring controls, insets from the
 * right and bottom edges, and fixed sizes. Apply then rebuilds every rectangle for a new client
 * area from those distances, so lists and previews stretch while labels and buttons keep their
 * gaps. Measure must run before Apply or ClampListExtra; until it has, they return no moves and 0.
 * Each control's four Values mean different things, so Measure and Apply must agree entry by
 * entry. The list's extra height (m_nListExtra) is moved from the preview to the message list.
 */
#include "app/CControlLayout.h"

#include "resources/DialogTemplates.h"

#include <algorithm>

namespace vt
{
namespace
{
// Edges as the window system counts them: right and bottom are one past the last pixel.
int Right(const QRect& rc)
{
    return rc.x() + rc.width();
}
int Bottom(const QRect& rc)
{
    return rc.y() + rc.height();
}
// Inverse of Right and Bottom: edges 10, 20, 110, 70 give a 100 by 50 rectangle.
QRect FromEdges(int nLeft, int nTop, int nRight, int nBottom)
{
    return QRect(nLeft, nTop, nRight - nLeft, nBottom - nTop);
}
} // namespace

void CControlLayout::Measure(const std::map<int, QRect>& rects, const QRect& rcClient)
{
    // std::map::at throws when an id is missing, so rects must hold every control used below.
    auto r = [&](int nId) { return rects.at(nId); };
    const int cR = Right(rcClient);
    const int cB = Bottom(rcClient);
    auto gapAfter = [&](int nId, int nOther) { return r(nId).x() - Right(r(nOther)); };
    auto gapBelow = [&](int nId, int nOther) { return r(nId).y() - Bottom(r(nOther)); };
    auto gapBefore = [&](int nId, int nOther) { return r(nOther).x() - Right(r(nId)); };
    auto rightInset = [&](int nId) { return cR - Right(r(nId)); };
    auto bottomInset = [&](int nId) { return cB - Bottom(r(nId)); };
    auto w = [&](int nId) { return r(nId).width(); };
    auto h = [&](int nId) { return r(nId).height(); };

    // Guides keep their width, half width, top and height but not x, because Apply centres them.
    for (int nId : {int(IDC_CENTER_GUIDE), int(IDC_COLUMN_GUIDE)})
        m_values[nId] = {w(nId), w(nId) / 2, r(nId).y(), h(nId)};
    for (int nId : {IDC_LABEL_MAIL, IDC_MESSAGES})
        m_values[nId] = {gapAfter(nId, IDC_COLUMN_GUIDE), r(nId).y(), rightInset(nId), h(nId)};
    m_values[IDC_LABEL_CONTENT] = {gapAfter(IDC_LABEL_CONTENT, IDC_COLUMN_GUIDE),
                                   gapBelow(IDC_LABEL_CONTENT, IDC_MESSAGES), w(IDC_LABEL_CONTENT),
                                   h(IDC_LABEL_CONTENT)};
    // These stretch both ways, so both the right and bottom insets are kept.
    for (int nId : {IDC_BODYTEXT, IDC_BROWSER})
        m_values[nId] = {gapAfter(nId, IDC_COLUMN_GUIDE), r(nId).y(), rightInset(nId),
                         bottomInset(nId)};
    m_values[IDC_LABEL_ATTACHMENTS] = {gapAfter(IDC_LABEL_ATTACHMENTS, IDC_COLUMN_GUIDE),
                                       gapBelow(IDC_LABEL_ATTACHMENTS, IDC_BODYTEXT),
                                       w(IDC_LABEL_ATTACHMENTS), h(IDC_LABEL_ATTACHMENTS)};
    m_values[IDC_ATTACHMENTS] = {gapAfter(IDC_ATTACHMENTS, IDC_COLUMN_GUIDE),
                                 gapBelow(IDC_ATTACHMENTS, IDC_LABEL_ATTACHMENTS),
                                 rightInset(IDC_ATTACHMENTS), h(IDC_ATTACHMENTS)};
    // The left-hand controls keep their template left edge; their right edge follows the message
    // list's left edge at the template gap.
    m_values[IDC_IDENTITIES] = {r(IDC_IDENTITIES).x(), r(IDC_IDENTITIES).y(),
                                gapBefore(IDC_IDENTITIES, IDC_MESSAGES), h(IDC_IDENTITIES)};
    m_values[IDC_FOLDERS] = {r(IDC_FOLDERS).x(), r(IDC_FOLDERS).y(),
                             gapBefore(IDC_FOLDERS, IDC_MESSAGES), bottomInset(IDC_FOLDERS)};
    for (int nId : {IDC_REMOVE, IDC_SAVE_REMOVE})
        m_values[nId] = {gapAfter(nId, IDC_ATTACHMENTS), gapBelow(nId, IDC_LABEL_ATTACHMENTS),
                         w(nId), h(nId)};
    m_values[IDC_HELP] = {r(IDC_HELP).x(), gapBelow(IDC_HELP, IDC_ATTACHMENTS), w(IDC_HELP),
                          h(IDC_HELP)};
    m_values[IDC_INFO] = {r(IDC_INFO).x(), gapBelow(IDC_INFO, IDC_ATTACHMENTS),
                          gapBefore(IDC_INFO, IDC_HELP), h(IDC_INFO)};
    // Half the width is kept so that Apply can centre the button on the client area.
    m_values[IDC_REMOVE_ALL] = {w(IDC_REMOVE_ALL) / 2, gapBelow(IDC_REMOVE_ALL, IDC_ATTACHMENTS),
                                w(IDC_REMOVE_ALL), h(IDC_REMOVE_ALL)};
    // Right-anchored: width, right inset, gap below the attachment list, height.
    for (int nId : {int(IDC_SETTINGS), int(IDCANCEL)})
        m_values[nId] = {w(nId), rightInset(nId), gapBelow(nId, IDC_ATTACHMENTS), h(nId)};
    // Above the message list's right end, wherever that goes.
    m_values[IDC_CLEANUP] = {w(IDC_CLEANUP), rightInset(IDC_CLEANUP), r(IDC_CLEANUP).y(),
                             h(IDC_CLEANUP)};
    // Left of the cleanup button, at the gap the template gives.
    m_values[IDC_ARCHIVE] = {w(IDC_ARCHIVE), gapBefore(IDC_ARCHIVE, IDC_CLEANUP),
                             r(IDC_ARCHIVE).y(), h(IDC_ARCHIVE)};
    // A list or preview lower than three lines of the label above the list shows too little.
    m_nMinListHeight = std::min(3 * h(IDC_LABEL_MAIL), h(IDC_MESSAGES));
    m_nMinPreviewHeight = std::min(3 * h(IDC_LABEL_MAIL), h(IDC_BROWSER));
    // Until this is set, Apply places nothing and ClampListExtra returns 0.
    m_bMeasured = true;
}

int CControlLayout::ClampListExtra(int nExtra, const QRect& rcClient) const
{
    if (!m_bMeasured || nExtra == 0)
        return 0;
    if (nExtra > 0)
    {
        const Values preview = m_values.at(IDC_BROWSER);
        // The preview's height before any extra: its bottom (cB - d) minus its measured top b.
        // With cB 600, d 20, b 200 and a minimum of 60, growth stops at 320.
        const int nPreview = (Bottom(rcClient) - preview.d) - preview.b;
        return std::min(nExtra, std::max(0, nPreview - m_nMinPreviewHeight));
    }
    // The list may shrink only down to its minimum: with d 200 and a minimum of 45, nExtra stays
    // at or above -155. A list already below the minimum cannot shrink at all.
    return std::max(nExtra, std::min(0, m_nMinListHeight - m_values.at(IDC_MESSAGES).d));
}

std::vector<std::pair<int, QRect>> CControlLayout::Apply(const QRect& rcClient,
                                                         QRect* prcSplit) const
{
    std::vector<std::pair<int, QRect>> moves;
    if (!m_bMeasured)
        return moves;
    const int cL = rcClient.x();
    const int cR = Right(rcClient);
    const int cB = Bottom(rcClient);
    // Later controls read the rectangles of earlier ones from here, so the placing order must be
    // kept. operator[] on an id not yet placed would yield an empty QRect.
    std::map<int, QRect> placed;
    auto v = [&](int nId) { return m_values.at(nId); };
    auto place = [&](int nId, const QRect& rc)
    {
        placed[nId] = rc;
        moves.emplace_back(nId, rc);
    };

    const Values center = v(IDC_CENTER_GUIDE);
    // Centred on the client area: client 0 to 800 with a 10-wide guide gives x = 400 - 5 = 395.
    place(IDC_CENTER_GUIDE, QRect(cL + (cR - cL) / 2 - center.b, center.c, center.a, center.d));
    const Values column = v(IDC_COLUMN_GUIDE);
    // Centred between the client's left edge and the centre guide.
    place(IDC_COLUMN_GUIDE, QRect(cL + (placed[IDC_CENTER_GUIDE].x() - cL) / 2 - column.b, column.c,
                                  column.a, column.d));
    const int nColRight = placed[IDC_COLUMN_GUIDE].x() + column.a;
    // The list's extra height comes out of the preview's; the label between them follows.
    const int nExtra = ClampListExtra(m_nListExtra, rcClient);

    for (int nId : {IDC_LABEL_MAIL, IDC_MESSAGES})
    {
        const Values x = v(nId);
        const int nGrow = nId == IDC_MESSAGES ? nExtra : 0;
        // Only the message list grows; its label keeps its height.
        place(nId, FromEdges(nColRight + x.a, x.b, cR - x.c, x.b + x.d + nGrow));
    }
    {
        const Values x = v(IDC_LABEL_CONTENT);
        place(IDC_LABEL_CONTENT,
              QRect(nColRight + x.a, Bottom(placed[IDC_MESSAGES]) + x.b, x.c, x.d));
    }
    // The split strip runs from the list's bottom to the content label's top, so its height is the
    // measured gap between them.
    if (prcSplit)
    {
        const QRect& rcList = placed[IDC_MESSAGES];
        const int nTop = Bottom(rcList);
        *prcSplit = QRect(rcList.x(), nTop, rcList.width(), placed[IDC_LABEL_CONTENT].y() - nTop);
    }
    for (int nId : {IDC_BODYTEXT, IDC_BROWSER})
    {
        const Values x = v(nId);
        // The top moves down by the list's extra height, so list growth is taken from these
        // controls.
        place(nId, FromEdges(nColRight + x.a, x.b + nExtra, cR - x.c, cB - x.d));
    }
    {
        const Values x = v(IDC_LABEL_ATTACHMENTS);
        place(IDC_LABEL_ATTACHMENTS,
              QRect(nColRight + x.a, Bottom(placed[IDC_BODYTEXT]) + x.b, x.c, x.d));
    }
    {
        const Values x = v(IDC_ATTACHMENTS);
        const int nTop = Bottom(placed[IDC_LABEL_ATTACHMENTS]) + x.b;
        // Fixed height, stretched to the right inset.
        place(IDC_ATTACHMENTS, FromEdges(nColRight + x.a, nTop, cR - x.c, nTop + x.d));
    }
    {
        const Values x = v(IDC_IDENTITIES);
        place(IDC_IDENTITIES, FromEdges(x.a, x.b, placed[IDC_MESSAGES].x() - x.c, x.b + x.d));
    }
    {
        const Values x = v(IDC_FOLDERS);
        place(IDC_FOLDERS, FromEdges(x.a, x.b, placed[IDC_MESSAGES].x() - x.c, cB - x.d));
    }
    for (int nId : {IDC_REMOVE, IDC_SAVE_REMOVE})
    {
        const Values x = v(nId);
        place(nId, QRect(Right(placed[IDC_ATTACHMENTS]) + x.a,
                         Bottom(placed[IDC_LABEL_ATTACHMENTS]) + x.b, x.c, x.d));
    }
    // The bottom row of buttons hangs below the attachment list.
    const int nRowTop = Bottom(placed[IDC_ATTACHMENTS]);
    {
        const Values x = v(IDC_HELP);
        place(IDC_HELP, QRect(x.a, nRowTop + x.b, x.c, x.d));
    }
    {
        const Values x = v(IDC_INFO);
        const int nTop = nRowTop + x.b;
        place(IDC_INFO, FromEdges(x.a, nTop, placed[IDC_HELP].x() - x.c, nTop + x.d));
    }
    {
        const Values x = v(IDC_REMOVE_ALL);
        place(IDC_REMOVE_ALL, QRect(cL + (cR - cL) / 2 - x.a, nRowTop + x.b, x.c, x.d));
    }
    for (int nId : {int(IDC_SETTINGS), int(IDCANCEL)})
    {
        const Values x = v(nId);
        // Right-anchored: x = client right - inset - width.
        place(nId, QRect((cR - x.b) - x.a, nRowTop + x.c, x.a, x.d));
    }
    {
        const Values x = v(IDC_CLEANUP);
        place(IDC_CLEANUP, QRect((cR - x.b) - x.a, x.c, x.a, x.d));
    }
    {
        const Values x = v(IDC_ARCHIVE);
        // Left of the cleanup button as just placed, at the measured gap, so it follows that
        // button as the window widens.
        place(IDC_ARCHIVE, QRect(placed[IDC_CLEANUP].x() - x.b - x.a, x.c, x.a, x.d));
    }
    // Moves come back in placing order, one per control.
    return moves;
}

} // namespace vt
