#include "platform/ui/kit_style.hpp"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <string_view>
#include <utility>

#include "platform/ui/button_styles.hpp"
#include "platform/ui/icons.hpp"
#include "platform/ui/ui_colors.hpp"

namespace Tessaria::UI {

namespace {

// The property in which a message box keeps its kind once the kit's picture replaced its icon.
constexpr const char* alertKindProperty = "kitAlertKind";
constexpr int alertPictureSide = 52;
constexpr int alertTextWidth = 300;
// The property of a part that a switch builds again, and the name of the hold that a question
// over it keeps while it shows.
constexpr const char* builtAgainProperty = "kitBuiltAgainOnSwitch";
constexpr const char* switchHoldName = "kit.switchHold";
constexpr const char* questionProperty = "kitQuestion";

bool overPartBuiltAgain(const QWidget& dialog) {
  for (const QWidget* up = dialog.parentWidget(); up != nullptr; up = up->parentWidget()) {
    if (up->property(builtAgainProperty).toBool()) return true;
  }
  return false;
}

// Fields where the caret shows: they keep their ring after a click, as text fields do.
bool takesText(const QWidget* widget) {
  if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget)) {
    return true;
  }
  if (const auto* edit = qobject_cast<const QTextEdit*>(widget)) return !edit->isReadOnly();
  if (const auto* edit = qobject_cast<const QPlainTextEdit*>(widget)) return !edit->isReadOnly();
  if (const auto* combo = qobject_cast<const QComboBox*>(widget)) return combo->isEditable();
  return false;
}

// A plain scrolling area only holds the page: the page's own controls are the stops, and the
// keys that scroll it reach it from them.
bool isPlainScrollArea(const QWidget* widget) {
  return qobject_cast<const QScrollArea*>(widget) != nullptr;
}

bool isTabStop(const QWidget* widget) {
  return (widget->focusPolicy() & Qt::TabFocus) != 0 && widget->isEnabled() &&
         widget->isVisible() && widget->focusProxy() == nullptr && !isPlainScrollArea(widget);
}

// The children of `parent` row by row, each row from left to right.
std::vector<QWidget*> childrenInReadingOrder(const QWidget* parent) {
  std::vector<QWidget*> children;
  for (QObject* object : parent->children()) {
    auto* child = qobject_cast<QWidget*>(object);
    if (child != nullptr && !child->isWindow() && !child->isHidden()) children.push_back(child);
  }
  std::stable_sort(children.begin(), children.end(), [](const QWidget* a, const QWidget* b) {
    return a->geometry().top() < b->geometry().top();
  });
  std::vector<QWidget*> ordered;
  std::size_t start = 0;
  while (start < children.size()) {
    int top = children[start]->geometry().top();
    int bottom = children[start]->geometry().bottom();
    std::size_t end = start + 1;
    // A child shares the row when half of its height (or of the row's) lies in the row's band.
    while (end < children.size()) {
      const QRect next = children[end]->geometry();
      const int overlap = std::min(bottom, next.bottom()) - std::max(top, next.top()) + 1;
      if (overlap * 2 < std::min(next.height(), bottom - top + 1)) break;
      top = std::min(top, next.top());
      bottom = std::max(bottom, next.bottom());
      ++end;
    }
    std::stable_sort(children.begin() + static_cast<std::ptrdiff_t>(start),
                     children.begin() + static_cast<std::ptrdiff_t>(end),
                     [](const QWidget* a, const QWidget* b) {
                       if (a->geometry().left() != b->geometry().left()) {
                         return a->geometry().left() < b->geometry().left();
                       }
                       return a->geometry().top() < b->geometry().top();
                     });
    ordered.insert(ordered.end(), children.begin() + static_cast<std::ptrdiff_t>(start),
                   children.begin() + static_cast<std::ptrdiff_t>(end));
    start = end;
  }
  return ordered;
}

void collectStops(const QWidget* parent, std::vector<QWidget*>& stops) {
  for (QWidget* child : childrenInReadingOrder(parent)) {
    if (!child->isVisible()) continue;
    if (isTabStop(child)) stops.push_back(child);
    // A compound control's inner parts are its own (a spin box's line edit).
    const QWidget* proxy = child->focusProxy();
    if (proxy != nullptr && child->isAncestorOf(proxy) && isTabStop(child)) continue;
    collectStops(child, stops);
  }
}

// The ring: a child of the focused control's window drawn over everything around the control,
// cut where a scrolling area hides the control.
class FocusRing : public QWidget {
 public:
  static constexpr int outset = 3;
  static constexpr int pen = 2;

  FocusRing() : QWidget(nullptr) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setObjectName("kit.focusRing");
    setAccessibleName(QString());
  }

  void follow(QWidget* target) {
    if (target == nullptr) {
      hide();
      return;
    }
    QWidget* window = target->window();
    if (parentWidget() != window) setParent(window);
    const QRect shape(target->mapTo(window, QPoint(0, 0)), target->size());
    QRect clip = window->rect();
    for (QWidget* ancestor = target->parentWidget(); ancestor != nullptr && ancestor != window;
         ancestor = ancestor->parentWidget()) {
      auto* area = qobject_cast<QAbstractScrollArea*>(ancestor->parentWidget());
      if (area != nullptr && area->viewport() == ancestor) {
        clip &= QRect(ancestor->mapTo(window, QPoint(0, 0)), ancestor->size());
      }
    }
    const QRect around = shape.adjusted(-outset - 1, -outset - 1, outset + 1, outset + 1);
    const QRect shown = around & clip;
    if (shown.isEmpty()) {
      hide();
      return;
    }
    setGeometry(shown);
    shape_ = shape.translated(-shown.topLeft());
    radius_ = ringRadius(*target);
    colour_ = uiColors(isDarkPalette(target->palette())).focusRing;
    show();
    raise();
    update();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colour_, pen));
    painter.setBrush(Qt::NoBrush);
    const qreal grow = outset - pen / 2.0;
    const QRectF ring = QRectF(shape_).adjusted(-grow, -grow, grow, grow);
    painter.drawRoundedRect(ring, radius_ + grow, radius_ + grow);
  }

 private:
  // Round controls get a round ring, capsules a capsule; a control may name its corner radius
  // in the property "focusRingRadius".
  static qreal ringRadius(const QWidget& target) {
    const QVariant named = target.property("focusRingRadius");
    if (named.isValid()) return named.toReal();
    const int side = std::min(target.width(), target.height());
    if (target.width() == target.height()) return side / 2.0;
    return std::min(side / 2.0, 8.0);
  }

  QRect shape_;
  qreal radius_ = 8;
  QColor colour_;
};

// A dialog's edge: a hairline along the window's border, over the dialog's own content, so that
// a dialog stands out from the window behind it in either scheme, also where no window manager
// frames it.
class DialogEdge : public QWidget {
 public:
  static constexpr const char* name = "kit.dialogEdge";

  explicit DialogEdge(QDialog& dialog) : QWidget(&dialog) {
    setObjectName(name);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    dialog.installEventFilter(this);
    follow();
    show();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Resize:
      case QEvent::Show:
        follow();
        break;
      case QEvent::ChildAdded:
        // Above the content the dialog adds after it showed, once it is in place.
        QTimer::singleShot(0, this, [this] { raise(); });
        break;
      default:
        break;
    }
    return QWidget::eventFilter(watched, event);
  }

  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(QPen(uiColors(isDarkPalette(palette())).controlEdge, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
  }

 private:
  void follow() {
    setGeometry(parentWidget()->rect());
    raise();
  }
};

// What a question or chooser over a part built again keeps while it shows: the switch waits for
// it. A child of the dialog, it goes with it too (a sign-out that takes the page away).
class SwitchHold : public QObject {
 public:
  explicit SwitchHold(QDialog& dialog) : QObject(&dialog) { setObjectName(switchHoldName); }

 private:
  QuestionInOwnLoop hold_;
};

// Watches the application's focus, keys and clicks.
class FocusGuide : public QObject {
 public:
  explicit FocusGuide(QObject* parent) : QObject(parent) {}
  ~FocusGuide() override { delete ring_; }

  const QWidget* shownRing() const {
    return ring_ != nullptr && ring_->isVisible() ? ring_.data() : nullptr;
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::FocusIn: {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget == nullptr || widget == ring_) break;
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        noteDisplacement(widget, reason);
        if (widget != currentFocus_) {
          previousFocus_ = currentFocus_;
          currentFocus_ = widget;
        }
        if (reason != Qt::ActiveWindowFocusReason) parked_ = nullptr;
        if (reason == Qt::MouseFocusReason) {
          keyboard_ = takesText(widget);
        } else if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) {
          // A window that opens gives its first control the focus as Tab would; the ring waits
          // for the keyboard.
          keyboard_ = keysUsed_ || takesText(widget);
        } else if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) {
          keyboard_ = true;
        }
        schedule();
        break;
      }
      case QEvent::FocusOut:
        schedule();
        break;
      case QEvent::MouseButtonPress:
        keysUsed_ = false;
        break;
      case QEvent::KeyPress: {
        keysUsed_ = true;
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool tab = key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        if (!tab || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) != 0) break;
        auto* widget = qobject_cast<QWidget*>(watched);
        QWidget* focus = QApplication::focusWidget();
        // Once per key: at the focused control, or at the window when nothing has the focus.
        if (widget == nullptr || (focus != nullptr ? widget != focus : !widget->isWindow())) break;
        // The first Tab on a page that came in goes to where the page starts.
        if (focus == nullptr && parked_ != nullptr && key->key() == Qt::Key_Tab &&
            parked_->isVisible() && parked_->window() == widget) {
          const std::vector<QWidget*> stops = readingOrder(parked_);
          parked_ = nullptr;
          if (!stops.empty()) {
            keysUsed_ = true;
            stops.front()->setFocus(Qt::TabFocusReason);
            return true;
          }
        }
        applyReadingTabOrder(widget->window());
        break;
      }
      case QEvent::Polish:
        if (auto* area = qobject_cast<QScrollArea*>(watched)) area->setFocusPolicy(Qt::NoFocus);
        break;
      case QEvent::Show:
      case QEvent::Hide:
        if (auto* dialog = qobject_cast<QDialog*>(watched); dialog != nullptr && dialog->isWindow()) {
          if (event->type() == QEvent::Show) {
            dialogShown(*dialog);
          } else {
            dialogHidden(*dialog);
          }
        } else if (event->type() == QEvent::Hide) {
          pageHidden(qobject_cast<QWidget*>(watched));
        }
        [[fallthrough]];
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::EnabledChange:
      case QEvent::PaletteChange: {
        if (event->type() == QEvent::EnabledChange && watched == displaced_) giveBackFocus();
        // A box that lives through a switch of scheme is drawn in the new one: its title, picture
        // and buttons were coloured for the old one.
        if (auto* box = qobject_cast<QMessageBox*>(watched);
            box != nullptr && event->type() == QEvent::PaletteChange && box->property(alertKindProperty).isValid()) {
          styleAlert(*box);
        }
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget == nullptr || widget == ring_) break;
        QWidget* focus = QApplication::focusWidget();
        if (focus != nullptr && (widget == focus || widget->isAncestorOf(focus))) schedule();
        break;
      }
      default:
        break;
    }
    return QObject::eventFilter(watched, event);
  }

  // The focus leaves the page's window's controls; the first Tab goes to the page's first stop,
  // read then (a page just shown has no places yet, and no reading order).
  void startAt(QWidget* page) {
    if (QWidget* focus = QApplication::focusWidget(); focus != nullptr && focus->window() == page->window()) {
      focus->clearFocus();
    }
    parked_ = page;
    schedule();
  }

 private:
  // A page of a stack that goes with the focus on it (a detail closed, a step of a road left):
  // Qt would hand the focus to the next control it finds anywhere in the window; the page the
  // stack shows now starts the keyboard's round instead.
  void pageHidden(QWidget* page) {
    if (page == nullptr || page->isWindow()) return;
    auto* stack = qobject_cast<QStackedWidget*>(page->parentWidget());
    if (stack == nullptr) return;
    // The stack itself may have moved the focus already as it switched pages, to a control
    // outside the page it shows now (the window's first one).
    QWidget* focus = QApplication::focusWidget();
    const bool onPage = focus != nullptr && page->isAncestorOf(focus);
    const bool movedOut = previousFocus_ != nullptr && page->isAncestorOf(previousFocus_) &&
                          focus != nullptr && stack->currentWidget() != nullptr &&
                          !stack->currentWidget()->isAncestorOf(focus);
    if (!onPage && !movedOut) return;
    QTimer::singleShot(0, this, [this, stack = QPointer<QStackedWidget>(stack)] {
      if (stack != nullptr && stack->isVisible() && stack->currentWidget() != nullptr) {
        startAt(stack->currentWidget());
      }
    });
  }

  // A control put out of use while it has the focus (a button busy with what it started) loses
  // it to the next control Qt finds, often the window's first one; it gets the focus back, with
  // the ring as it was, when it comes back into use, unless the focus was moved meanwhile. So a
  // dialog it opens then (an export's save chooser, after its preparation) returns to it.
  void noteDisplacement(QWidget* widget, Qt::FocusReason reason) {
    QWidget* before = currentFocus_;
    if (before != nullptr && before != widget && !before->isEnabled() && before->isVisible() &&
        before->window() == widget->window() && reason != Qt::ActiveWindowFocusReason &&
        reason != Qt::PopupFocusReason) {
      displaced_ = before;
      displacedTo_ = widget;
      displacedKeyboard_ = keyboard_;
    } else if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
      displaced_ = nullptr;
    }
  }

  void giveBackFocus() {
    QWidget* control = displaced_;
    if (control == nullptr || !control->isEnabled()) return;
    displaced_ = nullptr;
    QWidget* focus = QApplication::focusWidget();
    const bool unmoved = focus == nullptr ? control->window()->focusWidget() == nullptr ||
                                                control->window()->focusWidget() == displacedTo_
                                          : focus == displacedTo_;
    if (!unmoved || !control->isVisible() || control->focusPolicy() == Qt::NoFocus) return;
    keyboard_ = displacedKeyboard_;
    control->setFocus(Qt::ActiveWindowFocusReason);
    schedule();
  }

  // A message box takes the kit's look as it shows, every dialog its edge, and every dialog
  // remembers the control that had the focus when it opened (the one that opened it, as a rule).
  void dialogShown(QDialog& dialog) {
    if (auto* box = qobject_cast<QMessageBox*>(&dialog)) styleAlert(*box);
    const bool asks = qobject_cast<QMessageBox*>(&dialog) != nullptr || qobject_cast<QFileDialog*>(&dialog) != nullptr ||
                      dialog.property(questionProperty).toBool();
    if (asks && overPartBuiltAgain(dialog) &&
        dialog.findChild<QObject*>(switchHoldName, Qt::FindDirectChildrenOnly) == nullptr) {
      new SwitchHold(dialog);
    }
    if (dialog.findChild<QWidget*>(DialogEdge::name, Qt::FindDirectChildrenOnly) == nullptr) new DialogEdge(dialog);
    rememberOpener(dialog);
    focusFirstField(dialog);
  }

  void rememberOpener(QDialog& dialog) {
    QWidget* opener = QApplication::focusWidget();
    if (opener != nullptr && dialog.isAncestorOf(opener)) return;
    if (opener == nullptr && dialog.parentWidget() != nullptr) opener = dialog.parentWidget();
    openers_.erase(std::remove_if(openers_.begin(), openers_.end(),
                                  [&](const Opener& entry) { return entry.dialog == &dialog ||
                                                                    entry.dialog.isNull(); }),
                   openers_.end());
    if (opener != nullptr) openers_.push_back({&dialog, opener, opener->window(), keyboard_});
  }

  // A sheet opens with the focus on its first field, each time alike: left to Qt, the focus goes
  // to the first control of the chain or to the default button (a sheet opened again with its
  // draft has that button in use), and keys typed at once, a space among them, would press it.
  // The first field takes text; a sheet without one starts at its first control that is no push
  // button (a picker, a choice). A question keeps the focus on its default answer; a popup, and
  // a sheet of push buttons alone, keep what Qt gives them.
  static void focusFirstField(QDialog& dialog) {
    if (qobject_cast<QMessageBox*>(&dialog) != nullptr || dialog.windowType() == Qt::Popup) return;
    const std::vector<QWidget*> stops = readingOrder(&dialog);
    auto field = std::find_if(stops.begin(), stops.end(), [](const QWidget* stop) { return takesText(stop); });
    if (field == stops.end()) {
      field = std::find_if(stops.begin(), stops.end(),
                           [](const QWidget* stop) { return qobject_cast<const QPushButton*>(stop) == nullptr; });
    }
    if (field != stops.end()) (*field)->setFocus(Qt::TabFocusReason);
  }

  // Once a dialog closes, its opener's window is the active one again and the focus is back on
  // the opener (unless the program put it elsewhere in that window meanwhile): the window's keys
  // work at once, without a click into it. Desktops without a window manager, or with one that
  // does not do it, would leave no window active.
  void dialogHidden(QDialog& dialog) {
    // Answered: the switch comes once the handler of the answer has returned.
    delete dialog.findChild<QObject*>(switchHoldName, Qt::FindDirectChildrenOnly);
    const auto found = std::find_if(openers_.begin(), openers_.end(),
                                    [&](const Opener& entry) { return entry.dialog == &dialog; });
    if (found == openers_.end()) return;
    const Opener entry = *found;
    openers_.erase(found);
    // An opener that went while the dialog was open (a chip the pick replaced) leaves its window.
    QWidget* opener = entry.opener;
    QWidget* window = opener != nullptr ? opener->window() : entry.window.data();
    if (window == nullptr || !window->isVisible() || window == &dialog) return;
    QWidget* current = window->focusWidget();
    const bool focusMoved = current != nullptr && current != opener && current->isVisible() &&
                            current->isEnabled();
    if (opener != nullptr && !focusMoved && opener->isVisible() && opener->isEnabled() &&
        opener->focusPolicy() != Qt::NoFocus) {
      keyboard_ = entry.keyboard;
      opener->setFocus(Qt::ActiveWindowFocusReason);
    }
    window->activateWindow();
    schedule();
  }

  struct Opener {
    QPointer<QDialog> dialog;
    QPointer<QWidget> opener;
    QPointer<QWidget> window;
    bool keyboard = false;
  };

  void schedule() {
    if (std::exchange(pending_, true)) return;
    QTimer::singleShot(0, this, [this] {
      pending_ = false;
      place();
    });
  }

  void place() {
    QWidget* focus = QApplication::focusWidget();
    const bool shows = focus != nullptr && keyboard_ && focus->isVisible() &&
                       focus->focusPolicy() != Qt::NoFocus && !focus->isWindow();
    if (!shows) {
      if (ring_ != nullptr) ring_->follow(nullptr);
      return;
    }
    if (ring_ == nullptr) ring_ = new FocusRing;
    ring_->follow(focus);
  }

  QPointer<FocusRing> ring_;
  std::vector<Opener> openers_;
  // A page that came in, whose first stop the first Tab goes to while nothing has the focus.
  QPointer<QWidget> parked_;
  // The controls that took the focus last and the one before.
  QPointer<QWidget> currentFocus_;
  QPointer<QWidget> previousFocus_;
  // The control that lost the focus as it was put out of use, where the focus went then, and
  // whether its ring showed.
  QPointer<QWidget> displaced_;
  QPointer<QWidget> displacedTo_;
  bool displacedKeyboard_ = false;
  bool keyboard_ = false;
  // A key was pressed since the last click.
  bool keysUsed_ = false;
  bool pending_ = false;
};

QPointer<FocusGuide>& focusGuide() {
  static QPointer<FocusGuide> guide;
  return guide;
}

}  // namespace

KitStyle::KitStyle() : QProxyStyle(QStyleFactory::create("Fusion")) {}

void KitStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                             QPainter* painter, const QWidget* widget) const {
  const UiColors& colors = uiColors(isDarkPalette(option->palette));
  const bool enabled = (option->state & State_Enabled) != 0;
  switch (element) {
    case PE_PanelButtonCommand: {
      const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
      const bool down = (option->state & State_Sunken) != 0;
      const bool checked = (option->state & State_On) != 0;
      if (button != nullptr && (button->features & QStyleOptionButton::Flat) != 0 && !down &&
          !checked) {
        return;
      }
      const ButtonLook look =
          buttonLook(checked ? ButtonStyle::bordered : ButtonStyle::plain, colors);
      const ButtonColours colours =
          buttonColours(look, enabled, down, (option->state & State_MouseOver) != 0);
      painter->save();
      painter->setRenderHint(QPainter::Antialiasing);
      painter->setPen(colours.border.alpha() > 0 ? QPen(colours.border, 1) : QPen(Qt::NoPen));
      painter->setBrush(colours.fill);
      painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
      painter->restore();
      return;
    }
    case PE_FrameFocusRect:
      // The focus ring shows around buttons; the platform's dotted frame would double it.
      if (qobject_cast<const QAbstractButton*>(widget) != nullptr) return;
      break;
    case PE_PanelLineEdit: {
      const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
      if (frame == nullptr || frame->lineWidth <= 0) break;
      const bool focused = (option->state & State_HasFocus) != 0;
      painter->save();
      painter->setRenderHint(QPainter::Antialiasing);
      QColor fill = option->palette.color(QPalette::Base);
      if (!enabled) fill = withAlpha(colors.text, 0.04);
      painter->setBrush(fill);
      painter->setPen(QPen(focused && enabled ? withAlpha(colors.accent, 0.8)
                                              : withAlpha(colors.text, enabled ? 0.2 : 0.1),
                           1));
      painter->drawRoundedRect(QRectF(option->rect).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
      painter->restore();
      return;
    }
    case PE_FrameLineEdit:
      // Drawn with the panel.
      return;
    default:
      break;
  }
  QProxyStyle::drawPrimitive(element, option, painter, widget);
}

void KitStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                           const QWidget* widget) const {
  const bool checked = (option->state & State_On) != 0;
  const bool enabled = (option->state & State_Enabled) != 0;
  // An enabled title keeps the colour its button's palette gives it (a link-like button's
  // accent); a checked one takes the accent, a disabled one the faded secondary text.
  if (element == CE_PushButtonLabel && (checked || !enabled)) {
    if (const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option)) {
      const UiColors& colors = uiColors(isDarkPalette(option->palette));
      const ButtonLook look =
          buttonLook(checked ? ButtonStyle::bordered : ButtonStyle::plain, colors);
      const ButtonColours colours = buttonColours(look, enabled, false, false);
      QStyleOptionButton label = *button;
      for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        label.palette.setColor(group, QPalette::ButtonText, colours.text);
      }
      QProxyStyle::drawControl(element, &label, painter, widget);
      return;
    }
  }
  QProxyStyle::drawControl(element, option, painter, widget);
}

QSize KitStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                 const QWidget* widget) const {
  QSize result = QProxyStyle::sizeFromContents(type, option, size, widget);
  if (type != CT_PushButton) return result;
  // Room for the rounded corners beside a short title.
  result.setWidth(std::max(result.width(), result.height() + 16));
  // A long title ("Zurücksetzen") keeps the padding of the program's button looks from the
  // rounded edges, where the base style leaves it a few pixels.
  const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
  if (button != nullptr && !button->text.isEmpty() && !(button->features & QStyleOptionButton::Flat)) {
    result.setWidth(std::max(result.width(), size.width() + 2 * ButtonMetrics{}.paddingHorizontal));
  }
  return result;
}

int KitStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                          const QWidget* widget) const {
  // Room between a field's rounded frame and its text.
  if (metric == PM_DefaultFrameWidth && qobject_cast<const QLineEdit*>(widget) != nullptr) return 5;
  return QProxyStyle::pixelMetric(metric, option, widget);
}

void KitStyle::polish(QWidget* widget) {
  QProxyStyle::polish(widget);
  if (qobject_cast<QPushButton*>(widget) != nullptr) widget->setAttribute(Qt::WA_Hover);
}

void installKitLook(QApplication& application) {
  QApplication::setStyle(new KitStyle);
  installFocusRings(application);
}

void installFocusRings(QApplication& application) {
  if (focusGuide() != nullptr) return;
  focusGuide() = new FocusGuide(&application);
  application.installEventFilter(focusGuide());
}

const QWidget* shownFocusRing() {
  return focusGuide() != nullptr ? focusGuide()->shownRing() : nullptr;
}

void keepFocusIn(QWidget* holder, const QWidget* part) {
  QWidget* focus = QApplication::focusWidget();
  if (holder == nullptr || part == nullptr || focus == nullptr) return;
  if (focus != part && !part->isAncestorOf(focus)) return;
  holder->setFocus(Qt::OtherFocusReason);
}

std::vector<QWidget*> readingOrder(QWidget* window) {
  std::vector<QWidget*> stops;
  if (window != nullptr) collectStops(window, stops);
  return stops;
}

void applyReadingTabOrder(QWidget* window) {
  const std::vector<QWidget*> stops = readingOrder(window);
  for (std::size_t i = 1; i < stops.size(); ++i) QWidget::setTabOrder(stops[i - 1], stops[i]);
}

namespace {

// The kit's picture of an alert's kind: the kind's symbol in its colour on a soft disc of it.
QPixmap alertPicture(QMessageBox::Icon kind, bool destructive, const UiColors& colors,
                     qreal ratio) {
  std::string_view symbol = "info.circle";
  QColor colour = colors.accent;
  switch (kind) {
    case QMessageBox::Warning:
      symbol = "exclamationmark.triangle.fill";
      colour = destructive ? colors.danger : colors.warning;
      break;
    case QMessageBox::Critical:
      symbol = "xmark.circle.fill";
      colour = colors.danger;
      break;
    case QMessageBox::Question:
      symbol = "questionmark.circle";
      break;
    default:
      break;
  }
  constexpr int side = alertPictureSide;
  QPixmap picture(QSize(side, side) * ratio);
  picture.setDevicePixelRatio(ratio);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(withAlpha(colour, 0.16));
  painter.drawEllipse(QRectF(0, 0, side, side));
  paintSymbol(painter, QRectF(side * 0.22, side * 0.2, side * 0.56, side * 0.56), symbol, colour);
  return picture;
}

}  // namespace

namespace {

struct QuestionsInOwnLoop {
  int open = 0;
  std::vector<std::function<void()>> waiting;
};

// Dialogs run on the UI thread only.
QuestionsInOwnLoop& questionsInOwnLoop() {
  static QuestionsInOwnLoop questions;
  return questions;
}

}  // namespace

QuestionInOwnLoop::QuestionInOwnLoop() { ++questionsInOwnLoop().open; }

QuestionInOwnLoop::~QuestionInOwnLoop() {
  QuestionsInOwnLoop& questions = questionsInOwnLoop();
  if (--questions.open > 0 || questions.waiting.empty()) return;
  // After the handler that asked: it goes on with its page before the switch lets the page go.
  QTimer::singleShot(0, qApp, [waiting = std::exchange(questions.waiting, {})] {
    for (const auto& then : waiting) then();
  });
}

void markBuiltAgainOnSwitch(QWidget& part) { part.setProperty(builtAgainProperty, true); }

void markAsQuestion(QDialog& dialog) { dialog.setProperty(questionProperty, true); }

bool questionInOwnLoopOpen() { return questionsInOwnLoop().open > 0; }

void afterQuestionsInOwnLoop(std::function<void()> then) {
  if (!questionInOwnLoopOpen()) {
    then();
    return;
  }
  questionsInOwnLoop().waiting.push_back(std::move(then));
}

bool askedYes(QMessageBox* box, const QAbstractButton* yes) {
  const QPointer<QMessageBox> alive(box);
  {
    const QuestionInOwnLoop asking;
    box->exec();
  }
  if (alive == nullptr) return false;
  const bool confirmed = box->clickedButton() == yes;
  delete box;
  return confirmed;
}

void styleAlert(QMessageBox& box) {
  const UiColors& colors = uiColors(isDarkPalette(box.palette()));
  bool destructive = false;
  for (QAbstractButton* button : box.buttons()) {
    destructive = destructive || box.buttonRole(button) == QMessageBox::DestructiveRole;
  }
  // The stock icon names the kind once; the kit's picture takes its place (a box made without
  // one stays without).
  if (!box.property(alertKindProperty).isValid()) {
    box.setProperty(alertKindProperty, static_cast<int>(box.icon()));
  }
  const auto kind = static_cast<QMessageBox::Icon>(box.property(alertKindProperty).toInt());
  if (kind != QMessageBox::NoIcon) {
    box.setIconPixmap(alertPicture(kind, destructive, colors, box.devicePixelRatioF()));
  }
  // The question in bold over its explanation in the secondary colour.
  if (auto* title = box.findChild<QLabel*>("qt_msgbox_label")) {
    QFont font = box.font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.1);
    title->setFont(font);
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, colors.text);
    title->setPalette(palette);
  }
  if (auto* message = box.findChild<QLabel*>("qt_msgbox_informativelabel")) {
    // Room for a sentence a line, rather than a word a line.
    message->setMinimumWidth(alertTextWidth);
    QPalette palette = message->palette();
    palette.setColor(QPalette::WindowText, colors.secondaryText);
    message->setPalette(palette);
  }
  for (QAbstractButton* button : box.buttons()) {
    auto* push = qobject_cast<QPushButton*>(button);
    if (push == nullptr) continue;
    switch (box.buttonRole(button)) {
      case QMessageBox::DestructiveRole:
        push->setStyleSheet(buttonStyleSheet(ButtonStyle::tinted, colors, colors.danger));
        break;
      case QMessageBox::AcceptRole:
      case QMessageBox::YesRole:
        push->setStyleSheet(buttonStyleSheet(ButtonStyle::prominent, colors));
        break;
      default:
        push->setStyleSheet(buttonStyleSheet(ButtonStyle::plain, colors));
        break;
    }
    push->setMinimumWidth(std::max(push->sizeHint().width(), 96));
    push->updateGeometry();
  }
  // The sheets make the buttons taller than the layout had them: it reads them again, and a box
  // that has fixed its size already (it does as it shows) grows to hold them.
  if (auto* row = box.findChild<QDialogButtonBox*>()) {
    if (QLayout* buttons = row->layout()) buttons->invalidate();
    row->updateGeometry();
  }
  if (QLayout* layout = box.layout()) {
    layout->invalidate();
    layout->activate();
    const int needed = layout->hasHeightForWidth() ? layout->totalHeightForWidth(box.width())
                                                   : layout->totalMinimumSize().height();
    if (needed > box.height()) box.setFixedHeight(needed);
  }
}

}  // namespace Tessaria::UI
