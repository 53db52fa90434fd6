/*
 * Keeps the asset and the details-panel flag given at construction and shows one fixed line of
 * text whatever they are; the control tables are static, so they can be read without a widget.
 */
#include "UI/STeskuSimInfo.h"

#include "Widgets/Text/STextBlock.h"

const FTeskuUiActions& STeskuSimInfo::UiActions()
{
	static const FTeskuUiActions Actions = TeskuUi::MakeActions({
		{TEXT("SimInfo.Show"), TEXT("sim_info")},
		{TEXT("SimInfo.Fetch"), TEXT("fetch_sim_info")},
		{TEXT("SimInfo.Reimport"), TEXT("import_assets")},
	});
	return Actions;
}

const TArray<FString>& STeskuSimInfo::UiInputs()
{
	static const TArray<FString> Inputs;
	return Inputs;
}

void STeskuSimInfo::Construct(const FArguments& InArgs)
{
	Object = InArgs._Object;
	bInDetailsPanel = InArgs._InDetailsPanel;
	ChildSlot[SNew(STextBlock).Text(FText::FromString(TEXT("Select a Tesku asset to see its sim-ready data.")))];
}
