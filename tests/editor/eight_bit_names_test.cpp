// Names as a Windows instance writes them into the library: 8-bit text, here "Café" with é
// as the Windows-1252 byte 0xE9. The open panel and the patch manager draw such a library
// exactly as its twin named "Cafe", except for the accents over the names in the patch
// menus and the manager's lists. Headless, through the fake window.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "editor/kvx_patch_manager.h"
#include "editor/patch_menus.h"
#include "editor/quorvane_vstview.h"
#include "editor/quorvane_window.h"
#include "gui/kvxlists.h"
#include "platform/headless_gui.h"
#include "platform/host_frame.h"
#include "tests/editor/two_groups.h"
#include "tests/plugin/data_folder_fixture.h"
#include "tests/plugin/plugin_object_test_util.h"

namespace {

namespace hl = platform::headless;

ParameterEditor* makeWindow(Quorvane_VSTEdit& plugin) { return new Quorvane_Window(plugin, Quorvane_Window::kEffectClass); }

// The three test sounds in one group and category, the group, the category and the first
// sound all given the name.
std::string libraryNamed(const std::string& name) {
  std::string blocks = editortest::patchBlocks("");
  for (std::size_t at; (at = blocks.find("Round Bass")) != std::string::npos;) blocks.replace(at, 10, name);
  return "Quorvane 3970 Version 1.0 Dump\nMulti Group: 1\nGroup Dump: " + name + "\nCategory Dump: " + name + "\n" +
         blocks + "End Category Dump: " + name + "\nEnd Group Dump: " + name + "\nEnd Multi Group:\n";
}

struct Picture {
  std::vector<std::uint32_t> pixels;
  int width = 0;
  std::vector<GuiRect> names;  // where the names are drawn
  std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

class EightBitNames : public DataFolderTest {
 protected:
  // What the window shows of the editor opened on a library of the name (in a data folder of
  // its own, kept with the screenshot), with the patch manager open when asked.
  Picture editorOn(const std::string& folder, const std::string& name, bool manager) {
    const std::filesystem::path data = folder_ / folder;
    std::filesystem::create_directories(data);
    EXPECT_TRUE(platform::writeBinaryFile((data / "defaultLibrary").string(), libraryNamed(name)));
    setenv("QUORVANE_DATA_DIR", data.string().c_str(), 1);
    auto host = platform::HostFrame::create("host", 1010, 623, {0, 0});
    plugintest::Instance instance(kEffectIdentity, makeWindow);
    EXPECT_EQ(instance.dispatch(effEditOpen, 0, 0, host->parentHandle()), 1);
    auto& window = *static_cast<Quorvane_Window*>(instance.plugin().getEditor());
    Quorvane_VSTView& view = *window.view();
    Picture p;
    for (int level = 0; level < 3; ++level) p.names.push_back(view.patchMenu(level)->bounds());
    if (manager) {
      view.patchManagerButton();
      for (int level = 0; level < 3; ++level) p.names.push_back(view.patchManager()->list(level)->bounds());
    }
    instance.dispatch(effEditIdle);
    hl::WindowDriver& driver = hl::driver(*window.window());
    driver.paintAll();
    const platform::Bitmap& screen = driver.screen();
    p.width = screen.width();
    for (int y = 0; y < screen.height(); ++y)
      for (int x = 0; x < screen.width(); ++x) p.pixels.push_back(screen.pixel(x, y) & 0xFFFFFF);
    driver.saveScreenshot((data / "editor.png").string());
    instance.dispatch(effEditClose);
    return p;
  }

  // The Windows name against its plain twin: every pixel the same outside the names, and in
  // each name the accent.
  void expectSameButTheAccents(bool manager) {
    const Picture cafe = editorOn("windows", "Caf\xE9", manager);
    const Picture plain = editorOn("plain", "Cafe", manager);
    ASSERT_EQ(cafe.pixels.size(), plain.pixels.size());
    std::vector<int> accents(cafe.names.size(), 0);
    int elsewhere = 0;
    for (int y = 0; y < static_cast<int>(cafe.pixels.size()) / cafe.width; ++y)
      for (int x = 0; x < cafe.width; ++x) {
        if (cafe.at(x, y) == plain.at(x, y)) continue;
        bool inName = false;
        for (std::size_t i = 0; i < cafe.names.size(); ++i) {
          const GuiRect& r = cafe.names[i];
          if (x >= r.x && x < r.x + r.w && y >= r.y && y < r.y + r.h) {
            ++accents[i];
            inName = true;
          }
        }
        elsewhere += !inName;
      }
    EXPECT_EQ(elsewhere, 0) << "pixels that differ outside the names";
    for (std::size_t i = 0; i < accents.size(); ++i) EXPECT_GE(accents[i], 2) << "no accent in name " << i;
  }
};

TEST_F(EightBitNames, ThePanelDrawsEveryControlAndTheNamesInItsMenus) { expectSameButTheAccents(false); }

TEST_F(EightBitNames, ThePatchManagersListsDrawTheNames) { expectSameButTheAccents(true); }

}  // namespace
