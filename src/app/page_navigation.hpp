// What a tab's page shows and holds beyond its first screen. A change of language or colour
// scheme builds the pages again (their texts and colours are fixed when they are built); the
// state is taken from the page before and given to its successor, so that the screen stays where
// it was and nothing typed or set is lost:
// - what the page opened, from its own state: the marketplace's search, filters and open model,
//   the support case, report or upload review an administrator opened, the moderation event on
//   screen, the support desk's sender blocks sheet, a model an administrators' tab opened over
//   it; My Models' source filter, open detail and its rename; the Convert road with its file,
//   setup page, palette, size step (the committed size, the modifiers, the fine-tune panel) and
//   progress screen;
// - then what the user typed and chose in the page's fields (`PageFields`), the keyboard focus
//   and the scrolled places, matched to the successor's widgets by their place in the page.
#pragma once

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "library/views/library_view_rules.hpp"
#include "marketplace/client/marketplace_model.hpp"
#include "marketplace/client/marketplace_moderation_records.hpp"
#include "marketplace/client/marketplace_support_records.hpp"
#include "marketplace/views/admin/report_detail_view.hpp"
#include "marketplace/views/published_model_editor_model.hpp"

class QWidget;

namespace Tessaria {

namespace Convert {
struct ConvertFlowState;
}

// The text fields, text areas, pickers and number fields a user edits on a page (read-only ones
// aside), the keyboard focus and the scrolled places of its scroll areas. A widget's place is its
// path from the page: at each level its C++ type, its object name and its index among the
// siblings that share both. Two builds of a page by the same code over the same state have the
// same places, so each value finds its field in the successor.
class PageFields {
 public:
  static PageFields of(QWidget& page);
  // Writes the values into the fields of `page` that differ, as typing would (the page's own
  // handlers hear them); the focus and, once the page is laid out, the scrolled places follow.
  void restore(QWidget& page) const;

 private:
  struct Field {
    QString place;
    // A text field's or area's text, with its cursor; a picker's index with its item's text and
    // its number of items; a number field's value.
    enum class Kind : std::uint8_t { line, area, picker, number } kind = Kind::line;
    QString text;
    int position = 0;
    double value = 0;
  };
  std::vector<Field> fields_;
  std::optional<QString> focus_;
  std::vector<std::pair<QString, std::pair<int, int>>> scrolled_;
};

class MarketplaceDetailView;
struct PresentedPublisherProfile;
struct MarketplaceDetailRequests;
struct SupportDetailSending;

class PageNavigation {
 public:
  // What `page` (a tab's page, the screens inside an administrators' frame included) shows.
  static PageNavigation of(QWidget* page);
  // Opens it again on `page`, the successor of the page it was taken from. `requestSavedModel`
  // asks for a saved model's detail that the library does not hold yet.
  void restore(QWidget* page, const std::function<void(const std::string&)>& requestSavedModel) const;

 private:
  // The sheets open over a marketplace model's detail: the report with its reason and
  // description, the owner's editor with its choices and fields, the details with the review
  // panel's reason; and the publisher's profile it presents over the window and the requests it
  // has in flight, whose answers the successor takes.
  struct DetailSheets {
    std::optional<std::pair<std::optional<MarketplaceReportReason>, PageFields>> report;
    std::optional<std::pair<PublishedModelEditorModel::Changes, std::string>> editorChoices;
    std::optional<PageFields> editor;
    std::optional<PageFields> details;
    std::shared_ptr<PresentedPublisherProfile> profile;
    std::shared_ptr<MarketplaceDetailRequests> requests;
    static DetailSheets of(const MarketplaceDetailView& detail);
    void restore(MarketplaceDetailView& detail) const;
  };
  struct Home {
    std::string query;
    MarketplaceFilters filters;
    std::optional<MarketplaceModel> model;
    DetailSheets sheets;
    bool filtersOpen = false;
  };
  struct SupportCase {
    MarketplaceSupportRequest request;
    // The reply or action it had sent, whose answer the successor takes.
    std::shared_ptr<SupportDetailSending> sending;
  };
  struct Report {
    MarketplaceReportInboxItem report;
    ReportDetailView::OpenParts parts;
  };
  struct UploadReview {
    MarketplaceModel model;
  };
  struct HistoryEvent {
    MarketplaceModerationHistoryItem item;
  };
  struct MyModels {
    LibraryViews::SourceFilter filter = LibraryViews::SourceFilter::all;
    // The saved model whose detail is open, with whether its title is being renamed.
    std::optional<std::string> openModel;
    bool renaming = false;
    // Whether its preview shows the scale environment.
    bool environment = false;
  };
  struct ConvertRoad {
    std::shared_ptr<const Tessaria::Convert::ConvertFlowState> flow;
  };
  std::variant<std::monostate, Home, SupportCase, Report, UploadReview, HistoryEvent, MyModels, ConvertRoad>
      state_;
  // A model an administrators' tab opened over its own screen, with whether it reviews a notice.
  std::optional<std::pair<MarketplaceModel, bool>> workspaceModel_;
  DetailSheets workspaceSheets_;
  // The support desk's sender blocks sheet: the address and request it was opened for.
  std::optional<std::pair<std::string, std::optional<std::string>>> senders_;
  PageFields fields_;
};

}  // namespace Tessaria
