/*
 * Takes the state of one page into a value object and replays it on another page.
 * PageNavigation::of recognises the page by its C++ type, reads what it has open, then walks its
 * widgets for typed values, focus and scroll offsets. Restoring opens the screens and sheets
 * first, because the walk can only fill fields that exist, and then writes the fields. Both
 * directions match widgets by a path string that visitPlaces computes, so a change to how that
 * string is built affects taking and restoring alike. Scroll offsets follow one event loop turn
 * later.
 */
#include "app/page_navigation.hpp"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>
#include <map>
#include <typeinfo>

#include "app/admin_workspace.hpp"
#include "convert/convert_view.hpp"
#include "library/views/my_models_view.hpp"
#include "library/views/saved_model_detail_view.hpp"
#include "marketplace/views/admin/moderation_event_detail_view.hpp"
#include "marketplace/views/admin/moderation_history_view.hpp"
#include "marketplace/views/admin/report_detail_view.hpp"
#include "marketplace/views/admin/report_inbox_view.hpp"
#include "marketplace/views/admin/reports_screen.hpp"
#include "marketplace/views/marketplace_detail_view.hpp"
#include "marketplace/views/marketplace_home_view.hpp"
#include "marketplace/views/support_desk_view.hpp"
#include "marketplace/views/support_detail_view.hpp"

namespace Tessaria {

namespace {

// The page itself or the first screen of that type inside it (an administrators' screen stands
// in a frame of its own).
// The screens declare no meta-object of their own, so the search goes by their C++ type.
template <typename Screen>
Screen* screenIn(QWidget* page) {
  if (page == nullptr) return nullptr;
  if (auto* screen = dynamic_cast<Screen*>(page)) return screen;
  // findChildren searches recursively by default, so the screen may sit at any depth below the
  // page.
  for (QWidget* child : page->findChildren<QWidget*>()) {
    if (auto* screen = dynamic_cast<Screen*>(child)) return screen;
  }
  return nullptr;
}

// Calls `visit(widget, place)` for every widget under `parent`, parents before their children.
template <typename Visit>
void visitPlaces(QWidget& parent, const QString& prefix, const Visit& visit) {
  // Counts siblings per kind and per level: three unnamed line edits under one parent get the
  // suffixes :0, :1 and :2, and a label between them does not shift those numbers.
  std::map<QString, int> seen;
  // The numbering follows the order of children(), which raising or lowering a widget changes.
  for (QObject* child : parent.children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    // A window of its own (a dialog, a menu) is no part of the page's layout.
    if (widget == nullptr || widget->isWindow()) continue;
    // typeid on the dereferenced widget gives its dynamic type, so classes without a meta-object
    // are still told apart. The spelling of the name depends on the compiler, so a place has
    // meaning only within one build of the program.
    const QString kind = QString::fromLatin1(typeid(*widget).name()) + '#' + widget->objectName();
    const QString place = prefix + '/' + kind + ':' + QString::number(seen[kind]++);
    visit(*widget, place);
    visitPlaces(*widget, place, visit);
  }
}

// Guards the static casts to QLineEdit in PageFields::of and restoreField. Both use this one test,
// so a line that was recorded is also one that may be written.
bool isEditableLine(const QWidget& widget) {
  const auto* line = qobject_cast<const QLineEdit*>(&widget);
  // A spin box's or an editable picker's own line goes with its owner.
  return line != nullptr && !line->isReadOnly() && qobject_cast<QAbstractSpinBox*>(widget.parentWidget()) == nullptr &&
         qobject_cast<QComboBox*>(widget.parentWidget()) == nullptr;
}

}  // namespace

// Files each widget below the page under at most one kind of field; the page itself is not
// visited.
PageFields PageFields::of(QWidget& page) {
  PageFields fields;
  QWidget* focus = QApplication::focusWidget();
  visitPlaces(page, {}, [&](QWidget& widget, const QString& place) {
    // Stays unset when the focus lies outside the visited widgets, and restore then leaves the
    // focus alone.
    if (&widget == focus) fields.focus_ = place;
    if (isEditableLine(widget)) {
      const auto& line = static_cast<const QLineEdit&>(widget);
      fields.fields_.push_back({place, Field::Kind::line, line.text(), line.cursorPosition(), 0});
    } else if (const auto* area = qobject_cast<const QPlainTextEdit*>(&widget); area && !area->isReadOnly()) {
      fields.fields_.push_back({place, Field::Kind::area, area->toPlainText(), area->textCursor().position(), 0});
    } else if (const auto* rich = qobject_cast<const QTextEdit*>(&widget); rich && !rich->isReadOnly()) {
      fields.fields_.push_back({place, Field::Kind::area, rich->toPlainText(), rich->textCursor().position(), 0});
    } else if (const auto* picker = qobject_cast<const QComboBox*>(&widget); picker && picker->currentIndex() >= 0) {
      // The item count travels in `value`, so that restoreField can tell whether the index may
      // still be used. A picker with nothing selected (index -1) leaves no entry.
      fields.fields_.push_back(
          {place, Field::Kind::picker, picker->currentText(), picker->currentIndex(), static_cast<double>(picker->count())});
    } else if (const auto* number = qobject_cast<const QSpinBox*>(&widget); number && !number->isReadOnly()) {
      fields.fields_.push_back({place, Field::Kind::number, {}, 0, static_cast<double>(number->value())});
    } else if (const auto* real = qobject_cast<const QDoubleSpinBox*>(&widget); real && !real->isReadOnly()) {
      fields.fields_.push_back({place, Field::Kind::number, {}, 0, real->value()});
    }
    // Kept apart from the chain above because text areas are scroll areas too: one widget can
    // yield both a field and a scroll entry.
    if (const auto* scroll = qobject_cast<const QAbstractScrollArea*>(&widget)) {
      const int across = scroll->horizontalScrollBar()->value();
      const int down = scroll->verticalScrollBar()->value();
      // An area at its origin leaves no entry, which lets restore skip its deferred step when
      // there is no focus to bring back either.
      if (across != 0 || down != 0) fields.scrolled_.emplace_back(place, std::pair(across, down));
    }
  });
  return fields;
}

namespace {

// Tests the widget's type again, in the order PageFields::of does. `position` is a cursor for a
// line or plain text area and an index for a picker; `value` is a picker's item count or a spin
// box's number.
void restoreField(QWidget& widget, const QString& text, int position, double value) {
  if (isEditableLine(widget)) {
    auto& line = static_cast<QLineEdit&>(widget);
    if (line.text() == text) return;
    line.setText(text);
    // setText moves the cursor to the end, so the position has to be set after it.
    line.setCursorPosition(position);
    // As typing does: handlers of the text's edits hear it, not only those of its changes.
    emit line.textEdited(text);
  } else if (auto* area = qobject_cast<QPlainTextEdit*>(&widget)) {
    if (area->isReadOnly() || area->toPlainText() == text) return;
    area->setPlainText(text);
    QTextCursor cursor = area->textCursor();
    // setPlainText puts the cursor back at the start. The clamp keeps the stored position within
    // the text: 12 for a text of 5 characters becomes 5.
    cursor.setPosition(std::min(position, static_cast<int>(text.size())));
    area->setTextCursor(cursor);
  } else if (auto* rich = qobject_cast<QTextEdit*>(&widget)) {
    if (rich->isReadOnly() || rich->toPlainText() == text) return;
    rich->setPlainText(text);
  } else if (auto* picker = qobject_cast<QComboBox*>(&widget)) {
    // The same item where the list is as long (its texts may be in another language now), else
    // the item of the same text.
    const int index = picker->count() == static_cast<int>(value) ? position : picker->findText(text);
    // findText gives -1 when no item has the text, and the page's own choice then stands. With
    // index 2, text "Oak" and count 5 stored, a list of 5 takes index 2 whatever it reads, while a
    // list of 6 takes the item that reads "Oak".
    if (index < 0 || index == picker->currentIndex()) return;
    picker->setCurrentIndex(index);
    // setCurrentIndex does not emit `activated`, which a user's pick does, so handlers tied to
    // that signal hear of the choice only through this line.
    emit picker->activated(index);
  } else if (auto* number = qobject_cast<QSpinBox*>(&widget)) {
    if (!number->isReadOnly()) number->setValue(static_cast<int>(value));
  } else if (auto* real = qobject_cast<QDoubleSpinBox*>(&widget)) {
    if (!real->isReadOnly()) real->setValue(value);
  }
}

}  // namespace

// A value whose place does not exist on this page is dropped without notice.
void PageFields::restore(QWidget& page) const {
  std::map<QString, const Field*> byPlace;
  for (const Field& field : fields_) byPlace.emplace(field.place, &field);
  // The places first, the writes after: a write may build or remove widgets of the page.
  std::vector<std::pair<QPointer<QWidget>, const Field*>> targets;
  QPointer<QWidget> focus;
  visitPlaces(page, {}, [&](QWidget& widget, const QString& place) {
    if (const auto found = byPlace.find(place); found != byPlace.end()) targets.emplace_back(&widget, found->second);
    if (focus_ && place == *focus_) focus = &widget;
  });
  for (const auto& [widget, field] : targets) {
    // A null pointer means that an earlier write deleted this widget.
    if (widget != nullptr) restoreField(*widget, field->text, field->position, field->value);
  }
  // setFocus works regardless of the focus policy, so a widget that takes no focus is ruled out by
  // hand. Clearing the pointer keeps the deferred step from focusing it as well.
  if (focus != nullptr && focus->focusPolicy() == Qt::NoFocus) focus = nullptr;
  if (focus != nullptr) focus->setFocus(Qt::OtherFocusReason);
  if (scrolled_.empty() && focus == nullptr) return;
  // The scroll ranges exist once the page's layout ran; a focus that a part of the page built
  // meanwhile let go comes back then too.
  QTimer::singleShot(0, &page, [&page, focus, scrolled = scrolled_] {
    // The page is the timer's context object, so the call is dropped if the page is destroyed
    // first; the captured reference relies on that. The offsets are captured by copy because this
    // object may be gone by then.
    QWidget* now = QApplication::focusWidget();
    // A widget inside the page that took the focus meanwhile keeps it.
    if (focus != nullptr && (now == nullptr || !page.isAncestorOf(now))) focus->setFocus(Qt::OtherFocusReason);
    std::map<QString, std::pair<int, int>> byPlace(scrolled.begin(), scrolled.end());
    // Walks the page anew, which also finds scroll areas built since the first walk.
    visitPlaces(page, {}, [&](QWidget& widget, const QString& place) {
      auto* scroll = qobject_cast<QAbstractScrollArea*>(&widget);
      const auto found = scroll != nullptr ? byPlace.find(place) : byPlace.end();
      if (found == byPlace.end()) return;
      // setValue bounds the offset to the current range: a stored 900 in an area that now ends at
      // 600 stops at 600.
      scroll->horizontalScrollBar()->setValue(found->second.first);
      scroll->verticalScrollBar()->setValue(found->second.second);
    });
  });
}

namespace {

// A sheet of the detail while it shows.
template <typename Sheet>
Sheet* shown(Sheet* sheet) {
  // Null and hidden sheets both become null, so the callers test a single pointer.
  return sheet != nullptr && sheet->isVisible() ? sheet : nullptr;
}

}  // namespace

// An optional left empty means the sheet was closed, and restore then does not open it. The
// dialogs need PageFields of their own because visitPlaces passes over windows.
PageNavigation::DetailSheets PageNavigation::DetailSheets::of(const MarketplaceDetailView& detail) {
  DetailSheets sheets;
  if (MarketplaceReportSheet* report = shown(detail.reportSheet())) {
    sheets.report.emplace(report->selectedReason(), PageFields::of(*report));
  }
  if (QDialog* editor = shown(detail.editSheet()); editor && detail.editorModel()) {
    sheets.editorChoices.emplace(detail.editorModel()->pendingChanges(), detail.editorModel()->tagInput());
    sheets.editor = PageFields::of(*editor);
  }
  if (QDialog* details = shown(detail.detailsDialog())) sheets.details = PageFields::of(*details);
  sheets.profile = detail.presentedProfile();
  sheets.requests = detail.requestsInFlight();
  return sheets;
}

void PageNavigation::DetailSheets::restore(MarketplaceDetailView& detail) const {
  if (profile) detail.takeOverProfile(profile);
  if (report) {
    detail.beginReport();
    if (MarketplaceReportSheet* sheet = detail.reportSheet()) {
      // The outer optional says that the report was open, the inner one whether a reason was
      // chosen yet.
      if (report->first) sheet->selectReason(*report->first);
      report->second.restore(*sheet);
    }
  }
  if (editorChoices) {
    detail.beginEditing();
    // An editor that waits for the online cover opens without them.
    if (detail.editorModel() != nullptr && detail.editSheet() != nullptr) {
      // The choices go in before the fields, so where both touch one widget the typed text is what
      // stands.
      detail.editorModel()->restoreChoices(editorChoices->first, editorChoices->second);
      if (editor) editor->restore(*detail.editSheet());
    }
  }
  if (details) {
    detail.showDetails();
    if (QDialog* dialog = detail.detailsDialog()) details->restore(*dialog);
  }
  // Last: the sheets opened again show what they sent as in flight and hear its replies.
  if (requests) detail.takeOverRequests(requests);
}

// At most one branch of the type chain runs. A page that matches none, or has nothing to record
// there, leaves state_ at monostate; the workspace's model and the fields are taken independently
// of that.
PageNavigation PageNavigation::of(QWidget* page) {
  PageNavigation navigation;
  if (page == nullptr) return navigation;
  if (auto* convert = dynamic_cast<Tessaria::Convert::ConvertView*>(page)) {
    // The header only declares ConvertFlowState; a shared_ptr can hold such an incomplete type,
    // and copies of the navigation share one constant snapshot.
    navigation.state_ = ConvertRoad{std::make_shared<const Tessaria::Convert::ConvertFlowState>(convert->flowState())};
  } else if (auto* models = dynamic_cast<MyModelsView*>(page)) {
    MyModels kept;
    kept.filter = models->sourceFilter();
    if (SavedModelDetailView* detail = models->detail()) {
      kept.openModel = detail->model().currentRecord().id.text();
      kept.renaming = detail->model().isEditingTitle();
      kept.environment = detail->model().isEnvironmentEnabled();
    }
    navigation.state_ = std::move(kept);
  } else if (auto* home = screenIn<MarketplaceHomeView>(page)) {
    std::optional<MarketplaceModel> model;
    DetailSheets sheets;
    if (auto* detail = dynamic_cast<MarketplaceDetailView*>(home->detail())) {
      model = detail->currentModel();
      sheets = DetailSheets::of(*detail);
    } else if (home->detail() != nullptr) {
      // A detail of another type still counts as an open model, but has no sheets to keep.
      model = home->selectedModel();
    }
    navigation.state_ = Home{home->query(), home->filters(), std::move(model), std::move(sheets), home->showsFilters()};
  } else if (auto* desk = screenIn<SupportDeskView>(page)) {
    if (desk->detail() != nullptr)
      navigation.state_ = SupportCase{desk->detail()->request(), desk->detail()->sendingInFlight()};
    // Kept outside the variant, because the senders sheet can be open with or without a case.
    if (const auto& senders = desk->sendersRequest())
      navigation.senders_.emplace(senders->email, senders->requestID);
  } else if (auto* reports = screenIn<ReportsScreen>(page)) {
    QWidget* detail = reports->detail();
    if (auto* report = dynamic_cast<ReportDetailView*>(detail)) {
      navigation.state_ = Report{report->currentReport(), report->openParts()};
    } else if (detail != nullptr) {
      // The object name is the only link to the nested detail: without a match the upload review
      // is not recorded.
      auto* model = dynamic_cast<MarketplaceDetailView*>(detail->findChild<QWidget*>("uploadReviewModelDetail"));
      if (model != nullptr) navigation.state_ = UploadReview{model->currentModel()};
    }
  } else if (auto* history = screenIn<ModerationHistoryView>(page)) {
    if (history->detail() != nullptr) navigation.state_ = HistoryEvent{history->detail()->item()};
  }
  // Runs beside the chain above, since a model can lie over a screen that has state of its own.
  if (auto* workspace = dynamic_cast<AdminWorkspace*>(page)) {
    if (auto* detail = dynamic_cast<MarketplaceDetailView*>(workspace->modelDetail())) {
      navigation.workspaceModel_.emplace(detail->currentModel(), workspace->modelReviewsNotice());
      navigation.workspaceSheets_ = DetailSheets::of(*detail);
    }
  }
  navigation.fields_ = PageFields::of(*page);
  return navigation;
}

// Each branch checks the page's type again and does nothing on a page of another kind, so a
// mismatched state is ignored.
void PageNavigation::restore(QWidget* page,
                             const std::function<void(const std::string&)>& requestSavedModel) const {
  if (page == nullptr) return;
  if (const auto* convert = std::get_if<ConvertRoad>(&state_)) {
    if (auto* view = dynamic_cast<Tessaria::Convert::ConvertView*>(page)) view->restoreFlow(*convert->flow);
  } else if (const auto* models = std::get_if<MyModels>(&state_)) {
    if (auto* view = dynamic_cast<MyModelsView*>(page)) {
      view->setSourceFilter(models->filter);
      // The detail opens on the new page at once, from the record the library holds.
      if (models->openModel && !view->openSavedModel(*models->openModel)) {
        // There is no detail yet on this route, so the rename and the environment are not applied.
        if (requestSavedModel) requestSavedModel(*models->openModel);
      } else if (SavedModelDetailView* detail = view->detail()) {
        // Opens the title's field now, so that the typed title has a widget to land in when the
        // fields are restored below.
        if (models->renaming) detail->model().beginTitleEditing();
        detail->model().setEnvironmentEnabled(models->environment);
      }
    }
  } else if (const auto* home = std::get_if<Home>(&state_)) {
    if (auto* view = screenIn<MarketplaceHomeView>(page)) {
      view->setFilters(home->filters);
      view->setQuery(home->query);
      // A click flips the panel, so it is sent only when the two states differ.
      if (view->showsFilters() != home->filtersOpen) view->filterButton()->click();
      if (home->model) {
        view->openModel(*home->model);
        if (auto* detail = dynamic_cast<MarketplaceDetailView*>(view->detail())) home->sheets.restore(*detail);
      }
    }
  } else if (const auto* support = std::get_if<SupportCase>(&state_)) {
    if (auto* desk = screenIn<SupportDeskView>(page)) desk->openRequest(support->request);
  } else if (const auto* report = std::get_if<Report>(&state_)) {
    if (auto* reports = screenIn<ReportsScreen>(page)) {
      reports->openReport(report->report);
      if (auto* detail = dynamic_cast<ReportDetailView*>(reports->detail())) detail->restoreOpenParts(report->parts);
    }
  } else if (const auto* upload = std::get_if<UploadReview>(&state_)) {
    if (auto* reports = screenIn<ReportsScreen>(page)) {
      // The queue behind the review reads the server again once the review closes.
      reports->openUpload(upload->model, [inbox = QPointer<ReportInboxView>(reports->inbox())] {
        // The inbox may be gone when the review closes; the QPointer is then null and nothing is
        // reloaded.
        if (inbox) inbox->reload();
      });
    }
  } else if (const auto* event = std::get_if<HistoryEvent>(&state_)) {
    if (auto* history = screenIn<ModerationHistoryView>(page)) history->select(event->item);
  }
  if (auto* desk = senders_ ? screenIn<SupportDeskView>(page) : nullptr) {
    desk->openSenders(senders_->first, senders_->second);
  }
  if (auto* workspace = dynamic_cast<AdminWorkspace*>(page); workspace && workspaceModel_) {
    workspace->openModel(workspaceModel_->first, workspaceModel_->second);
    if (auto* detail = dynamic_cast<MarketplaceDetailView*>(workspace->modelDetail())) {
      workspaceSheets_.restore(*detail);
    }
  }
  // Last: the fields are those of the screens opened again above; an answer that came meanwhile
  // then lands on them as on the screen that sent it.
  fields_.restore(*page);
  if (const auto* support = std::get_if<SupportCase>(&state_)) {
    // Looked up afresh, because writing the fields ran the page's handlers, which may have
    // replaced the detail.
    auto* desk = screenIn<SupportDeskView>(page);
    if (SupportDetailView* detail = desk != nullptr ? desk->detail() : nullptr) detail->takeOverSending(support->sending);
  }
}

}  // namespace Tessaria
