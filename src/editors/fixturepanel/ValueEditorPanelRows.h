#pragma once
// The value editor rows, value groups and value tabs of the fixture
// parameter panel: the factory the program installs at start-up so that the
// panel (which sits below the editors) builds its members from the profile.
// Main thread only.

#include "views/fixtures/FixturePanelMember.h"

class ValueEditorPanelRows final : public FixturePanelMemberFactory {
public:
    FixturePanelMember* makeRow(QWidget* parentView, const QRectF& frame, const platform::PlDictionary& parameter,
                                FixtureCell* fixture, FixtureController* panel) override;
    FixturePanelMember* makeGroup(QWidget* parentView, const QRectF& frame, FixtureController* panel) override;
    FixturePanelMember* makeTab(QWidget* parentView, const QRectF& frame, FixtureController* panel) override;
};
