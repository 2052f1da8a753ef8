// The placement controls on Qt's offscreen platform: a key that cannot be used now (Place Model
// for a world that cannot be written, the pad while a job runs) looks out of use in both schemes.
#include "worlds/views/placement_controls.hpp"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QPushButton>
#include <memory>
#include <string>

#include "platform/ui/ui_colors.hpp"
#include "support/button_looks.hpp"
#include "worlds/views/views_test_support.hpp"

namespace Tessaria {
namespace {

using TestingSupport::ButtonPixels;
using TestingSupport::disabledLookFault;
using TestingSupport::readButton;

class PlacementControlsLook : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { TestingSupport::WorldViewsApplication::ensure(); }
};

TEST_F(PlacementControlsLook, KeysThatCannotBeUsedLookOutOfUseInBothSchemes) {
  for (const bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    QWidget window;
    window.setPalette(UI::uiPalette(dark));
    window.setAutoFillBackground(true);
    auto* controls = new PlacementControls({}, &window);
    controls->setTexts("en");
    window.resize(controls->sizeHint().expandedTo(QSize(520, 200)));
    controls->resize(window.size());
    window.show();
    controls->refresh({.canSetInWorld = true});
    QApplication::processEvents();
    const ButtonPixels place = readButton(*controls->setInWorldButton());
    const ButtonPixels rotate = readButton(*controls->rotateButton());
    const ButtonPixels move = readButton(*controls->moveButton(PlacementMoveDirection::forward));
    controls->refresh({.busy = true, .canSetInWorld = false});
    QApplication::processEvents();
    EXPECT_EQ(disabledLookFault(place, readButton(*controls->setInWorldButton())), "");
    EXPECT_EQ(disabledLookFault(rotate, readButton(*controls->rotateButton())), "");
    EXPECT_EQ(disabledLookFault(move, readButton(*controls->moveButton(PlacementMoveDirection::forward))), "");
    TestingSupport::writeSnapshot(window, std::string("placement-controls-disabled-") +
                                              (dark ? "dark" : "light") + ".png");
  }
}

}  // namespace
}  // namespace Tessaria
