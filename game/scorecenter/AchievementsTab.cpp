/*
 * Fills a list with achievements from a score service request. Activation resets the tab, restarts
 * the request and either goes offline at once or begins loading; Tick then polls until the request
 * is done or its time runs out. Both outcomes end in FillList, which rebuilds the list from
 * whatever the request holds at that moment. The list may be missing, so its uses are guarded
 * while the request runs regardless.
 */
#include "game/scorecenter/AchievementsTab.h"

#include "game/scorecenter/ScoreServiceAchievementsConfig.h"
#include "game/scorecenter/ScoreServiceConnection.h"

#include "ui/UIList.h"
#include "ui/UIRecipe.h"

#include "core/base/GameConsole.h"

#include <algorithm>
#include <string>

AchievementsTab::AchievementsTab(ScoreServiceAchievementsConfig* request) : ScoreCenterTab(request)
{
}

ScoreServiceAchievementsConfig& AchievementsTab::Request() const
{
    // The cast holds because the constructor accepts only this request type.
    return static_cast<ScoreServiceAchievementsConfig&>(*request_);
}

void AchievementsTab::Init()
{
    list_ = FindList(nullptr, kListName);
    AddControl(list_);
}

void AchievementsTab::OnEvent(int32_t id)
{
    if (id == kEventActivated)
        Enter();
}

void AchievementsTab::Enter()
{
    ResetContent();
    // Restarted before the offline test, so no result of an earlier activation carries over on
    // either path.
    Request().Restart();
    if (list_) {
        list_->Reset(false);
        list_->HideMoreEntriesButton();
    }
    if (ReportOffline(false)) {
        GoOffline();
        return;
    }
    if (list_)
        list_->ShowLoadingIcon();
    GetConnection()->Begin(Request());
    StartTimer();
    state_ = STATE_LOADING;
}

void AchievementsTab::ContentHook()
{
    Request().OnTabHook();
}

void AchievementsTab::GoOffline()
{
    Request().Purge();
    // Set before FillList, whose log line reads the state to name the source.
    state_ = kStateOffline;
    FillList();
}

void AchievementsTab::Tick()
{
    if (state_ != STATE_LOADING)
        return;
    Request().Update();
    // Tested before the timeout, so an answer that completes in the same tick as the time limit is
    // still listed.
    if (Request().IsDone()) {
        ResetContent();
        state_ = STATE_LISTED;
        FillList();
        return;
    }
    if (CheckTimeout(false))
        GoOffline();
}

void AchievementsTab::FillList()
{
    if (!list_)
        return;
    list_->HideLoadingIcon();
    list_->Reset(false);
    int listed = 0;
    for (int32_t i = 0; i < Request().GetAchievementCount(); ++i) {
        const AchievementsData* data = Request().GetAchievement(i);
        // A missing record skips just that achievement, while a failure to add an entry ends the
        // loop.
        if (!data)
            continue;
        UIElement* entry = list_->AddEntry(kEntryName, false);
        if (!entry)
            break;
        ++listed;
        // Title and description stay masked until the achievement is unlocked; its progress is
        // shown all the same.
        const bool hidden = data->isInvisible && !data->unlocked;
        SetChildLocalizedText(entry, "Title", hidden ? kHiddenTitle : data->title.c_str());
        SetChildLocalizedText(entry, "Description", hidden ? kHiddenDescription : data->description.c_str());
        const AchievementsImage& image = data->unlocked ? data->image : data->grayImage;
        SetChildPicture(entry, "Icon", image.file.c_str(), image.x, image.y, image.tilesX, image.tilesY);
        // Limited to 100 so the bar cannot outgrow its full width. An unlocked achievement counts
        // as 100 whatever percentage it carries.
        const uint32_t percent = data->unlocked ? 100u : std::min(data->percent, 100u);
        if (UIElement* bar = entry->FindElementByName(kBarName)) {
            const UIElementRecipe* recipe = bar->GetRecipe();
            // The recipe gives the unscaled size; the rendered size is only the fallback. A full
            // width of 200 at 35 percent becomes 70.
            const Vector full = recipe ? recipe->GetSize() : bar->GetRenderSize();
            bar->SetSize(full.x * float(percent) / 100.0f, full.y);
            if (percent == 0)
                bar->Hide();
        }
        if (data->unlocked)
            SetChildLocalizedText(entry, "Progress", kUnlockedKey);
        else
            SetChildText(entry, "Progress", (std::to_string(data->percent) + "%").c_str());
    }
    // Counts entries really added, so a request holding only missing records shows the empty text
    // too.
    if (listed == 0)
        list_->ShowEmptyText();
    gConsole.Printf(SEVERITY_INFO, CHANNEL_ENGINE, "ScoreCenter: %d achievements listed (%s)", listed,
                    state_ == kStateOffline ? "offline" : "from the score service");
}
