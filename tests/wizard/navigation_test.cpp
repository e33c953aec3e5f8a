// The page machine in its four variants, the licence choice, the folder
// browser, the installation and finish pages, and the close questions.
#include "tests/wizard/WizardFixture.h"

namespace wizard_test {
namespace {

// A snapshot of what the user sees. Expected() builds one from the page's name, Actual() reads one
// from the live wizard, and the tests compare the two as a whole.
struct PageState {
  std::vector<std::string> pages;  // visible page panels
  std::string next;
  bool nextVisible, nextEnabled;
  bool backVisible, backEnabled;
  bool cancelVisible;
  bool banner;  // BannerPanel, BannerLine and CompanyLabel
  std::string title, subtitle;
  int bottomLineLeft;
};

// Used by GoogleTest when a comparison fails. Visible and enabled are printed as two adjoining
// digits, so "10" is a button that is shown but disabled.
std::ostream& operator<<(std::ostream& out, const PageState& s) {
  out << "[";
  for (const std::string& p : s.pages) out << p << " ";
  return out << "] next '" << s.next << "' " << s.nextVisible << s.nextEnabled << " back " << s.backVisible
             << s.backEnabled << " cancel " << s.cancelVisible << " banner " << s.banner << " '" << s.title
             << "' '" << s.subtitle << "' line " << s.bottomLineLeft;
}

// Title and subtitle count only while the banner is shown. On the welcome and finish pages the
// banner's labels may still hold texts from elsewhere, and Expected() leaves them empty there.
bool operator==(const PageState& a, const PageState& b) {
  // A hidden button's enabled state cannot be seen or used.
  return a.pages == b.pages && a.next == b.next && a.nextVisible == b.nextVisible &&
         (!a.nextVisible || a.nextEnabled == b.nextEnabled) && a.backVisible == b.backVisible &&
         (!a.backVisible || a.backEnabled == b.backEnabled) &&
         a.cancelVisible == b.cancelVisible && a.banner == b.banner && (!a.banner || a.title == b.title) &&
         (!a.banner || a.subtitle == b.subtitle) && a.bottomLineLeft == b.bottomLineLeft;
}

// What each page looks like, as the page table says.
PageState Expected(const std::string& page, int index, bool nextEnabled = true) {
  PageState s;
  // A single page is expected, so a panel left visible from the previous step makes the comparison
  // fail.
  s.pages = {page};
  s.next = page == "summary" ? "Установить" : page == "finish" ? "Готово" : "Далее ->";
  s.nextVisible = page != "install";
  s.nextEnabled = nextEnabled;
  s.backVisible = page != "install" && page != "finish";
  // Index 1 is the first page after the welcome page and has Back disabled: there is no way back
  // to the welcome page. From index 2 on it works, as long as the button is shown.
  s.backEnabled = index >= 2 && s.backVisible;
  s.cancelVisible = page != "finish";
  s.banner = page != "welcome" && page != "finish";
  // The line above the buttons starts at 10 under a banner page and at 0 under the welcome and
  // finish pages. Its top and width do not change, which Actual() checks.
  s.bottomLineLeft = s.banner ? 10 : 0;
  if (page == "licence") {
    s.title = "Прочитайте лицензионное соглашение.";
    s.subtitle = "Для продолжения установки необходимо принять его условия.";
  } else if (page == "folder") {
    s.title = "Выберите директорию для инсталляции.";
    s.subtitle = "Установить данную программу в выбранную директорию?";
  } else if (page == "shortcuts") {
    s.title = "Выберите программную группу и дополнительные ярлыки.";
    s.subtitle = "Куда установить ярлыки программы?";
  } else if (page == "summary") {
    // No subtitle is set, and the banner is shown here, so the comparison demands that the
    // previous page's subtitle has been cleared.
    s.title = "Все готово для начала инсталляции.";
  } else if (page == "install") {
    s.title = "Идет процесс установки. Пожалуйста ждите...";
  }
  return s;
}

class NavigationTest : public WizardTest {
 protected:
  // The program starts and restarts recorded, without the run's pauses.
  std::vector<std::string> Starts() {
    std::vector<std::string> starts;
    for (const std::string& call : system.calls)
      if (call.rfind("sleep", 0) != 0) starts.push_back(call);
    return starts;
  }

  PageState Actual() {
    setup::Wizard& w = wizard();
    PageState s;
    s.pages = VisiblePages();
    s.next = w.nextButton->Text();
    s.nextVisible = w.nextButton->Visible();
    s.nextEnabled = w.nextButton->Enabled();
    s.backVisible = w.backButton->Visible();
    s.backEnabled = w.backButton->Enabled();
    s.cancelVisible = w.cancelButton->Visible();
    s.banner = w.bannerPanel->Visible();
    // The snapshot has one flag for three controls, so their agreement is checked here. EXPECT is
    // needed: GoogleTest's ASSERT returns without a value and cannot be used in a function that
    // returns one.
    EXPECT_EQ(w.bannerLine->Visible(), s.banner);
    EXPECT_EQ(w.companyLabel->Visible(), s.banner);
    s.title = w.bannerTitle->Text();
    s.subtitle = w.bannerSubtitle->Text();
    s.bottomLineLeft = w.bottomLine->Left();
    EXPECT_EQ(w.bottomLine->Top(), 312);
    EXPECT_EQ(w.bottomLine->Width(), 489);
    return s;
  }
};

// The header values for the licence and shortcuts pages and the sequence that must follow. The
// list stops at the summary, so the installation has index pages.size() and the finish page the
// one after it.
struct VariantCase {
  const char* description;
  const char* line30;
  const char* line53;
  std::vector<std::string> pages;  // welcome .. summary
};

void PrintTo(const VariantCase& c, std::ostream* out) { *out << c.description; }

const VariantCase kVariants[] = {
    {"neither optional page", "0", "0", {"welcome", "folder", "summary"}},
    {"licence only", "1", "0", {"welcome", "licence", "folder", "summary"}},
    {"shortcuts only", "0", "1", {"welcome", "folder", "shortcuts", "summary"}},
    {"licence and shortcuts", "1", "1", {"welcome", "licence", "folder", "shortcuts", "summary"}},
};

class VariantTest : public NavigationTest, public ::testing::WithParamInterface<VariantCase> {
 protected:
  void SetUp() override {
    // The header has to be filled before Start(), which reads it; the parameters choose the
    // variant for the whole test.
    raw.header[package::kHasLicense] = GetParam().line30;
    raw.header[package::kCreateShortcuts] = GetParam().line53;
    raw.header[package::kRegisterUninstall] = "0";
    AddShortcut("Рабочий стол");
    AddFile("a.txt", "aaaa");
    AddFile("b.txt", "bb");
    Start();
  }

  // Walks forward to the summary page, checking every page on the way.
  void WalkToSummary() {
    const std::vector<std::string>& pages = GetParam().pages;
    for (size_t i = 0; i < pages.size(); ++i) {
      SCOPED_TRACE("forward to " + pages[i]);
      // The licence page is the exception on the way forward: it opens with Next disabled, and
      // PressNext would not get past it without the click on Accept below.
      const bool licence = pages[i] == "licence";
      EXPECT_EQ(Actual(), Expected(pages[i], int(i), !licence));
      EXPECT_EQ(wizard().pageIndex, i);
      if (licence) {
        ASSERT_TRUE(app.Click(wizard().acceptRadio));
        EXPECT_TRUE(wizard().nextButton->Enabled());
      }
      // Stops on the summary without pressing Next there, because that press would start the
      // installation. The callers decide what happens then.
      if (i + 1 < pages.size()) PressNext();
    }
  }
};

TEST_P(VariantTest, ForwardThenBackFromEveryPage) {
  WalkToSummary();
  const std::vector<std::string>& pages = GetParam().pages;
  // i is the page being left. With five pages it runs 4, 3, 2, which makes three clicks and ends
  // on pages[1]; with three pages there is one click, from the summary to the folder page.
  for (size_t i = pages.size() - 1; i > 1; --i) {
    ASSERT_TRUE(app.Click(wizard().backButton));
    SCOPED_TRACE("back to " + pages[i - 1]);
    // The licence stays accepted, so Next stays enabled there.
    EXPECT_EQ(Actual(), Expected(pages[i - 1], int(i - 1)));
    EXPECT_EQ(wizard().pageIndex, i - 1);
  }
  // Back is disabled on the first inner page.
  EXPECT_FALSE(app.Click(wizard().backButton));
  EXPECT_EQ(wizard().pageIndex, 1);
  // Matters in the variants with a licence, which is then at index 1; in the others the second
  // half makes it true.
  EXPECT_TRUE(wizard().acceptRadio->Checked() || pages[1] != "licence");
}

TEST_P(VariantTest, InstallThenFinish) {
  WalkToSummary();
  // Enter on the summary page presses "Установить": the run installs the
  // files and moves on to the finish page by itself.
  PressNext();
  // The summary is at size - 1 and the installation at size. Without optional pages that puts the
  // finish page at 3 + 1 = 4, with both of them at 5 + 1 = 6.
  EXPECT_EQ(Actual(), Expected("finish", int(GetParam().pages.size()) + 1));
  EXPECT_EQ(wizard().pageIndex, GetParam().pages.size() + 1);
  EXPECT_TRUE(Exists("C:\\Program Files\\Tool\\a.txt"));
  EXPECT_TRUE(Exists("C:\\Program Files\\Tool\\b.txt"));
  EXPECT_FALSE(Exists("C:\\Temp\\TOLQ\\Tmp_Data.tmp"));
  EXPECT_EQ(wizard().statusLabel->Text(), "Готово");
  // The progress bar was drawn in navy.
  ASSERT_FALSE(H(wizard().progressPanel)->draws.empty());
  // A completed bar reaches 456 in a panel 458 wide.
  EXPECT_EQ(H(wizard().progressPanel)->draws.back().right, 456);
  EXPECT_EQ(H(wizard().progressPanel)->draws.back().brush, 0x800000u);
  // The exit code already says completed while the program is still running: it ends when the user
  // leaves the finish page.
  EXPECT_EQ(app.exitCode, engine::kExitCompleted);
  EXPECT_FALSE(app.ended);
  // Escape does nothing on the finish page: Cancel is hidden.
  EXPECT_FALSE(app.PressEscape(wizard().window));
}

INSTANTIATE_TEST_SUITE_P(Navigation, VariantTest, ::testing::ValuesIn(kVariants));

TEST_F(NavigationTest, LicenceChoiceDrivesNext) {
  raw.header[package::kHasLicense] = "1";
  Start();
  PressNext();
  setup::Wizard& w = wizard();
  EXPECT_FALSE(w.nextButton->Enabled());
  EXPECT_FALSE(app.PressEnter(w.window));  // Enter does nothing while Next is disabled
  ASSERT_TRUE(app.Click(w.acceptRadio));
  EXPECT_TRUE(w.nextButton->Enabled());
  EXPECT_FALSE(w.declineRadio->Checked());
  // Changing one's mind has to disable Next again, and selecting one radio must clear the other.
  ASSERT_TRUE(app.Click(w.declineRadio));
  EXPECT_FALSE(w.nextButton->Enabled());
  EXPECT_FALSE(w.acceptRadio->Checked());
  ASSERT_TRUE(app.Click(w.acceptRadio));
  PressNext();  // folder page
  // Leaving the page and returning must not reset the choice, or the user would have to accept a
  // second time.
  ASSERT_TRUE(app.Click(w.backButton));
  EXPECT_EQ(VisiblePages(), std::vector<std::string>{"licence"});
  EXPECT_TRUE(w.acceptRadio->Checked());
  EXPECT_TRUE(w.nextButton->Enabled());
}

// The counterpart of the next test: "Готово" carries out what is ticked on the finish page. The
// program box is ticked from the start, so offering it is enough to have tool.exe opened from the
// installed folder.
TEST_F(NavigationTest, FinishButtonRunsTheFinishActionsAndEndsWith0) {
  raw.header[package::kOfferRunProgram] = "1";
  AddFile("tool.exe", "MZ");
  Start();
  PressNext(3);  // folder, summary, install -> finish
  ASSERT_EQ(VisiblePages(), std::vector<std::string>{"finish"});
  ASSERT_TRUE(app.PressEnter(wizard().window));  // "Готово"
  EXPECT_EQ(Starts(), std::vector<std::string>{"open C:\\Program Files\\Tool\\tool.exe | "});
  // The wizard disappears at once, while the end of the program is checked after the posted closes
  // have been delivered.
  EXPECT_FALSE(wizard().window->Visible());
  app.RunPostedCloses();
  EXPECT_TRUE(app.messageBoxes.empty());
  EXPECT_TRUE(app.ended);
  EXPECT_EQ(app.exitCode, engine::kExitCompleted);
}

TEST_F(NavigationTest, CloseBoxOnTheFinishPageEndsWithoutFinishActions) {
  // Both offers are on and their boxes start ticked, so an empty list of starts shows that the
  // close box skips the actions rather than finding none to do.
  raw.header[package::kOfferRunProgram] = "1";
  raw.header[package::kOfferReadme] = "1";
  Start();
  PressNext(3);
  ASSERT_EQ(VisiblePages(), std::vector<std::string>{"finish"});
  app.RequestClose(wizard().window);
  app.RunPostedCloses();
  EXPECT_TRUE(app.messageBoxes.empty());  // no question
  EXPECT_TRUE(Starts().empty());  // nothing started
  EXPECT_TRUE(app.ended);
  EXPECT_EQ(app.exitCode, engine::kExitCompleted);
}

// One way of leaving at one point of the wizard. presses counts from the welcome page: 1 is the
// folder page and 2 the summary.
struct CloseCase {
  const char* description;
  int presses;  // Next presses before the close request
  int how;      // 0 close box, 1 Cancel button, 2 Escape
  int answer;
};

void PrintTo(const CloseCase& c, std::ostream* out) { *out << c.description; }

const CloseCase kCloseCases[] = {
    {"close box on the welcome page, No", 0, 0, ui::kIdNo},
    {"close box on the welcome page, Yes", 0, 0, ui::kIdYes},
    {"Cancel on the folder page, No", 1, 1, ui::kIdNo},
    {"Escape on the summary page, Yes", 2, 2, ui::kIdYes},
};

class CloseTest : public NavigationTest, public ::testing::WithParamInterface<CloseCase> {};

TEST_P(CloseTest, QuestionDecides) {
  const CloseCase& c = GetParam();
  AddFile("a.txt", "aaaa");
  Start();
  PressNext(c.presses);
  // Taken before the request, so that after No the wizard can be compared with what it showed at
  // that moment.
  const std::vector<std::string> pagesBefore = VisiblePages();
  const std::string nextBefore = wizard().nextButton->Text();
  app.messageAnswers = {c.answer};
  if (c.how == 0) app.RequestClose(wizard().window);
  if (c.how == 1) ASSERT_TRUE(app.Click(wizard().cancelButton));
  if (c.how == 2) ASSERT_TRUE(app.PressEscape(wizard().window));
  // Delivered after both answers: a No must not leave a close waiting that ends the program later.
  app.RunPostedCloses();

  // Close box, Cancel and Escape must lead to the same question, asked once; a route that asked
  // again on the posted close would fail here.
  ASSERT_EQ(app.messageBoxes.size(), 1u);
  const ui::MessageBoxCall& box = app.messageBoxes[0];
  EXPECT_EQ(box.owner, wizard().window);
  EXPECT_EQ(box.caption, "Прервать инсталляцию");
  EXPECT_EQ(box.text,
            "Инсталляция не завершена. Если Вы выйдете, программа не будет\r\nинсталлирована.\r\n\r\n"
            "Вы можете завершить инсталляцию позже.\r\n\r\nВыйти?");
  EXPECT_EQ(box.style, 0x44u);
  if (c.answer == ui::kIdYes) {
    EXPECT_TRUE(app.ended);
    EXPECT_EQ(app.exitCode, engine::kExitUserLeft);
    EXPECT_FALSE(Exists("C:\\Program Files\\Tool\\a.txt"));
  } else {
    EXPECT_FALSE(app.ended);
    EXPECT_TRUE(wizard().window->Visible());
    EXPECT_EQ(VisiblePages(), pagesBefore);
    EXPECT_EQ(wizard().nextButton->Text(), nextBefore);
  }
}

INSTANTIATE_TEST_SUITE_P(Navigation, CloseTest, ::testing::ValuesIn(kCloseCases));

TEST_F(NavigationTest, CloseConfirmedDuringTheRunUndoesIt) {
  AddFile("a.txt", "aaaa");
  AddFile("b.txt", "bbbb");
  Start();
  // Stops on the summary, so that the next press is the one that starts the run.
  PressNext(2);  // summary
  app.messageAnswers = {ui::kIdYes};
  // Posted, not requested: the close waits in the queue and is handled inside the run, after the
  // press below has begun it. RequestClose here would ask before the installation had started.
  wizard().window->PostClose();  // the close box pressed while the run starts
  PressNext();                   // "Установить": the run pumps messages
  ASSERT_EQ(app.messageBoxes.size(), 1u);
  EXPECT_EQ(app.messageBoxes[0].caption, "Прервать инсталляцию");
  // "Если Вы выйдете, программа не будет инсталлирована": the run stops,
  // undoes what it did and ends as a user who left.
  EXPECT_EQ(app.exitProcessCode, std::optional<int>(engine::kExitUserLeft));
  EXPECT_FALSE(Exists("C:\\Program Files\\Tool\\a.txt"));
  // The folder did not exist before the run, so undoing includes removing it, not just the files
  // in it.
  EXPECT_FALSE(fs.FolderExists("C:\\Program Files\\Tool"));
  EXPECT_EQ(package().Line(package::kProgramName), "Tool");  // package state kept for the run
}

TEST_F(NavigationTest, FileStepFailureEndsWithCode4) {
  AddFile("a.txt", "aaaa");
  Start();
  WriteFile("C:\\Program Files\\Tool\\a.txt", "old");
  // Set after the old content is written, since a read-only file is what makes the installation
  // fail when it tries to replace it.
  fs.SetAttributes("C:\\Program Files\\Tool\\a.txt", 1);  // read-only
  PressNext(3);
  EXPECT_EQ(app.exitProcessCode, std::optional<int>(4));
  // Undone, and the temporary files of the failed run are gone too.
  EXPECT_EQ(ReadFile("C:\\Program Files\\Tool\\a.txt"), "old");
  EXPECT_FALSE(Exists("C:\\Temp\\TOLQ\\Tmp_Data.tmp"));
}

TEST_F(NavigationTest, FolderPageShowsTheRoomNeededAndKeepsAFolderWithoutIt) {
  AddFile("a.txt", std::string(5000, 'a'));
  // Free bytes, then cluster size. The 5000 bytes take two clusters of 4096, which is 8192 or 8.0
  // KB: twice what C: has free, while D: with 1 MB has plenty.
  fs.volumes['C'] = {4096, 4096};
  fs.volumes['D'] = {1 << 20, 4096};
  Start();
  PressNext();  // folder
  setup::Wizard& w = wizard();
  ASSERT_EQ(VisiblePages(), std::vector<std::string>{"folder"});
  EXPECT_EQ(w.roomLabel->Text(), "Требуется на диске: 8,0 КБ");  // the file, in two clusters

  PressNext();  // C: has 4 KB free
  ASSERT_EQ(app.messageBoxes.size(), 1u);
  EXPECT_EQ(app.messageBoxes[0].caption, "Недостаточно места на диске");
  // rfind with position 0 tests whether the text starts with this, so whatever follows the two
  // sizes is not compared.
  EXPECT_EQ(app.messageBoxes[0].text.rfind("Недостаточно места на диске C:\\\r\nТребуется: 8,0 КБ, свободно: 4,0 КБ", 0), 0u)
      << app.messageBoxes[0].text;
  EXPECT_EQ(VisiblePages(), std::vector<std::string>{"folder"}) << "the user picks another folder";

  // Typing another folder is enough: Next checks the room again for the drive now in the box and
  // lets the wizard go on.
  w.folderEdit->SetText("D:\\Tool");
  PressNext();
  EXPECT_EQ(VisiblePages(), std::vector<std::string>{"summary"});
  PressNext();  // "Установить"
  EXPECT_EQ(ReadFile("D:\\Tool\\a.txt"), std::string(5000, 'a'));
}

TEST_F(NavigationTest, BrowseFolder) {
  Start();
  PressNext();
  setup::Wizard& w = wizard();
  w.folderEdit->SetText("C:\\Program Files\\Tool\\");
  // One result per click, in order: the first dialog is cancelled, the second returns a folder.
  app.folderResults = {std::nullopt, std::string("D:\\Apps")};
  ASSERT_TRUE(app.Click(w.browseButton));  // cancelled
  // Cancelling keeps the text to the letter, including the trailing backslash that is taken off
  // for the dialog's initial folder below.
  EXPECT_EQ(w.folderEdit->Text(), "C:\\Program Files\\Tool\\");
  ASSERT_TRUE(app.Click(w.browseButton));  // confirmed
  EXPECT_EQ(w.folderEdit->Text(), "D:\\Apps");
  ASSERT_EQ(app.folderBrowsers.size(), 2u);
  EXPECT_EQ(app.folderBrowsers[0].args.initialFolder, "C:\\Program Files\\Tool");
  EXPECT_EQ(app.folderBrowsers[0].args.title, "Выберите директорию для установки программы...");
  EXPECT_EQ(app.folderBrowsers[0].args.owner, w.window);
}

// Index 40 is beyond the longest page sequence. The functions are called directly because the
// point is the index, not the buttons, and the welcome page must stay as it is.
TEST_F(NavigationTest, UnusualIndexChangesNothing) {
  Start();
  setup::Wizard& w = wizard();
  w.pageIndex = 40;
  setup::NextPage(w);
  setup::PreviousPage(w);
  setup::PreviousPage(w);
  EXPECT_EQ(VisiblePages(), std::vector<std::string>{"welcome"});
  EXPECT_EQ(w.nextButton->Text(), "Далее ->");
}

// PageAt takes the index, then whether there is a licence page, then whether there is a shortcuts
// page. This covers the mapping without a window.
TEST(PageSequence, AllVariants) {
  using setup::Page;
  using setup::PageAt;
  // The longest sequence. The finish actions are a step of their own after the finish page, and
  // kNone at index 8 marks the end.
  const Page both[] = {Page::kWelcome, Page::kLicense, Page::kFolder, Page::kShortcuts, Page::kSummary,
                       Page::kInstall, Page::kFinish, Page::kFinishActions, Page::kNone};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(PageAt(i, true, true), both[i]) << i;
  // Without the optional pages the later ones move up by two: summary 2, installation 3, finish 4,
  // finish actions 5, and nothing from 6 on.
  EXPECT_EQ(PageAt(2, false, false), Page::kSummary);
  EXPECT_EQ(PageAt(5, false, false), Page::kFinishActions);
  EXPECT_EQ(PageAt(6, false, false), Page::kNone);
  // The same index gives different pages: a licence at 1 pushes the folder page to 2, while
  // without it the folder page is at 1 and the shortcuts page follows.
  EXPECT_EQ(PageAt(2, true, false), Page::kFolder);
  EXPECT_EQ(PageAt(2, false, true), Page::kShortcuts);
  // An index before the start or far past the end gives kNone as well.
  EXPECT_EQ(PageAt(-1, true, true), Page::kNone);
  EXPECT_EQ(PageAt(255, true, true), Page::kNone);
}

}  // namespace
}  // namespace wizard_test
