// Pieces the library's screens share: a rounded translucent panel behind a group of controls,
// and the line that says where an export was written, with its folder a click away.
#pragma once

#include <QWidget>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QPushButton;

namespace Tessaria::LibraryViews {

// A rounded rectangle of the card colour, a little translucent, with a fine outline.
class RoundedPanel : public QWidget {
 public:
  explicit RoundedPanel(double radius, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  double radius_;
};

// "Saved to <path>" (selectable, the path as its tooltip) and "Show in Folder", which opens the
// file's folder in the file manager; hidden without a file.
class SavedFileRow : public QWidget {
 public:
  SavedFileRow(std::string languageCode, QWidget* parent = nullptr);
  void setFile(const std::optional<std::filesystem::path>& file);
  // A live switch of language: the line and the button worded anew.
  void setLanguage(std::string languageCode);
  const std::optional<std::filesystem::path>& file() const { return file_; }
  QLabel* line() const { return line_; }
  QPushButton* showInFolderButton() const { return showInFolder_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void restyle();

  std::string languageCode_;
  std::optional<std::filesystem::path> file_;
  QLabel* line_;
  QPushButton* showInFolder_;
};

// A sheet's texts in its language: each setter runs as it is added and again on each switch of
// the language (the setters read the sheet's language).
class WordedTexts {
 public:
  void add(std::function<void()> apply) {
    apply();
    texts_.push_back(std::move(apply));
  }
  void reword() const {
    for (const std::function<void()>& apply : texts_) apply();
  }

 private:
  std::vector<std::function<void()>> texts_;
};

}  // namespace Tessaria::LibraryViews
