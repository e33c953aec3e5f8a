#pragma once
// The uninstaller's window, in the look of the setup wizard: the banner with
// Uninstall.bmp, then one of three pages - the question, the progress, the
// result - and the button row. Built on the window layer only, so that its
// logic runs headless in the tests.
#include <memory>
#include <string>

#include "Uninstall/Removal.h"
#include "platform/Ui.h"

namespace uninstall {

inline constexpr const char* kYesCaption = "Да";
inline constexpr const char* kNoCaption = "Нет";
inline constexpr const char* kDoneCaption = "Готово";
inline constexpr const char* kStatusCaption = "Статус:";
inline constexpr const char* kMessageCaption = "Удаление программы";

struct BannerPicture {
  std::string path;  // Uninstall.bmp
  bool transparent = false;
  int top = 0;
  int left = 0;
};

struct UninstallWindow {
  ui::Application* app = nullptr;
  ui::Window* window = nullptr;
  ui::Control* bannerPanel = nullptr;
  ui::Control* bannerTitle = nullptr;
  ui::Control* bannerSubtitle = nullptr;
  ui::Control* bannerImage = nullptr;
  ui::Control* bannerLine = nullptr;
  ui::Control* bottomLine = nullptr;
  ui::Control* yesButton = nullptr;
  ui::Control* noButton = nullptr;
  ui::Control* doneButton = nullptr;
  ui::Control* questionPage = nullptr;
  ui::Control* questionText = nullptr;
  ui::Control* dataCheck = nullptr;
  ui::Control* dataPathLabel = nullptr;
  ui::Control* progressPage = nullptr;
  ui::Control* progressText = nullptr;
  ui::Control* statusCaption = nullptr;
  ui::Control* statusLabel = nullptr;
  ui::Control* progressPanel = nullptr;
  ui::Control* finishPage = nullptr;
  ui::Control* finishText = nullptr;
  ui::Control* detailsText = nullptr;
  ui::Control* finishNote = nullptr;
  std::unique_ptr<ui::Bitmap> picture;
  BannerPicture pictureSettings;
  int progressDrawn = 0;  // width of the bar drawn so far
};

// The window, hidden pages and all; the question page is on show. The data
// check box and its path appear only when `dataPath` is not empty.
std::unique_ptr<UninstallWindow> CreateUninstallWindow(ui::Application& app, const std::string& programName,
                                                       const std::string& dataPath, const BannerPicture& picture);

void ShowQuestionPage(UninstallWindow& w);
void ShowProgressPage(UninstallWindow& w);
// The bar at done / total and the name of what is removed now.
void ShowProgress(UninstallWindow& w, int done, int total, const std::string& item);
void ShowFinishPage(UninstallWindow& w, const std::string& programName, const RemovalReport& report,
                    const std::string& closingText);

// The texts, in the wizard's voice.
std::string WindowCaption(const std::string& programName);
std::string QuestionText(const std::string& programName);
std::string ProgressText(const std::string& programName);
// The result page: its first sentence (removed, or not quite); the list of
// what stays, one item a line with its reason (empty when everything went);
// then the folders kept for the user's files, the restart, the package's
// closing text and the way out.
std::string FinishText(const std::string& programName, const RemovalReport& report);
std::string ProblemList(const RemovalReport& report);
std::string FinishNote(const RemovalReport& report, const std::string& closingText);
// The message when there is nothing to remove.
// Why nothing is removed (a state of Uninstall.ini other than kRead).
std::string NothingToRemoveText(IniState state, const std::string& folder);

}  // namespace uninstall
