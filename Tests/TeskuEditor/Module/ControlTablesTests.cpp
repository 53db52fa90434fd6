// After the editor module has started, every command that a panel control runs is registered.
#include "EditorModuleTest.h"

#include <set>
#include <string>
#include "Support/TeskuPanelConformance.h"
#include "UI/Windows/STeskuBlockouts.h"
#include "UI/Windows/STeskuPalette.h"

namespace
{
	// Registered by command groups that are not built yet; each leaves this list when it lands.
	const std::set<std::string> PanelCommandsStillToCome = {};
}

TEST_F(FEditorModuleTest, EveryPanelControlRunsACommandTheStartedEditorHas)
{
	Start(EEditorBootMode::HeadlessEditor);
	TArray<FTeskuPanelTables> Panels = FTeskuPanelConformance::TabPanels();
	Panels.Add({TEXT("STeskuBlockouts"), STeskuBlockouts::UiActions(), STeskuBlockouts::UiInputs()});
	Panels.Add({TEXT("STeskuPalette"), STeskuPalette::UiActions(), {}});
	TArray<FString> Missing;
	for (const FTeskuPanelTables& Panel : Panels)
	{
		for (const TPair<FString, FString>& Action : Panel.Actions)
		{
			if (FTeskuCommandRegistry::Get().Find(FName(*Action.Value)) || PanelCommandsStillToCome.count(Utf8(Action.Value))) { continue; }
			Missing.Add(Panel.Class + TEXT(": ") + Action.Key + TEXT(" runs ") + Action.Value);
		}
	}
	EXPECT_TRUE(Missing.IsEmpty()) << Utf8(FString::Join(Missing, TEXT("\n")));
}
