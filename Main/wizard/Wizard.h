#pragma once
// SetupForm: the setup wizard window with all its pages, built once and
// hidden at start-up, and the page machine that walks it from the welcome
// page to the finish page. The wizard is also what the installation engine
// works through (engine::InstallUi). It reads the package from the shared
// state and sets there that the installation has finished; what it asks of
// the other windows goes through the events that Setup/ sets.
#include <cstdint>
#include <memory>
#include <string>

#include "Main/engine/InstallUi.h"
#include "Main/engine/SetupState.h"
#include "platform/Callback.h"
#include "platform/Services.h"
#include "platform/Ui.h"

namespace setup {

inline constexpr std::string_view kNextCaption = "Далее ->";
inline constexpr std::string_view kInstallCaption = "Установить";
inline constexpr std::string_view kFinishCaption = "Готово";
inline constexpr std::string_view kFolderDialogTitle = "Выберите директорию для установки программы...";
// The question asked when the wizard is closed before the installation has
// finished, "Прервать инсталляцию" / "Инсталляция не завершена. ... Вы можете
// завершить инсталляцию позже. ... Выйти?", is built by Setup/ around this
// word; the background window spells it its own way.
inline constexpr const char* kWizardLeaveWord = "инсталляцию";

enum class Page : uint8_t {
  kNone,  // an index beyond the sequence: nothing happens
  kWelcome,
  kLicense,
  kFolder,
  kShortcuts,
  kSummary,
  kInstall,
  kFinish,
  kFinishActions,  // the press of "Готово"
};

// The page at `index` of the sequence: welcome, [licence], folder,
// [shortcuts], summary, install, finish, finish actions.
Page PageAt(int index, bool hasLicense, bool hasShortcuts);

// Default sizes of the two bitmaps: those of their holders.
constexpr int kTopImageWidth = 60;
constexpr int kTopImageHeight = 48;
constexpr int kLeftImageWidth = 146;
constexpr int kLeftImageHeight = 314;

// The wizard's windows and controls, made by CreateWizardWindow (null
// before). Kept apart so that the wizard zeroes them all at once.
struct WizardControls {
  ui::Window* window;  // SetupForm
  ui::Control* companyLabel;
  ui::Control* bannerPanel;
  ui::Control* bannerTitle;
  ui::Control* bannerSubtitle;
  ui::Control* bannerImage;
  ui::Control* bannerLine;
  ui::Control* nextButton;
  ui::Control* cancelButton;
  ui::Control* backButton;
  ui::Control* bottomLine;
  ui::Control* welcomePage;
  ui::Control* welcomeTitle;
  ui::Control* welcomeImage;
  ui::Control* welcomeText;
  ui::Control* finishPage;
  ui::Control* runProgramCheck;
  ui::Control* viewReadmeCheck;
  ui::Control* finishImage;
  ui::Control* finishText;
  ui::Control* licensePage;
  ui::Control* licenseText;
  ui::Control* acceptRadio;
  ui::Control* declineRadio;
  ui::Control* shortcutsPage;
  ui::Control* groupLabel;
  ui::Control* extraShortcutsLabel;
  ui::Control* groupEdit;
  ui::Control* shortcutBox;
  ui::Control* taskbarCheck;
  ui::Control* desktopCheck;
  ui::Control* programsCheck;
  ui::Control* startMenuCheck;
  ui::Control* summaryPage;
  ui::Control* summaryHint2;
  ui::Control* summaryHint1;
  ui::Control* summaryText;
  ui::Control* installPage;
  ui::Control* statusCaption;
  ui::Control* statusLabel;
  ui::Control* progressPanel;
  ui::Control* installText;
  ui::Control* folderPage;
  ui::Control* folderLabel;
  ui::Control* folderEdit;
  ui::Control* browseButton;
  ui::Control* folderText;
  ui::Control* roomLabel;
};

struct Wizard : engine::InstallUi, WizardControls {
  Wizard(ui::Application& application, const platform::Services& platformServices, engine::SetupState& shared)
      : WizardControls{}, app(application), services(platformServices), state(shared) {}

  // engine::InstallUi over the controls.
  std::string FolderText() override;
  void SetFolderText(const std::string& text) override;
  std::string GroupText() override;
  bool IsChecked(engine::InstallCheck box) override;
  bool IsVisible(engine::InstallCheck box) override;
  void SetStatusText(std::string_view text) override;
  void DrawProgress(int width) override;
  void ProcessMessages() override;
  bool LeaveRequested() override;
  void NextPage() override;
  void HideBackground() override;
  void HideWizard() override;
  void PostWizardClose() override;
  int ShowMessage(std::string_view text, std::string_view caption, uint32_t style) override;
  void EndProgram(int exitCode) override;

  ui::Control* CheckBox(engine::InstallCheck box);

  ui::Application& app;
  platform::Services services;
  engine::SetupState& state;
  // Set by Setup/: the engine asks for the background window to go.
  platform::Callback<void()> onHideBackground;

  uint8_t pageIndex = 0;  // PageIndex: 0 on the welcome page
  // FilesDone, FilesTotal and CreatedLinkList.
  engine::InstallState installState;
  // TopImage and LeftImage; null until LoadWizardImages.
  std::unique_ptr<ui::Bitmap> topImage;
  std::unique_ptr<ui::Bitmap> leftImage;
};

// CreateWizardWindow: the hidden window with every control of every page,
// in creation (= tab) order, and its handlers. What closing it means is for
// Setup/ to say (OnClose).
std::unique_ptr<Wizard> CreateWizardWindow(ui::Application& app, const platform::Services& services,
                                           engine::SetupState& state);

// Loads TopImage and LeftImage from the image files that the extraction
// unpacked (header lines 69 and 75 below the temporary folder); a file that
// does not load leaves an empty bitmap of its holder's size.
void LoadWizardImages(Wizard& wizard);

// Click handlers.
void NextPage(Wizard& wizard);
void PreviousPage(Wizard& wizard);
void LicenseChoiceChanged(Wizard& wizard);
void BrowseFolder(Wizard& wizard);
void CancelWizard(Wizard& wizard);

// Page steps of NextPage.
// The room the program needs (every drive together), under the folder box.
void ShowRoomNeeded(Wizard& wizard);
// Whether every drive the program goes to has room for it (leaving the
// folder page, starting the installation); if not, a message names one.
bool RoomIsEnough(Wizard& wizard);
void ShowSummaryPage(Wizard& wizard);
void ShowInstallPage(Wizard& wizard);
// Unattended, the finish page is not shown: the finish actions run at once.
void ShowFinishPage(Wizard& wizard);

// The unattended installation, once the extraction has filled the wizard:
// straight to the install page (on screen in the silent mode, the window
// staying hidden in the very silent one), which runs the installation; the
// finish actions follow it.
void StartUnattendedInstall(Wizard& wizard);

}  // namespace setup
