/*
 * Opens the notes and table views from the data menu with scripted keys and checks a screen
 * snapshot taken while the view is up. The tests write records straight into the store's slots and
 * set the counts themselves, so no data file is involved. The script has to be loaded before
 * dataMenu is called, since the menu and the view both take their keys from it.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "config/config.h"
#include "data/notes.h"
#include "data/sample_store.h"
#include "platform/ems.h"
#include "platform/kamenicky.h"
#include "shell/menus.h"
#include "shell/program.h"
#include "state/menu_tables.h"
#include "state/state.h"
#include "ui/menu.h"
#include "ui/ui_test_util.h"

namespace {

class DataViewRows : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    installProgramHooks();
    resetConfiguration();
    emsConfigure(128);
    ASSERT_EQ(SampleStore::open(), 0);
    SampleStore::reset();
    dataDropDown.barShown = 1;
    dataDropDown.selected = 0;
    dataDropDown.savedArea = nullptr;
    programMode = MODE_VIEWING;
    updateMenuEnables();
    fillPattern();
  }
  void TearDown() override {
    programMode = MODE_SETTING;
    programHooks = {};
    SampleStore::close();
    emsConfigure(0);
    UiTest::TearDown();
  }
  static void script(std::vector<int16_t> keys, int snapshotPass) {
    runScript(std::move(keys), snapshotPass);
    // Set after runScript so that guardedIdle is the hook in force when the menu starts waiting.
    idleHook = guardedIdle;
  }
};

TEST_F(DataViewRows, NotesRowShowsTheNotesView) {
  for (int16_t i = 0; i < 3; ++i) {
    NoteRecord* note = noteSlot(i);
    std::memset(note, 0, sizeof *note);
    note->kind = RECORD_NOTE;
  }
  noteCount = 3;
  // Three Downs and Enter open the view from row 0. KEY_NONE lets one pass go by, the snapshot is
  // taken on pass 6, and the last Down moves to note 1 before Esc leaves.
  script({KEY_DOWN, KEY_DOWN, KEY_DOWN, KEY_ENTER, KEY_NONE, KEY_DOWN, KEY_ESC}, 6);
  EXPECT_EQ(dataMenu(), 2);
  EXPECT_EQ(keyScript.next, 7u);
  EXPECT_TRUE(textShownAt(keyScript.snapshot, 95, 42, K("Poznámka"), fontBold, Black));
  EXPECT_EQ(notesViewPosition, 1);
  EXPECT_EQ(dataDropDown.savedArea, nullptr);
}

TEST_F(DataViewRows, TableRowsWithNothingStoredDoNothing) {
  struct Case {
    int16_t downs;
    const char* row;
  } cases[] = {{1, "Integrál 1"}, {2, "Integrál 2"}, {3, "Poznámky"}};
  for (const Case& c : cases) {
    // No Esc follows Enter, so a view that opened here would wait for a key the script does not
    // have.
    std::vector<int16_t> keys(static_cast<size_t>(c.downs), KEY_DOWN);
    keys.push_back(KEY_ENTER);
    const Screen before = screenCopy();
    // The menu would otherwise reopen on the row of the previous case, and two Downs from row 1
    // would reach row 3.
    dataDropDown.selected = 0;
    script(keys, 1);
    EXPECT_EQ(dataMenu(), 2) << c.row;
    EXPECT_TRUE(changedPixels(before).empty()) << c.row;
  }
}

TEST_F(DataViewRows, IntegralRowShowsTheSamplesTable) {
  SampleRecord* s = sampleSlot(0);
  std::memset(s, 0, sizeof *s);
  s->kind = RECORD_SAMPLE;
  sampleCount = 1;
  std::strcpy(channels[0].name, "PRVNI");
  script({KEY_DOWN, KEY_ENTER, KEY_NONE, KEY_ESC}, 3);
  EXPECT_EQ(dataMenu(), 2);
  EXPECT_EQ(keyScript.next, 4u);
  EXPECT_TRUE(textShownAt(keyScript.snapshot, 95, 42, "PRVNI", fontBold, Black));
}

}  // namespace
