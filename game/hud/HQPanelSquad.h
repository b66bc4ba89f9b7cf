#pragma once
// HQPanelSquad: the HQ panel's squad in the running game - the Regiment,
// the unit factory's prices and the session's money and offered kinds.
// Every order the panel gives goes to the battle event log with its outcome
// ("hq buy TANK_A done", "hq sell unit=3 refused", "hq upgrade unit=0 done",
// "hq swap 1 2 done", "hq supply unit=2 SMOKE done"). Application thread
// only.

#include "game/hud/HQPanel.h"

class Regiment;

class HQPanelSquad final : public HQSquad {
public:
    // The squad (null: none; every order is refused).
    void SetRegiment(Regiment* regiment) { regiment_ = regiment; }

    int GetUnitCount() const override;
    HQUnitView GetUnit(int index) const override;
    uint32_t GetResources() const override;
    bool IsOffered(int kind) const override;
    uint32_t GetUnitCost(int kind) const override;
    uint32_t GetUpgradeCost(int kind, uint32_t level) const override;
    uint32_t GetUpgradeCount(int kind) const override;
    uint32_t GetResaleValue(int index) const override;
    const char* GetUnitName(int kind) const override;
    HQUnitStats GetUnitStats(int kind, uint32_t level) const override;
    uint32_t GetSupplyCharges(int position, uint32_t level) const override;
    bool BuyUnit(int kind) override;
    bool SellUnit(int index) override;
    bool UpgradeUnit(int index) override;
    bool SwapUnits(int a, int b) override;
    bool SwitchSupply(int index, int position) override;
    void BeginArrival() override;
    void CommitArrival() override;

private:
    Regiment* regiment_ = nullptr;
};
