// The small views the upload screen (and the published-model editor) are built from: the rounded
// form card, the block and command counts side by side, the red warning line, one scrolling line
// of tag buttons, and the cover image drawn aspect-filling into a rounded square.
#pragma once

#include <QFrame>
#include <QImage>
#include <QPixmap>
#include <QScrollArea>
#include <QString>
#include <QVBoxLayout>
#include <functional>
#include <string>
#include <vector>

class QLabel;
class QHBoxLayout;
class QAbstractButton;
class QMessageBox;

namespace Tessaria::UploadScreenParts {

// A rounded panel (radius 24) a shade off the window, with a hairline outline; its content is
// padded by 16 points. `radius` and `padding` let the editor use its own card.
class UploadCard : public QFrame {
 public:
  explicit UploadCard(QWidget* parent = nullptr, int radius = 24, int padding = 16);
  QVBoxLayout* content() const { return layout_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QVBoxLayout* layout_;
  int radius_;
};

// "Blocks 120 | Commands 4" in a rounded strip.
class CompactMetrics : public QFrame {
 public:
  explicit CompactMetrics(QWidget* parent = nullptr);
  void setValues(const QString& blockTitle, const QString& blockValue, const QString& commandTitle,
                 const QString& commandValue);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* blockTitle_;
  QLabel* blockValue_;
  QLabel* commandTitle_;
  QLabel* commandValue_;
};

// The warning under the form: a red triangle at the top and the message wrapping below it.
class UploadStatusLine : public QFrame {
 public:
  explicit UploadStatusLine(QWidget* parent = nullptr);
  void setMessage(const QString& message);
  QString message() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* message_;
};

// One line of tag buttons that scrolls sideways and never wraps; 32 points high.
class TagRow : public QScrollArea {
 public:
  explicit TagRow(QWidget* parent = nullptr);
  // Replaces the buttons: one per tag, in order, made by `make`.
  void setTags(const std::vector<std::string>& tags,
               const std::function<QAbstractButton*(const std::string&)>& make);
  std::vector<QAbstractButton*> buttons() const;

 private:
  QWidget* row_;
  QHBoxLayout* layout_;
};

// An image from bytes drawn aspect-filling in a square with rounded corners (radius 24) and an
// outline; the placeholder gradient with a cube when there are no bytes or they do not decode.
// Decoded images are kept under the key given with them, so a new key always decodes afresh.
class CoverImage : public QWidget {
 public:
  explicit CoverImage(QWidget* parent = nullptr, int radius = 24);
  void setImage(const std::string& bytes, const std::string& cacheKey);
  void clear(bool placeholder);
  bool showsImage() const { return !image_.isNull(); }
  const std::string& cacheKey() const { return key_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QImage image_;
  // The image (or the placeholder) as the scheme shows it, at the widget's size.
  QPixmap shown_;
  bool shownDark_ = false;
  std::string key_;
  bool placeholder_ = true;
  int radius_;
};

// The notice of a model held for review (or any titled message): an alert with one "OK" button,
// opened at once; `closed` runs after the alert is gone. The returned box is deleted later.
QMessageBox* openNotice(QWidget* parent, const QString& title, const QString& message,
                        std::function<void()> closed);

// A chip button for a tag: the text in a capsule (suggestions), or with a cross (selected).
QAbstractButton* makeSuggestionChip(const QString& text, QWidget* parent);
QAbstractButton* makeSelectedTagChip(const QString& text, QWidget* parent);

}  // namespace Tessaria::UploadScreenParts
