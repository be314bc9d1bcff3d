// Every note the GTK backend prints of what it does without (backends::Note), word for word as
// a user or a bug report meets it, and each said once.
#include <gtest/gtest.h>

#include <string>

#include "backends/common/Notes.h"

namespace {

using backends::Note;

TEST(Notes, EachNoteSaysWhatIsMissingAndWhatThatCosts) {
  struct Case {
    Note note;
    const char* detail;
    const char* text;
  };
  const Case cases[] = {
      {Note::NoDisplay, ":7", "cannot open the X display :7"},
      {Note::NoSecondXConnection, "",
       "no second connection to the X server: Ctrl+C in other applications is not seen, and "
       "their copies are not read"},
      {Note::NoXInput2, "",
       "the X server has no XInput2: keys are read at each 90 ms sample, so a Ctrl+C tapped "
       "between two samples is missed and a copy that lands after its Ctrl+C is not awaited"},
      {Note::NoXFixes, "",
       "the X server has no XFixes: a copy cannot be seen landing, so every Ctrl+C waits 400 ms "
       "before the clipboard is read"},
      {Note::NoWaylandConnection, "",
       "no connection to the Wayland compositor: copies in Wayland applications are seen only "
       "where it passes them on to XWayland"},
      {Note::WaylandConnectionBroke, "", "the Wayland connection broke: copies are no longer seen"},
      {Note::TrayItemNotMade, "An object is already exported for the interface",
       "the notification area's item cannot be made: An object is already exported for the "
       "interface"},
      {Note::TrayMenuNotMade, "An object is already exported for the interface",
       "the notification area's menu cannot be made: An object is already exported for the "
       "interface"},
      {Note::TrayRefused, "Method not known",
       "the notification area did not take the icon: Method not known"},
      {Note::TrayNameLost, "org.kde.StatusNotifierItem-42-1",
       "the bus name org.kde.StatusNotifierItem-42-1 is lost: the notification area does not "
       "show the icon"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(backends::NoteText(c.note, c.detail), c.text);
  }
}

TEST(Notes, ALineIsSaidOnceAndAnotherStillIs) {
  backends::SaidOnce said;
  std::string refused = backends::NoteText(Note::TrayRefused, "Method not known");
  EXPECT_TRUE(said.First(refused));
  EXPECT_FALSE(said.First(refused));
  // The same note with other words of the system's is news.
  EXPECT_TRUE(said.First(backends::NoteText(Note::TrayRefused, "Timeout was reached")));
  EXPECT_TRUE(said.First(backends::NoteText(Note::NoXInput2)));
}

}  // namespace
