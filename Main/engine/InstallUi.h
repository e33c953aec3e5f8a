#pragma once
// What the installation engine reads from and does on the wizard. The engine
// never touches a window itself: the wizard implements this interface over its
// controls (and a test implements it over plain fields), so the engine's
// sequence logic runs without Windows.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The wizard's check boxes that the engine reads.
enum class InstallCheck {
  kPrograms,    // ProgramsCheck, "Пуск->Программы"
  kStartMenu,   // StartMenuCheck, "Пуск"
  kDesktop,     // DesktopCheck, "Рабочий стол"
  kTaskbar,     // TaskbarCheck, "Панель задач"
  kRunProgram,  // RunProgramCheck on the finish page
  kViewReadme,  // ViewReadmeCheck on the finish page
};

// Message box styles and answers (the Win32 values, so the wizard can pass
// them straight through).
constexpr uint32_t kMessageErrorOk = 0x00000010;         // MB_OK | MB_ICONERROR
constexpr uint32_t kMessageRestartQuestion = 0x00002024;  // MB_YESNO | MB_ICONQUESTION | MB_TASKMODAL
constexpr uint32_t kMessageWarningOk = 0x00000030;       // MB_OK | MB_ICONWARNING
constexpr uint32_t kMessageRetryCancel = 0x00000035;     // MB_RETRYCANCEL | MB_ICONWARNING
constexpr int kAnswerYes = 6;                             // IDYES
constexpr int kAnswerRetry = 4;                           // IDRETRY

class InstallUi {
 public:
  virtual ~InstallUi() = default;

  // FolderEdit: the installation folder as the box shows it now.
  virtual std::string FolderText() = 0;
  virtual void SetFolderText(const std::string& text) = 0;
  // GroupEdit: the program group as the box shows it now.
  virtual std::string GroupText() = 0;

  // The check box's own checked state and its own visibility setting (not
  // whether its window is on screen).
  virtual bool IsChecked(InstallCheck box) = 0;
  virtual bool IsVisible(InstallCheck box) = 0;

  // StatusLabel on the install page.
  virtual void SetStatusText(std::string_view text) = 0;
  // Draws the filled rectangle (0, 0) - (width, 16) on ProgressPanel with the
  // panel's current pen and brush, without erasing first.
  virtual void DrawProgress(int width) = 0;
  // Handles every pending window message, then returns.
  virtual void ProcessMessages() = 0;
  // The user has asked to leave while the installation runs (a message
  // handled above may have asked): the run stops and undoes itself.
  virtual bool LeaveRequested() { return false; }

  // Exactly what a press of NextButton does (on the install page: show the
  // finish page).
  virtual void NextPage() = 0;
  virtual void HideBackground() = 0;  // the background window Ground
  virtual void HideWizard() = 0;      // the wizard window SetupForm
  // Posts a close request (WM_CLOSE) to the wizard window.
  virtual void PostWizardClose() = 0;

  // A message box owned by the wizard window; returns the button pressed
  // (kAnswerYes, ...). `style` is one of the kMessage* values.
  virtual int ShowMessage(std::string_view text, std::string_view caption, uint32_t style) = 0;
  // Ends the process at once with the exit code. The real wizard does not
  // return from it; a test implementation may, and the engine then stops the
  // step that called it.
  virtual void EndProgram(int exitCode) = 0;
};

// Engine state that the wizard owns and PrepareWizard resets.
struct InstallState {
  int32_t filesDone = 0;   // FilesDone
  int32_t filesTotal = 0;  // FilesTotal
  // CreatedLinkList: full paths of the shell links the shortcut step saved,
  // in the order they were made.
  std::vector<std::string> createdLinkList;
};

}  // namespace engine
