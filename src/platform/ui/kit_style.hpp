// The look the kit gives every widget of the application at once: plain push buttons and line
// edits drawn the kit's way in the palette's scheme (so none keeps the platform's default look),
// a focus ring around whichever control has the keyboard focus, and a tab order that follows the
// reading order of what is on screen.
#pragma once

#include <QProxyStyle>
#include <functional>
#include <vector>

class QAbstractButton;
class QApplication;
class QDialog;
class QMessageBox;
class QWidget;

namespace Tessaria::UI {

// Qt's Fusion style with the kit's push buttons (the plain look, see button_styles.hpp) and line
// edits. Widgets with style sheets of their own keep them.
class KitStyle : public QProxyStyle {
 public:
  KitStyle();

  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget = nullptr) const override;
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override;
  int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                  const QWidget* widget = nullptr) const override;
  void polish(QWidget* widget) override;
  using QProxyStyle::polish;
};

// The kit's style, focus rings and reading tab order for the whole application; once, after the
// application object exists.
void installKitLook(QApplication& application);

// The focus ring alone (installKitLook includes it). The ring shows around the focused control
// whenever the focus came from the keyboard or from the program, and around text fields also
// after a click. Plain scrolling areas take no focus (their pages' controls do). When the page
// of a stack goes with the focus on it (a detail closed, a road's step left), the focus leaves
// the window's controls (the window keeps its keys) and the first Tab goes to the first stop of
// the page the stack shows now, with its ring, rather than to wherever Qt would have put it.
// When a dialog
// (a message box, a chooser, a sheet) closes, the window of the control that had the focus as
// it opened becomes active again with the focus back on that control, so the window's keys work
// at once; a message box takes the kit's alert look as it shows (styleAlert), and takes it again
// in the new scheme when the palette changes under it. A question or chooser shown over a part
// that a switch builds again (markBuiltAgainOnSwitch) holds the switch while it shows
// (QuestionInOwnLoop).
void installFocusRings(QApplication& application);
// The ring drawn now, or none.
const QWidget* shownFocusRing();
// A part about to go while it holds the focus (a list's page made anew, a screen's buttons
// rebuilt) would hand the focus on along the window's chain, to wherever that leads (the
// sidebar's first control): `holder`, which stays, takes it instead, without a ring, and Tab goes
// on from there. Nothing happens while the focus is elsewhere.
void keepFocusIn(QWidget* holder, const QWidget* part);

// The controls that take the focus with Tab inside `window`, visible and enabled, in reading
// order: the children of each widget row by row (children whose heights overlap by half share a
// row), each row from left to right, each child's own controls where the child stands.
std::vector<QWidget*> readingOrder(QWidget* window);
// Chains `window`'s controls in reading order; the kit does so before each Tab and Backtab.
void applyReadingTabOrder(QWidget* window);

// A question or notice in the kit's alert look, in the box's scheme: the kit's picture of its
// kind in place of the stock icon (a warning with a destructive answer in the danger colour),
// the question in bold over its explanation, the destructive answer filled in the danger
// colour, an accepting one in the accent colour, the others plain. The focus ring calls it for
// every message box as it shows, so a box needs no call of its own; a box restyled after it
// showed (new buttons) calls it again.
void styleAlert(QMessageBox& box);

// Runs the question `box` (made on the heap over a page) in its own event loop, deletes it and
// says whether `yes` was pressed. A switch of scheme or language waits for the answer (below); a
// sign-out may let the page go while that loop runs, and the box with it: the answer is no then.
bool askedYes(QMessageBox* box, const QAbstractButton* yes);

// `part` is built again on a switch of scheme or language (the window's pages, the profile over
// it, the upload sheet's view): a message box or file chooser shown anywhere over it, however it
// was opened (window-modal with open(), or in its own loop), holds the switch until it is
// answered, so that the question does not go with its page and its answer reaches the page that
// asked. Questions over parts that stay (the settings panel, the window's notices, the sheets)
// live through the switch and take the new scheme.
void markBuiltAgainOnSwitch(QWidget& part);
// A plain dialog that asks (a confirmation, a prompt for an address) counts as a question: over a
// part built again it holds the switch as a message box does.
void markAsQuestion(QDialog& dialog);

// A question or chooser open over a page (askedYes, the open and folder choosers, and every
// question and chooser over a part marked above) while one of these lives. A switch of scheme or
// language, which builds the pages again, waits for the answer: `then` runs from the event loop
// once the last such question has been answered and its page's handler has returned, at once
// when none is open.
class QuestionInOwnLoop {
 public:
  QuestionInOwnLoop();
  ~QuestionInOwnLoop();
  QuestionInOwnLoop(const QuestionInOwnLoop&) = delete;
  QuestionInOwnLoop& operator=(const QuestionInOwnLoop&) = delete;
};
bool questionInOwnLoopOpen();
void afterQuestionsInOwnLoop(std::function<void()> then);

}  // namespace Tessaria::UI
