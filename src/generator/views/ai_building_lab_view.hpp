// The building generator's lab: a prompt (typed or one of three examples) goes through the
// planner, the compiler, the enclosure check and the mesher, and the building shows in a 3D
// preview with a floor view and the diagnostics. The lab is announced, not released: a "Coming
// Soon" card stands above its working area, which is disabled and dimmed; its handlers work in
// full and are public for the tests. No screen of the shell constructs it.
#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "catalog/block_texture_cache.hpp"
#include "core/block_grid.hpp"
#include "generator/views/lab_generation.hpp"

class QCheckBox;
class QGraphicsOpacityEffect;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace Tessaria {

class PreviewSceneHost;
class TaskRunner;
namespace UI {
class Card;
class LoadingIndicator;
}  // namespace UI

enum class AITessariaPromptPreset { townhouse, hospital, church };
const std::array<AITessariaPromptPreset, 3>& allPromptPresets();
const char* rawValue(AITessariaPromptPreset preset);
std::optional<AITessariaPromptPreset> promptPresetFromRaw(std::string_view text);

class AIBuildingLabView : public QWidget {
 public:
  // `runner`: whose render thread draws the preview where the windows have no OpenGL. The view
  // draws with texture caches of its own over `catalog`.
  AIBuildingLabView(TaskRunner& runner, const BlockCatalog& catalog, std::string languageCode,
                    bool dark, QWidget* parent = nullptr);
  ~AIBuildingLabView() override;

  // ---- Actions ----
  // Generate (false) and Shuffle (true): nothing for an empty prompt; the run follows on the
  // event loop, in one piece.
  void startGeneration(bool shuffle);
  void runGeneration(const std::string& prompt);
  void applyPreset(AITessariaPromptPreset preset);
  // The seed-model intake: a saved model to start from (id, title, its grid when there is one).
  void applySeedModelIfNeeded(const std::optional<std::string>& modelID,
                              const std::optional<std::string>& title, const BlockGrid* grid);
  void stepVisibleStories(int step);
  void setPromptExpanded(bool expanded);

  // ---- State ----
  std::string promptText() const;
  void setPromptText(const std::string& text);
  bool isPromptExpanded() const { return promptExpanded_; }
  bool isGenerating() const { return generating_; }
  bool replaceExistingStructure() const { return replaceExisting_; }
  void setReplaceExistingStructure(bool replace);
  const std::optional<Lab::AITessariaV2Result>& result() const { return result_; }
  const std::optional<std::string>& errorMessage() const { return errorMessage_; }
  std::int64_t visibleStoryCount() const { return visibleStoryCount_; }
  std::int64_t variationSeed() const { return variationSeed_; }
  const std::optional<std::string>& seedPreviewTitle() const { return seedPreviewTitle_; }
  const Lab::LabScene& scene() const { return scene_; }
  std::string promptSummary() const;
  std::string floorVisibilityText() const;

  // ---- Parts, for the tests ----
  QWidget* workingArea() const { return workingArea_; }
  QPlainTextEdit* promptEditor() const { return editor_; }
  QPushButton* generateButton() const { return generateButton_; }
  QPushButton* shuffleButton() const { return shuffleButton_; }
  QPushButton* floorUpButton() const { return floorUp_; }
  QPushButton* floorDownButton() const { return floorDown_; }
  QLabel* floorLine() const { return floorLine_; }
  QLabel* errorLabel() const { return errorLabel_; }
  // The diagnostics card's lines, top to bottom (empty without a result).
  std::vector<std::string> diagnosticsLines() const;
  QWidget* sceneView() const;
  // The opacity the scene is drawn with: dimmed while there is no result, seed model or
  // generation.
  double sceneOpacity() const;
  static constexpr double emptySceneOpacity = 0.35;

 private:
  // The screen's parts, built once by the constructor in this order.
  void buildIntroduction(QWidget* page, QVBoxLayout* content);
  void buildPromptSection(QVBoxLayout* working, bool dark);
  void buildExpandedPrompt(QWidget* promptSection, QVBoxLayout* prompt);
  void buildPreviewSection(QVBoxLayout* working);
  void buildFloorView(QWidget* previewSection, QVBoxLayout* preview);
  void buildPreviewStage(QWidget* previewSection, QVBoxLayout* preview);
  void buildDiagnosticsSection(QVBoxLayout* working);
  std::string text(std::string_view key) const;
  void setScene(Lab::LabScene scene);
  void showCutScene();
  void refresh();
  void rebuildDiagnostics();

  TaskRunner& runner_;
  std::string languageCode_;
  BlockTextureCache catalog_;

  bool promptExpanded_ = true;
  bool generating_ = false;
  bool replaceExisting_ = false;
  std::optional<Lab::AITessariaV2Result> result_;
  std::optional<std::string> errorMessage_;
  Lab::LabScene scene_;
  std::uint64_t sceneRevision_ = 1;
  std::int64_t visibleStoryCount_ = 0;
  std::int64_t variationSeed_ = 0;
  std::optional<std::string> appliedSeedModelID_;
  std::optional<std::string> seedPreviewTitle_;

  QWidget* workingArea_ = nullptr;
  QPushButton* expandButton_ = nullptr;
  QWidget* expandedPart_ = nullptr;
  QPlainTextEdit* editor_ = nullptr;
  QCheckBox* replaceToggle_ = nullptr;
  QPushButton* generateButton_ = nullptr;
  UI::LoadingIndicator* generateSpinner_ = nullptr;
  QPushButton* collapsedCard_ = nullptr;
  QLabel* collapsedSummary_ = nullptr;
  QLabel* errorLabel_ = nullptr;
  QPushButton* shuffleButton_ = nullptr;
  QLabel* seedIcon_ = nullptr;
  QLabel* seedLabel_ = nullptr;
  QWidget* floorView_ = nullptr;
  QPushButton* floorUp_ = nullptr;
  QPushButton* floorDown_ = nullptr;
  QLabel* floorLine_ = nullptr;
  PreviewSceneHost* sceneHost_ = nullptr;
  QGraphicsOpacityEffect* sceneDim_ = nullptr;
  QWidget* emptyState_ = nullptr;
  QWidget* progressOverlay_ = nullptr;
  QLabel* noDiagnostics_ = nullptr;
  UI::Card* diagnosticsCard_ = nullptr;
  QVBoxLayout* diagnosticsLayout_ = nullptr;
};

}  // namespace Tessaria
